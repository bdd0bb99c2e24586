// Rows of exponent fields, four values at a time, on processors with AVX2.
// Each lane of a register takes the quick way of fields.cpp: the same table
// entry, the same product, the same fixed-point rounding and the same test
// of what that way cannot decide; the lanes that fail the test are written
// again the exact way. The compiler may fuse the product and the sum into
// one rounding, which errs less than the two and so keeps the test sound.
// The digits come from multiplications instead of the table of quads, whose
// entries a row would touch at random.
#include "utilities/fields_internal.h"

#if VINTA_FIELDS_AVX2

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "utilities/exponent_lanes.h"
#include "utilities/fields.h"

namespace vinta::fields::detail {
namespace {

// Writes the exponent fields of four values side by side at out, writing
// nothing beyond them, and returns a bit for each value whose field the
// exact way must write.
VINTA_AVX2 inline unsigned put_exponent_lanes(char* out, const double* four) {
  __m128i fields[kLanes];
  const unsigned unsure = exponent_lanes(reinterpret_cast<const std::byte*>(four), fields);
  // The first three are stored whole, the next field covering their last 4 bytes.
  std::memcpy(out, &fields[0], 16);
  std::memcpy(out + kExponentWidth, &fields[1], 16);
  std::memcpy(out + 2 * kExponentWidth, &fields[2], 16);
  char* const last = out + 3 * kExponentWidth;
  std::memcpy(last, &fields[3], 8);
  const auto last_text = static_cast<std::uint32_t>(_mm_extract_epi32(fields[3], 2));
  std::memcpy(last + 8, &last_text, 4);
  return unsure;
}

void redo_exact(char* out, const double* values, unsigned lanes) {
  for (; lanes != 0; lanes &= lanes - 1) {
    const int i = std::countr_zero(lanes);
    put_exponent_exact(out + i * kExponentWidth, values[i]);
  }
}

}  // namespace

// Rows of four values or more: groups of four, the last group ending with
// the last value and so covering again some fields of the group before it,
// which it writes the same way.
VINTA_AVX2 char* put_exponents_avx2(char* out, const double* values, std::size_t count) {
  for (std::size_t done = 0;;) {
    const unsigned unsure = put_exponent_lanes(out + done * kExponentWidth, values + done);
    if (unsure != 0) {
      redo_exact(out + done * kExponentWidth, values + done, unsure);
    }
    if (done + kLanes == count) {
      return out + count * kExponentWidth;
    }
    done = std::min(done + kLanes, count - kLanes);
  }
}

}  // namespace vinta::fields::detail

#endif
