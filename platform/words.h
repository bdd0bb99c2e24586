// A view of 32-bit words in memory, numbered from 1 as the work array is.
//
// The work array is one block of bytes that is read both as 32-bit integers
// (IW) and as 64-bit IEEE reals (RW): real j overlays words 2j-1 and 2j.
// Every access goes through memcpy, so the two views share the bytes without
// breaking the aliasing rules; the compiler turns each into a plain load or
// store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vinta {

struct Words {
  std::byte* base = nullptr;  // first byte of word 1
  std::int64_t size = 0;      // number of words in the view

  // Word i (1-based).
  std::int32_t get(std::int64_t i) const {
    check(i, 1);
    std::int32_t v;
    std::memcpy(&v, base + (i - 1) * 4, 4);
    return v;
  }
  void set(std::int64_t i, std::int32_t v) const {
    check(i, 1);
    std::memcpy(base + (i - 1) * 4, &v, 4);
  }
  // Real j (1-based): words 2j-1 and 2j of the view.
  double get_real(std::int64_t j) const {
    check(2 * j - 1, 2);
    double v;
    std::memcpy(&v, base + (j - 1) * 8, 8);
    return v;
  }
  void set_real(std::int64_t j, double v) const {
    check(2 * j - 1, 2);
    std::memcpy(base + (j - 1) * 8, &v, 8);
  }
  // The view that starts at word i and runs to the end of this one.
  Words from(std::int64_t i) const {
    check(i, 0);
    return Words{base + (i - 1) * 4, size - (i - 1)};
  }
  // The view of n words starting at word i.
  Words slice(std::int64_t i, std::int64_t n) const {
    check(i, n);
    return Words{base + (i - 1) * 4, n};
  }
  // The view that starts at real j (word 2j-1).
  Words from_real(std::int64_t j) const { return from(2 * j - 1); }
  std::byte* bytes(std::int64_t i) const {
    check(i, 0);
    return base + (i - 1) * 4;
  }

 private:
  // Words i to i+n-1 must lie inside the view (n = 0: i may be one past the
  // end). A violation is a programming error, never a property of the input:
  // every count taken from a file is checked before it is used.
  void check(std::int64_t i, std::int64_t n) const {
    if (i < 1 || n < 0 || i - 1 + n > size) std::abort();
  }
};

}  // namespace vinta
