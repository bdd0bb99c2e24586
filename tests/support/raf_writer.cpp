/*
 * Drives the library's own routines to make result files with known content. The typed writers
 * differ only in type code and word count and share one path: RFFNFP for the array, FFILE for the
 * transfer, RFUSTA once that has succeeded. These steps pass the array's position through library
 * state, so their order matters. Errors come back in status, and a failed step skips those after
 * it.
 */
#include "tests/support/raf_writer.h"

#include <cstring>
#include <vector>

#include "raflib/directory.h"
#include "raflib/format.h"
#include "raflib/raflib.h"
#include "raflib/state.h"
#include "raflib/transfer.h"
#include "raflib/support/context.h"

namespace vinta::testing {

namespace {

// Writes `count` elements of `type` held in `bytes` into array `array`.
void write_array(std::int32_t file, std::int32_t array, std::int32_t type, std::int32_t count,
                 const void* bytes, std::int64_t words, std::int32_t& status) {
  RFFNFP(file, array, type, count, raf::kOpWrite, status);
  if (status < 0) return;
  // A copy, because the transfer takes a mutable view.
  std::vector<std::int32_t> buffer(static_cast<std::size_t>(words));
  if (words > 0) std::memcpy(buffer.data(), bytes, static_cast<std::size_t>(words) * 4);
  // FFILE is given neither file nor array number: unit and address come from library state, so no
  // other library call belongs between RFFNFP and the transfer.
  std::int64_t rec = raf::context().address;
  FFILE(raf::current_unit(), raf::kOpWrite, rec,
        Words{reinterpret_cast<std::byte*>(buffer.data()), static_cast<std::int64_t>(buffer.size())}, words,
        status);
  // Stricter than the check after RFFNFP, where only a negative status stops the write.
  if (status != 0) {
    RFIOER(status, "WRITER", raf::kOpWrite);
    return;
  }
  RFUSTA(raf::kOpWrite);
}

}  // namespace

void raf_create(std::int32_t file, const std::string& path, std::int32_t max_arrays, std::int32_t& status) {
  std::vector<char> name(path.begin(), path.end());
  RAFNEW(file, name, "U", max_arrays, status);
}

void raf_allocate(std::int32_t file, std::int32_t array, std::int32_t type, std::int32_t capacity,
                  std::int32_t& status) {
  RFFNFP(file, array, type, capacity, raf::kOpPosition, status);
  if (status < 0) return;
  RFUSTA(raf::kOpPosition);
}

void raf_write_ints(std::int32_t file, std::int32_t array, std::span<const std::int32_t> values,
                    std::int32_t& status) {
  const auto count = static_cast<std::int32_t>(values.size());
  write_array(file, array, raf::format::kTypeInteger, count, values.data(), count, status);
}

void raf_write_singles(std::int32_t file, std::int32_t array, std::span<const float> values,
                       std::int32_t& status) {
  const auto count = static_cast<std::int32_t>(values.size());
  write_array(file, array, raf::format::kTypeSingle, count, values.data(), count, status);
}

void raf_write_doubles(std::int32_t file, std::int32_t array, std::span<const double> values,
                       std::int32_t& status) {
  const auto count = static_cast<std::int32_t>(values.size());
  // A double fills two 4-byte words, so 3 values pass a count of 3 and 6 words. Widening before
  // the multiplication keeps large counts from overflowing 32 bits.
  write_array(file, array, raf::format::kTypeDouble, count, values.data(), 2 * std::int64_t{count}, status);
}

void raf_close(std::int32_t file, std::int32_t& status) { RAFCLS(file, status); }

}  // namespace vinta::testing
