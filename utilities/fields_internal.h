// What the two ways of writing rows of exponent fields share: the table of
// the quick way, its fixed-point rounding constants, and the exact way that
// takes over whatever the quick way cannot decide. fields.cpp holds the
// portable ways; fields_avx2.cpp the row writer for processors with AVX2,
// which put_exponents picks through platform::cpu_features().
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vinta::fields::detail {

// What the quick exponent field needs for the values of one biased binary
// exponent b. Such a value has the decimal exponent e = floor((b - 1023) *
// log10(2)) or e + 1: e + 1 when its bits are at least `threshold`, the
// bits of the double nearest 10^(e + 1). No double lies between that one
// and the exact power, so the comparison is exact; a value equal to a
// threshold below its power scales to 9999.99.., which rounds to 10000
// under e + 1, as exact rounding of it does. scale[k] and text[k] are
// 10^(4 - e - k) and the exponent text of e + k.
//
// The entries outside the quick range send their values the other way by
// making the scaled value NaN, which fails the digit test: scale[1] is NaN
// and the threshold 0, except at b = 0, whose threshold 1 keeps zero on
// scale[0] (giving 0.0000E+00) and sends the subnormals to the NaN.
struct QuickScale {
  std::uint64_t threshold;
  double scale[2];
  std::uint32_t text[2];
};
// One entry per biased binary exponent.
extern const std::array<QuickScale, 2048> kQuickScales;

// The quick exponent field rounds the scaled value (below 10^5 + 1, so
// below 2^17) in fixed point: adding 2^35 leaves 17 fraction bits, and the
// bits of the sum are those of 2^35 plus the scaled value times 2^17,
// rounded. Adding kDigitsBias to them removes 2^35 and adds a half, so that
// shifting out the fraction leaves the rounded digits.
inline constexpr double kFixedPointBias = 0x1p35;
inline constexpr int kFractionBits = 17;
inline constexpr std::uint32_t kFractionMask = (std::uint32_t{1} << kFractionBits) - 1;
inline constexpr std::uint32_t kHalf = std::uint32_t{1} << (kFractionBits - 1);
inline constexpr std::uint64_t kDigitsBias = kHalf - std::bit_cast<std::uint64_t>(kFixedPointBias);
// A fraction within this many steps of 2^-17 from a half is left to the
// exact way. The fixed-point value errs by at most half a step plus the
// product's error (below 2.3e-11, far below a step), so outside this reach
// the side of the half is certain.
inline constexpr std::uint32_t kTieReach = 2;
inline constexpr std::uint64_t kFiveDigits = 100000;
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// The exponent field the way that is exact for every value.
char* put_exponent_exact(char* out, double value);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VINTA_FIELDS_AVX2 1
#else
#define VINTA_FIELDS_AVX2 0
#endif

#if VINTA_FIELDS_AVX2
#define VINTA_AVX2 __attribute__((target("avx2,fma,bmi2")))

// Shorter rows take the scalar way.
inline constexpr std::size_t kAvx2MinimumRow = 4;

// The exponent fields of `count` values (kAvx2MinimumRow or more) side by
// side, exactly as put_exponent writes each; only for processors with AVX2.
VINTA_AVX2 char* put_exponents_avx2(char* out, const double* values, std::size_t count);
#endif

}  // namespace vinta::fields::detail
