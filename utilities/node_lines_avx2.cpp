// Node lines two at a time on processors with AVX2. The twelve values of two
// neighbouring nodes follow one another in the mode array, so they make
// three groups of four lanes. Each lane takes the quick way of the exponent
// field (the same table entry, product, fixed-point rounding and test of
// what it cannot decide); the fields it cannot decide are written again by
// put_exponent, so the bytes are those of the portable way.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "utilities/fields_internal.h"
#include "utilities/fields.h"
#include "utilities/node_lines.h"
#include "utilities/node_lines_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VINTA_NODE_LINES_AVX2 1
#include <immintrin.h>
#else
#define VINTA_NODE_LINES_AVX2 0
#endif

namespace vinta::fields::detail {

#if VINTA_NODE_LINES_AVX2

bool node_lines_avx2_built() { return true; }

namespace {

constexpr int kLanes = 4;
constexpr std::size_t kFieldWidth = 12;
static_assert(kFieldWidth == static_cast<std::size_t>(kExponentWidth));

// x times this, for x below 10^5, is x / 10^4 in fixed point with 32
// fraction bits; the products of the fraction with 10^k hold the first k
// decimals in their upper half (the derivation is beside the row formatter
// of the number fields, which uses the same constant).
constexpr std::uint64_t kTenThousandth = 429497;
constexpr std::uint64_t kUpperDigit = std::uint64_t{0xF} << 32;
// Columns 1 to 8 of a field with every digit 0: blank, blank, 0, point, 0000.
constexpr std::uint64_t kHeadTemplate = 0x303030302e302020;
constexpr std::uint64_t kMinusInSecondColumn = std::uint64_t{'-' - ' '} << 8;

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

// The node number in its 8 columns: one store for 0 to 10^8 - 1, put_int for
// the rest (negative numbers, and the asterisks of numbers too wide).
inline void put_number(char* out, const std::byte* word) {
  std::int32_t value;
  std::memcpy(&value, word, 4);
  if (value < 0 || value >= 100000000) {
    put_int(out, value, kNodeNumberWidth);
    return;
  }
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint32_t high = v / 10000;
  std::uint32_t high_digits;
  std::uint32_t low_digits;
  std::memcpy(&high_digits, &kDigitQuads[4 * high], 4);
  std::memcpy(&low_digits, &kDigitQuads[4 * (v - high * 10000)], 4);
  std::uint64_t text = std::uint64_t{high_digits} | std::uint64_t{low_digits} << 32;
  // Leading zeros, all but the last digit at most, become blanks.
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  const int leading_zeros = std::countr_zero((text - kZeros) | std::uint64_t{1} << 56) / 8;
  const std::uint64_t leading = (std::uint64_t{1} << (8 * leading_zeros)) - 1;
  text = (text & ~leading) | (kBlanks & leading);
  std::memcpy(out, &text, 8);
}

}  // namespace

VINTA_AVX2 char* put_node_lines_avx2(char* out, std::size_t count, const std::byte* numbers,
                                     const std::byte* values, std::string_view end) {
  constexpr std::size_t kValuesOfTwo = 2 * kNodeValues;
  const std::size_t line = kNodeLineLength + 2;
  std::uint16_t end_text;
  std::memcpy(&end_text, end.data(), 2);
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    char* const first = out + i * line;
    char* const second = first + line;
    const std::byte* const twelve = values + i * kNodeValueBytes;
    __m128i fields[kValuesOfTwo];
    const unsigned unsure = exponent_lanes(twelve, fields) | exponent_lanes(twelve + 32, fields + 4) << 4 |
                            exponent_lanes(twelve + 64, fields + 8) << 8;
    // Each field is stored as 16 bytes, the next store covering the last 4;
    // the first line's last field runs into the second line's first columns,
    // which are written after it.
    put_number(first, numbers + i * kNodeNumberBytes);
    for (int k = 0; k < kNodeValues; ++k) {
      std::memcpy(first + kNodeNumberWidth + k * kFieldWidth, &fields[k], 16);
    }
    std::memcpy(first + kNodeLineLength, &end_text, 2);
    put_number(second, numbers + (i + 1) * kNodeNumberBytes);
    for (int k = 0; k < kNodeValues - 1; ++k) {
      std::memcpy(second + kNodeNumberWidth + k * kFieldWidth, &fields[kNodeValues + k], 16);
    }
    // The last field of the pair is stored as its 12 bytes only.
    char* const last = second + kNodeNumberWidth + (kNodeValues - 1) * kFieldWidth;
    std::memcpy(last, &fields[kValuesOfTwo - 1], 8);
    const auto last_text = static_cast<std::uint32_t>(_mm_extract_epi32(fields[kValuesOfTwo - 1], 2));
    std::memcpy(last + 8, &last_text, 4);
    std::memcpy(second + kNodeLineLength, &end_text, 2);
    for (unsigned lanes = unsure; lanes != 0; lanes &= lanes - 1) {
      const int j = std::countr_zero(lanes);
      char* const at = (j < kNodeValues ? first : second) + kNodeNumberWidth + (j % kNodeValues) * kFieldWidth;
      double value;
      std::memcpy(&value, twelve + 8 * j, 8);
      put_exponent(at, value);
    }
  }
  char* p = out + i * line;
  if (i < count) {
    std::int32_t number;
    std::memcpy(&number, numbers + i * kNodeNumberBytes, 4);
    p = put_node_line(p, number, values + i * kNodeValueBytes, end);
  }
  return p;
}

#else

bool node_lines_avx2_built() { return false; }

char* put_node_lines_avx2(char* out, std::size_t, const std::byte*, const std::byte*, std::string_view) {
  return out;
}

#endif

}  // namespace vinta::fields::detail
