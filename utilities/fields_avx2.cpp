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

#include "utilities/fields.h"

namespace vinta::fields::detail {
namespace {

constexpr int kLanes = 4;

VINTA_AVX2 inline __m256i splat(std::uint64_t word) {
  return _mm256_set1_epi64x(static_cast<long long>(word));
}

// x times this, for x below 10^5, is x / 10^4 in fixed point with 32
// fraction bits: floor(x / 10^4) in the upper half and the rest as a binary
// fraction in the lower, whose product with 10^k has the first k decimals
// in its upper half. The constant exceeds 2^32 / 10^4 by 0.28, so the
// fraction exceeds the exact one by less than 2^32 * 10^-5, a tenth of the
// step between two rests: every digit comes out right (the tests write
// every x from 10^4 to 10^5 - 1, and 0, the ones that occur).
constexpr std::uint64_t kTenThousandth = 429497;
// The digit in the upper half (bits 32 to 35) of a 64-bit lane.
constexpr std::uint64_t kUpperDigit = std::uint64_t{0xF} << 32;
// Columns 1 to 8 of a field with every digit 0, first column in the lowest
// byte: blank, blank, 0, point, 0000. A digit or the minus sign (a blank
// with 0x0D) is set into its byte by an or.
constexpr std::uint64_t kHeadTemplate = 0x303030302e302020;
constexpr std::uint64_t kMinusInSecondColumn = std::uint64_t{'-' - ' '} << 8;

// A QuickScale entry as one 32-byte word: threshold, the two scales and the
// two texts in 8-byte words 0 to 3.
static_assert(sizeof(QuickScale) == 32 && offsetof(QuickScale, scale) == 8 &&
              offsetof(QuickScale, text) == 24);

VINTA_AVX2 inline __m256i entry_of(double value) {
  const std::uint64_t biased = (std::bit_cast<std::uint64_t>(value) & ~kSignBit) >> 52;
  __m256i entry;
  std::memcpy(&entry, &kQuickScales[biased], sizeof entry);
  return entry;
}

// Writes the exponent fields of four values side by side at out, writing
// nothing beyond them, and returns a bit for each value whose field the
// exact way must write.
VINTA_AVX2 inline unsigned put_exponent_lanes(char* out, const double* four) {
  const __m256d values = _mm256_loadu_pd(four);
  const __m256i magnitude = _mm256_and_si256(_mm256_castpd_si256(values), splat(~kSignBit));
  // The four table entries, loaded whole (gathers are slower on many
  // processors) and turned so that each register holds one member of all.
  const __m256i e0 = entry_of(four[0]);
  const __m256i e1 = entry_of(four[1]);
  const __m256i e2 = entry_of(four[2]);
  const __m256i e3 = entry_of(four[3]);
  const __m256i low01 = _mm256_unpacklo_epi64(e0, e1);
  const __m256i high01 = _mm256_unpackhi_epi64(e0, e1);
  const __m256i low23 = _mm256_unpacklo_epi64(e2, e3);
  const __m256i high23 = _mm256_unpackhi_epi64(e2, e3);
  const __m256i threshold = _mm256_permute2x128_si256(low01, low23, 0x20);
  const __m256i scale_up = _mm256_permute2x128_si256(low01, low23, 0x31);
  const __m256i scale_stay = _mm256_permute2x128_si256(high01, high23, 0x20);
  const __m256i texts = _mm256_permute2x128_si256(high01, high23, 0x31);
  // Magnitude and threshold are below 2^63, so the signed comparison is the
  // unsigned one: all ones where the decimal exponent stays e.
  const __m256i stays = _mm256_cmpgt_epi64(threshold, magnitude);
  const __m256d scale = _mm256_castsi256_pd(_mm256_blendv_epi8(scale_up, scale_stay, stays));
  // The texts of e and e + 1 are the lower and upper half of the texts
  // word; the one of e + 1 is shifted down. Where e stays, the other text
  // stays in the upper half, in the 4 bytes past the field that the stores
  // leave to the next field.
  const __m256i tail = _mm256_srlv_epi64(texts, _mm256_andnot_si256(stays, splat(32)));

  const __m256i sum = _mm256_castpd_si256(
      _mm256_add_pd(_mm256_mul_pd(_mm256_castsi256_pd(magnitude), scale), _mm256_set1_pd(kFixedPointBias)));
  const __m256i digits = _mm256_srli_epi64(_mm256_add_epi64(sum, splat(kDigitsBias)), kFractionBits);
  // The fraction from kHalf - kTieReach to kHalf + kTieReach is near a half.
  const __m256i from_half = _mm256_sub_epi64(_mm256_and_si256(sum, splat(kFractionMask)), splat(kHalf - kTieReach));
  const __m256i near_half = _mm256_andnot_si256(_mm256_cmpgt_epi64(from_half, splat(2 * kTieReach)),
                                                _mm256_cmpgt_epi64(from_half, _mm256_set1_epi64x(-1)));
  const __m256i carry = _mm256_cmpgt_epi64(digits, splat(kFiveDigits - 1));
  const auto unsure = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(near_half, carry))));

  const __m256i minus = _mm256_and_si256(
      _mm256_castpd_si256(_mm256_cmp_pd(values, _mm256_setzero_pd(), _CMP_LT_OQ)), splat(kMinusInSecondColumn));
  // The leading digit, then the first k decimals as the number q_k from
  // the fraction times 10^k, all four products at once. Set side by side a
  // byte apart, q_k less 10 q_(k-1) leaves the k-th decimal in its byte.
  const __m256i digit_mask = splat(kUpperDigit);
  const __m256i quotient = _mm256_mul_epu32(digits, splat(kTenThousandth));
  const __m256i q1 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(10)), 32);
  const __m256i q2 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(100)), 32);
  const __m256i q3 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(1000)), 32);
  const __m256i q4 = _mm256_srli_epi64(_mm256_mul_epu32(quotient, splat(10000)), 32);
  const __m256i side_by_side =
      _mm256_add_epi64(_mm256_add_epi64(q1, _mm256_slli_epi64(q2, 8)),
                       _mm256_add_epi64(_mm256_slli_epi64(q3, 16), _mm256_slli_epi64(q4, 24)));
  // Less ten times the numbers one byte up: (w << 11) + (w << 9) is 10 w << 8.
  // What is left above the fourth byte is shifted out.
  const __m256i decimals = _mm256_sub_epi64(
      _mm256_sub_epi64(side_by_side, _mm256_slli_epi64(side_by_side, 11)), _mm256_slli_epi64(side_by_side, 9));
  const __m256i head = _mm256_or_si256(
      _mm256_or_si256(splat(kHeadTemplate), minus),
      _mm256_or_si256(_mm256_srli_epi64(_mm256_and_si256(quotient, digit_mask), 16), _mm256_slli_epi64(decimals, 32)));

  // Each field as the low 12 bytes of a 16-byte word: its 8 head columns,
  // then the exponent text.
  const __m256i even = _mm256_unpacklo_epi64(head, tail);
  const __m256i odd = _mm256_unpackhi_epi64(head, tail);
  const __m128i fields[kLanes] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd),
                                  _mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)};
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
