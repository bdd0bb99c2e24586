// Writes RAFLIB files for tests through the library's own create, allocate
// and transfer paths. The caller initialises the library (RAFINI) first and
// calls RAFINI again before reading, so that a later close of a file that
// was only read writes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vinta::testing {

// Creates (or re-initialises) the file at `path` on unit `file` with room
// for max_arrays arrays (file status "U").
void raf_create(std::int32_t file, const std::string& path, std::int32_t max_arrays, std::int32_t& status);
// Allocates array `array` with data type 1..5 and `capacity` elements;
// its current length stays 0.
void raf_allocate(std::int32_t file, std::int32_t array, std::int32_t type, std::int32_t capacity,
                  std::int32_t& status);
// Writes the values as the whole content of the array, allocating it with
// exactly that capacity when it is not allocated yet. Sets its length.
void raf_write_ints(std::int32_t file, std::int32_t array, std::span<const std::int32_t> values,
                    std::int32_t& status);
void raf_write_singles(std::int32_t file, std::int32_t array, std::span<const float> values,
                       std::int32_t& status);
void raf_write_doubles(std::int32_t file, std::int32_t array, std::span<const double> values,
                       std::int32_t& status);
// Closes the file, writing its directory and control record.
void raf_close(std::int32_t file, std::int32_t& status);

}  // namespace vinta::testing
