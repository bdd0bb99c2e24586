// Opening the result file and building the catalogue. INIRAF and INIDMS are
// in catalogue.h; these are the parts of INIDMS and its typed read.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalogue/inventory.h"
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

namespace catalogue {

// The words of the scratch array in which ARINI1 holds a file's catalogue
// of `highest` records of `record_length` words, and their names, while it
// merges them.
std::int64_t merge_scratch_words(std::int32_t record_length, std::int32_t highest);

// What INIDMS makes of a result file, made from the file's inventory (read
// through a read-only inspection) instead of from the open file: DMS on the
// work array, the named arrays and the catalogue's own three arrays in
// place, NS, NP and NR and the records of the arrays of the table that the
// file lists, in KEYRAF. The records' storage pointers stay 0. Prints
// nothing; ierr is set to -1 when the work array cannot take it. For the
// questions a caller must ask before the file is opened for the run, such
// as which arrays its recalls would book.
void catalogue_from_inventory(Words iw, std::int32_t nwiwa, std::string_view table, std::int32_t nnames,
                              std::int32_t nch, const Inventory& inventory, std::int32_t& ierr);

}  // namespace catalogue

}  // namespace vinta
