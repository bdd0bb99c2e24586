// Opening the result file and building the catalogue. INIRAF and INIDMS are
// in catalogue.h; these are the parts of INIDMS and its typed read.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// Names the arrays of the table (entry k names array k, from 11 on) and
// creates NUMRAF, KEYRAF and IARRNM as arrays nnames+1 to nnames+3.
void ARINIT(Words iw, std::string_view table, std::int32_t nch, std::int32_t nnames, std::int32_t iout,
            std::int32_t& ierr);

// ARINIT, then reads the result file's catalogue (file arrays 101 to 103)
// and copies the records of the arrays it names into KEYRAF.
void ARINI1(Words iw, std::string_view table, std::int32_t nch, std::int32_t nnames, std::int32_t file,
            std::int32_t iout, std::int32_t& ierr);

// Reads `count` elements of file array `number` into area by type code:
// 1 integers, 2 single-precision values, 3 doubles (widened from single
// precision when real_flag is 1). area must hold what the read delivers.
void GTARAF(Words area, std::int32_t count, std::int32_t number, std::int32_t type, std::int32_t real_flag,
            std::int32_t file, std::int32_t iout, std::int32_t& ierr);

}  // namespace vinta
