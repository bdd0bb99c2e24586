// Four exponent fields at once on processors with AVX2, shared by the row
// writer of the number fields and the writer of whole node lines. Each lane
// takes the quick way of fields.cpp: the same table entry, the same product,
// the same fixed-point rounding and the same test of what that way cannot
// decide. The compiler may fuse the product and the sum into one rounding,
// which errs less than the two and so keeps the test sound. The digits come
// from multiplications instead of the table of quads, whose entries a row
// would touch at random. Include only where VINTA_FIELDS_AVX2 is 1.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utilities/fields_internal.h"

namespace vinta::fields::detail {

inline constexpr int kLanes = 4;

// x times this, for x below 10^5, is x / 10^4 in fixed point with 32
// fraction bits: floor(x / 10^4) in the upper half and the rest as a binary
// fraction in the lower, whose product with 10^k has the first k decimals
// in its upper half. The constant exceeds 2^32 / 10^4 by 0.28, so the
// fraction exceeds the exact one by less than 2^32 * 10^-5, a tenth of the
// step between two rests: every digit comes out right (the tests write
// every x from 10^4 to 10^5 - 1, and 0, the ones that occur).
inline constexpr std::uint64_t kTenThousandth = 429497;
inline constexpr std::uint64_t kUpperDigit = std::uint64_t{0xF} << 32;
// Columns 1 to 8 of a field with every digit 0: blank, blank, 0, point, 0000.
inline constexpr std::uint64_t kHeadTemplate = 0x303030302e302020;
inline constexpr std::uint64_t kMinusInSecondColumn = std::uint64_t{'-' - ' '} << 8;

static_assert(sizeof(QuickScale) == 32 && offsetof(QuickScale, scale) == 8 && offsetof(QuickScale, text) == 24);
static_assert(std::endian::native == std::endian::little);

VINTA_AVX2 inline __m256i splat(std::uint64_t word) { return _mm256_set1_epi64x(static_cast<long long>(word)); }

VINTA_AVX2 inline __m256i entry_of(const std::byte* value) {
  std::uint64_t bits;
  std::memcpy(&bits, value, 8);
  __m256i entry;
  std::memcpy(&entry, &kQuickScales[(bits & ~kSignBit) >> 52], sizeof entry);
  return entry;
}

// The exponent fields of four values, each in the low 12 bytes of a 16-byte
// word, and a bit for each value the quick way could not decide.
VINTA_AVX2 inline unsigned exponent_lanes(const std::byte* four, __m128i fields[kLanes]) {
  __m256d values;
  std::memcpy(&values, four, sizeof values);
  const __m256i magnitude = _mm256_and_si256(_mm256_castpd_si256(values), splat(~kSignBit));
  const __m256i e0 = entry_of(four);
  const __m256i e1 = entry_of(four + 8);
  const __m256i e2 = entry_of(four + 16);
  const __m256i e3 = entry_of(four + 24);
  const __m256i low01 = _mm256_unpacklo_epi64(e0, e1);
  const __m256i high01 = _mm256_unpackhi_epi64(e0, e1);
  const __m256i low23 = _mm256_unpacklo_epi64(e2, e3);
  const __m256i high23 = _mm256_unpackhi_epi64(e2, e3);
  const __m256i threshold = _mm256_permute2x128_si256(low01, low23, 0x20);
  const __m256i scale_up = _mm256_permute2x128_si256(low01, low23, 0x31);
  const __m256i scale_stay = _mm256_permute2x128_si256(high01, high23, 0x20);
  const __m256i texts = _mm256_permute2x128_si256(high01, high23, 0x31);
  // Both below 2^63: the signed comparison is the unsigned one.
  const __m256i stays = _mm256_cmpgt_epi64(threshold, magnitude);
  const __m256d scale = _mm256_castsi256_pd(_mm256_blendv_epi8(scale_up, scale_stay, stays));
  const __m256i tail = _mm256_srlv_epi64(texts, _mm256_andnot_si256(stays, splat(32)));

  const __m256i sum = _mm256_castpd_si256(
      _mm256_add_pd(_mm256_mul_pd(_mm256_castsi256_pd(magnitude), scale), _mm256_set1_pd(kFixedPointBias)));
  const __m256i digits = _mm256_srli_epi64(_mm256_add_epi64(sum, splat(kDigitsBias)), kFractionBits);
  const __m256i from_half =
      _mm256_sub_epi64(_mm256_and_si256(sum, splat(kFractionMask)), splat(kHalf - kTieReach));
  const __m256i near_half = _mm256_andnot_si256(_mm256_cmpgt_epi64(from_half, splat(2 * kTieReach)),
                                                _mm256_cmpgt_epi64(from_half, _mm256_set1_epi64x(-1)));
  const __m256i carry = _mm256_cmpgt_epi64(digits, splat(kFiveDigits - 1));
  const auto unsure =
      static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(near_half, carry))));

  const __m256i minus = _mm256_and_si256(
      _mm256_castpd_si256(_mm256_cmp_pd(values, _mm256_setzero_pd(), _CMP_LT_OQ)), splat(kMinusInSecondColumn));
  const __m256i quotient = _mm256_mul_epu32(digits, splat(kTenThousandth));
  const __m256i q1 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(10)), 32);
  const __m256i q2 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(100)), 32);
  const __m256i q3 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(1000)), 32);
  const __m256i q4 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(10000)), 32);
  const __m256i side_by_side =
      _mm256_add_epi64(_mm256_add_epi64(q1, _mm256_slli_epi64(q2, 8)),
                       _mm256_add_epi64(_mm256_slli_epi64(q3, 16), _mm256_slli_epi64(q4, 24)));
  // Less ten times the numbers one byte up leaves one decimal in each byte.
  const __m256i decimals = _mm256_sub_epi64(_mm256_sub_epi64(side_by_side, _mm256_slli_epi64(side_by_side, 11)),
                                            _mm256_slli_epi64(side_by_side, 9));
  const __m256i head = _mm256_or_si256(
      _mm256_or_si256(splat(kHeadTemplate), minus),
      _mm256_or_si256(_mm256_srli_epi64(_mm256_and_si256(quotient, splat(kUpperDigit)), 16),
                      _mm256_slli_epi64(decimals, 32)));
  const __m256i even = _mm256_unpacklo_epi64(head, tail);
  const __m256i odd = _mm256_unpackhi_epi64(head, tail);
  fields[0] = _mm256_castsi256_si128(even);
  fields[1] = _mm256_castsi256_si128(odd);
  fields[2] = _mm256_extracti128_si256(even, 1);
  fields[3] = _mm256_extracti128_si256(odd, 1);
  return unsure;
}

}  // namespace vinta::fields::detail
