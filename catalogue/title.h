// Title text of ICTEXT: rows of L words, one character per word. GTHEAD is
// in catalogue.h.
//
// Header row (words 1 to L): ICTEXT(1) = L, ICTEXT(3) = the row before the
// first text line, ICTEXT(4) = the row of the last text line.
#pragma once

#include <cstdint>
#include <span>

#include "platform/words.h"

namespace vinta {

// ICTEXT header words.
inline constexpr std::int32_t kTitleRowLengthWord = 1;
inline constexpr std::int32_t kTitleRowBeforeFirst = 3;
inline constexpr std::int32_t kTitleLastRow = 4;

// Sets the field from n words (the low-order byte of each word is a
// character code; a word of 0 ends the text early). Characters beyond the
// field are not stored.
void INT2CH(std::span<char> field, Words words, std::int32_t n, std::int32_t iout, std::int32_t& ierr);

}  // namespace vinta
