// The array directory: ten least-recently-used page buffers per file, the
// entry lookup, allocation of data areas and the write-back of pages.
#pragma once

#include <cstdint>

namespace vinta {

// Makes the entry of array n of the current file current (page, buffer,
// place and the four entry words of the context).
void RFMFPB(std::int32_t n, std::int32_t& status);
// Loads the current page into the current buffer, writing back what the
// buffer held first if it was modified.
void RFSMFP(std::int32_t& status);
// Writes back every modified page buffer of the current file.
void RFPMFP(std::int32_t& status);
// Gives array n, whose entry is current and not allocated, a data area at
// MFPNXT.
void RFALL(std::int32_t file, std::int32_t n, std::int32_t type, std::int32_t capacity, std::int32_t length,
           std::int32_t& status);
// Makes `file` and array n current for operation op (0 allocate, 1 write,
// 2 read, 3 inquire) and checks the entry against type and count.
void RFFNFP(std::int32_t file, std::int32_t n, std::int32_t type, std::int32_t count, std::int32_t op,
            std::int32_t& status);

}  // namespace vinta
