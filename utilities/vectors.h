// Block copies and fills over views of the work array.
#pragma once

#include <cstdint>

#include "platform/words.h"

namespace vinta {

// Copies m x n doubles (reals 1, 2, ... of the views), negated when sign < 0.
// Nothing happens when m x n is 0 or negative.
void DVCOPY(Words source, Words destination, std::int64_t m, std::int64_t n, std::int32_t sign);
// Sets m x n words from word 1 of the block to value.
void IVFILL(Words block, std::int64_t m, std::int64_t n, std::int32_t value);
// Copies n words, first word first, so that a move to a lower position inside
// one array is right even when the ranges overlap.
void IVCOPY(Words source, Words destination, std::int64_t n);

}  // namespace vinta
