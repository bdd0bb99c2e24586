#include "utilities/vectors.h"

#include <cstring>

namespace vinta {

void DVCOPY(Words source, Words destination, std::int64_t m, std::int64_t n, std::int32_t sign) {
  if (m <= 0 || n <= 0) return;
  const std::int64_t count = m * n;
  Words from = source.slice(1, 2 * count);
  Words to = destination.slice(1, 2 * count);
  if (sign >= 0) {
    std::memmove(to.base, from.base, static_cast<std::size_t>(count) * 8);
    return;
  }
  for (std::int64_t j = 1; j <= count; ++j) to.set_real(j, -from.get_real(j));
}

void IVFILL(Words block, std::int64_t m, std::int64_t n, std::int32_t value) {
  if (m <= 0 || n <= 0) return;
  const std::int64_t count = m * n;
  Words target = block.slice(1, count);
  if (value == 0) {
    std::memset(target.bytes(1), 0, static_cast<std::size_t>(count) * 4);
    return;
  }
  for (std::int64_t i = 1; i <= count; ++i) target.set(i, value);
}

void IVCOPY(Words source, Words destination, std::int64_t n) {
  if (n <= 0) return;
  Words from = source.slice(1, n);
  Words to = destination.slice(1, n);
  // A move downwards (or between separate ranges) is what memmove does;
  // a move upwards into an overlapping range keeps the first-word-first
  // order, as callers of a forward copy expect.
  if (to.base <= from.base || to.base >= from.base + n * 4) {
    std::memmove(to.base, from.base, static_cast<std::size_t>(n) * 4);
    return;
  }
  for (std::int64_t i = 1; i <= n; ++i) to.set(i, from.get(i));
}

}  // namespace vinta
