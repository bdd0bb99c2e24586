// Fixed-width number fields.
//
// The digits of a real field are decided in two ways. The quick way scales
// the value by a power of ten in one double multiplication, so the scaled
// value carries a relative error below 2^-52, and rounds it to an integer.
// That is exact unless the scaled value lies so close to a half that the
// error could put it on the wrong side; then, and for values outside the
// range of the power table (subnormals and the extremes), the digits come
// from std::to_chars with a precision, which rounds the exact binary value
// and sends an exact tie to the even digit.
//
// The exponent field, which the report writes millions of times, has a
// quicker way still, free of branches but one: the decimal exponent from a
// table indexed by the binary exponent and one comparison, the scaled value
// rounded in fixed point with 17 fraction bits, and the field assembled from
// table texts in two stores. Whatever that way cannot decide with certainty
// (a scaled value near a half, a carry into the next power, the
// subnormals, the extremes, NaN and the infinities) goes the way above.
//
// The quick ways rely on the default rounding of doubles (to nearest, ties
// to even), which this program never changes.
#include "utilities/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/cpu.h"
#include "utilities/exponent_quick.h"
#include "utilities/pow10_table.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vinta::fields {
namespace {

using namespace detail;

constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

// "00" to "99", so that two digits are written by one copy.
constexpr std::array<char, 200> kDigitPairs = make_digit_pairs();

// Most decimals a fixed field shows; every 10^d up to there is an exact double.
constexpr int kMaxDecimals = 17;

// Longest text to_chars writes for a fixed-point magnitude: 309 integer
// digits, the point and 17 decimals.
constexpr int kFixedTextCapacity = 336;

// The quick fixed-point rounding takes scaled values below 2^50: adding 2^52
// to them rounds to an integer, and their error stays far below a half.
// Larger ones (with width 0, or many decimals) take the exact way.
constexpr double kQuickFixedLimit = 1125899906842624.0;  // 2^50
// A scaled value whose distance from a half is at most this many times its
// magnitude is rounded the exact way. The quick product errs by less than
// 2^-53 of it; the margin covers the rounding of the test itself.
constexpr double kFixedTieMargin = 0x1p-50;
// The same bound for the exponent field, whose scaled value stays below
// 10^5 + 1: the product errs by less than 10^5 * 2^-52, about 2.3e-11.
constexpr double kExponentTieMargin = 1e-9;
// The 52 stored fraction bits of a double; for a value from 2^52 to 2^53
// they are the value less 2^52.
constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;

inline char* put_pair(char* p, unsigned value) {
  std::memcpy(p, &kDigitPairs[2 * value], 2);
  return p + 2;
}

// Writes the decimal digits of value so that they end just before end, and
// returns where they begin. Zero is one digit.
char* digits_backward(char* end, std::uint64_t value) {
  char* p = end;
  while (value >= 100) {
    p -= 2;
    put_pair(p, static_cast<unsigned>(value % 100));
    value /= 100;
  }
  if (value >= 10) {
    p -= 2;
    put_pair(p, static_cast<unsigned>(value));
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

// Writes the lowest count digits of value before end, with leading zeros,
// and removes them from value. Dividing by the constants 100 and 10 is a
// multiplication; dividing by a variable power of ten would not be.
char* low_digits_backward(char* end, std::uint64_t& value, int count) {
  char* p = end;
  for (; count >= 2; count -= 2) {
    p -= 2;
    put_pair(p, static_cast<unsigned>(value % 100));
    value /= 100;
  }
  if (count == 1) {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p;
}

char* put_stars(char* out, int width) {
  std::memset(out, '*', static_cast<std::size_t>(width));
  return out + width;
}

// Places text right-aligned in width columns: asterisks when it is longer,
// the bare text when width is 0 (or less).
char* put_right(char* out, int width, const char* text, int length) {
  if (width <= 0) {
    std::memcpy(out, text, static_cast<std::size_t>(length));
    return out + length;
  }
  if (length > width) {
    return put_stars(out, width);
  }
  const int blanks = width - length;
  std::memset(out, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(out + blanks, text, static_cast<std::size_t>(length));
  return out + width;
}

char* put_non_finite(char* out, double value, int width) {
  if (std::isnan(value)) {
    return put_right(out, width, "NaN", 3);
  }
  if (value > 0) {
    return put_right(out, width, "Infinity", 8);
  }
  return put_right(out, width, "-Infinity", 9);
}

inline double pow10_of(int power) {
  return detail::kPow10[power - detail::kPow10Low];
}

// Rounds the magnitude to the given decimals the exact way and lays the
// field out from to_chars' digits.
char* put_fixed_exact(char* out, double magnitude, bool negative, int width, int decimals) {
  char text[kFixedTextCapacity + 1];
  char* const digits = text + 1;
  const auto result = std::to_chars(digits, text + sizeof text, magnitude,
                                    std::chars_format::fixed, decimals);
  char* begin = digits;
  if (negative) {
    *--begin = '-';
  }
  return put_right(out, width, begin, static_cast<int>(result.ptr - begin));
}

// The five significant digits and the decimal exponent of a positive finite
// value: value is about digits * 10^(exponent - 4), with digits from 10000
// to 99999.
struct Significand {
  std::uint32_t digits;
  int exponent;
};

Significand significand_exact(double magnitude) {
  // d.dddde-XXX is at most 11 characters.
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, magnitude,
                                    std::chars_format::scientific, 4);
  std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
  for (int i = 2; i < 6; ++i) {
    digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  int exponent = 0;
  for (const char* p = text + 8; p < result.ptr; ++p) {
    exponent = exponent * 10 + (*p - '0');
  }
  if (text[7] == '-') {
    exponent = -exponent;
  }
  return {digits, exponent};
}

// Doubles whose biased binary exponent lies in this range have a decimal
// exponent from -290 to 300, so the quick path's powers 10^(4 - exponent)
// and their neighbours stay inside the table.
constexpr int kQuickLowBiasedExponent = 1023 - 960;
constexpr int kQuickHighBiasedExponent = 1023 + 999;

Significand significand_of(double magnitude) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased < kQuickLowBiasedExponent || biased > kQuickHighBiasedExponent) {
    return significand_exact(magnitude);
  }
  // floor(binary exponent * log10(2)), exact over the whole double range;
  // the decimal exponent is this or one more.
  int exponent = ((biased - 1023) * 78913) >> 18;
  // The second product is taken whether or not the exponent moved: with
  // mixed magnitudes the test is a coin toss, and a mispredicted branch
  // costs more than the multiplication.
  exponent += magnitude * pow10_of(4 - exponent) >= 1e5 ? 1 : 0;
  const double scaled = magnitude * pow10_of(4 - exponent);
  // Adding 2^52 leaves no bits below the units, so the sum is the scaled
  // value rounded to an integer, and its low bits are that integer.
  const double shifted = scaled + 0x1p52;
  const double offset = scaled - (shifted - 0x1p52);
  if (0.5 - std::fabs(offset) <= kExponentTieMargin) {
    return significand_exact(magnitude);
  }
  auto digits = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted) & kMantissaMask);
  if (digits == 100000) {
    // 9.99995 and above carry into the next power: 1.0000E+01.
    digits = 10000;
    ++exponent;
  }
  return {digits, exponent};
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Writes the exponent field of value and returns true, or returns false,
// having written nothing, when the quick way cannot be sure of it. Every
// step is free of branches but the last test.
inline bool put_exponent_quick(char* out, double value) {
  const std::uint64_t magnitude_bits = std::bit_cast<std::uint64_t>(value) & ~kSignBit;
  const QuickScale& q = kQuickScales[magnitude_bits >> 52];
  const bool up = magnitude_bits >= q.threshold;
  const std::uint64_t sum =
      std::bit_cast<std::uint64_t>(std::fabs(value) * q.scale[up] + kFixedPointBias);
  const std::uint64_t digits = (sum + kDigitsBias) >> kFractionBits;
  const bool near_half = (static_cast<std::uint32_t>(sum) & kFractionMask) - (kHalf - kTieReach) <= 2 * kTieReach;
  // 100000 is a value of 9.99995 or more carrying into the next power; NaN
  // gives far more.
  if (near_half | (digits >= kFiveDigits) | !kLittleEndian) {
    return false;
  }
  const auto five = static_cast<std::uint32_t>(digits);
  const std::uint32_t lead = five / 10000;
  std::uint32_t decimals;
  std::memcpy(&decimals, &kDigitQuads[4 * (five - lead * 10000)], 4);
  // Columns 1 to 8 as one word, first column in the lowest byte: blank,
  // sign or blank (negative zero has none), the digit, the point and the
  // decimals.
  const std::uint64_t head = std::uint64_t{0x2e302020} | (value < 0 ? std::uint64_t{'-' - ' '} << 8 : 0) |
                             std::uint64_t{lead} << 16 | std::uint64_t{decimals} << 32;
  std::memcpy(out, &head, 8);
  std::memcpy(out + 8, &q.text[up], 4);
  return true;
}

// Integers from 0 to 10^8 - 1 in a field of 8 or more columns (the report's
// node numbers) are written as 8 columns in one store, after any blanks the
// wider field has.
constexpr int kQuickIntColumns = 8;
constexpr std::int64_t kQuickIntLimit = 100000000;

inline char* put_int_quick(char* out, std::uint32_t value, int width) {
  const int blanks = width - kQuickIntColumns;
  if (blanks > 0) {
    std::memset(out, ' ', static_cast<std::size_t>(blanks));
    out += blanks;
  }
  const std::uint32_t high = value / 10000;
  std::uint32_t high_digits;
  std::uint32_t low_digits;
  std::memcpy(&high_digits, &kDigitQuads[4 * high], 4);
  std::memcpy(&low_digits, &kDigitQuads[4 * (value - high * 10000)], 4);
  // The eight digits, first column in the lowest byte; the leading zeros
  // (all but the last digit at most) become blanks.
  std::uint64_t text = std::uint64_t{high_digits} | std::uint64_t{low_digits} << 32;
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  const int leading_zeros = std::countr_zero((text - kZeros) | std::uint64_t{1} << 56) / 8;
  const std::uint64_t leading = (std::uint64_t{1} << (8 * leading_zeros)) - 1;
  text = (text & ~leading) | (kBlanks & leading);
  std::memcpy(out, &text, 8);
  return out + kQuickIntColumns;
}

// The exponent field the way that is exact for every value.
char* put_exponent_exact(char* out, double value) {
  if (!std::isfinite(value)) {
    return put_non_finite(out, value, kExponentWidth);
  }
  // Columns: blank, sign or blank, d.dddd in 3 to 8, then E, the exponent
  // sign and two digits, or the sign and three digits, in 9 to 12.
  if (value == 0) {
    // Negative zero included: no minus sign.
    std::memcpy(out, "  0.0000E+00", kExponentWidth);
    return out + kExponentWidth;
  }
  out[0] = ' ';
  // The sign bit picks blank (32) or minus (45) without a branch.
  const auto sign_bit = static_cast<int>(std::bit_cast<std::uint64_t>(value) >> 63);
  out[1] = static_cast<char>(' ' + ('-' - ' ') * sign_bit);
  const Significand s = significand_of(std::fabs(value));
  out[2] = static_cast<char>('0' + s.digits / 10000);
  out[3] = '.';
  const unsigned rest = s.digits % 10000;
  put_pair(out + 4, rest / 100);
  put_pair(out + 6, rest % 100);
  const unsigned exponent = static_cast<unsigned>(s.exponent < 0 ? -s.exponent : s.exponent);
  const char sign = s.exponent < 0 ? '-' : '+';
  if (exponent < 100) {
    out[8] = 'E';
    out[9] = sign;
    put_pair(out + 10, exponent);
  } else {
    out[8] = sign;
    out[9] = static_cast<char>('0' + exponent / 100);
    put_pair(out + 10, exponent % 100);
  }
  return out + kExponentWidth;
}


// Rows of exponent fields, four values at a time, on processors with AVX2.
// Each lane of a register takes the quick way above: the same table entry,
// the same product, the same fixed-point rounding and the same test of what
// that way cannot decide; the lanes that fail the test are written again the
// exact way. The compiler may fuse the product and the sum into one
// rounding, which errs less than the two and so keeps the test sound. The
// digits come from multiplications instead of the table of quads, whose
// entries a row would touch at random.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VINTA_FIELDS_AVX2 1
#else
#define VINTA_FIELDS_AVX2 0
#endif

#if VINTA_FIELDS_AVX2
#define VINTA_AVX2 __attribute__((target("avx2,fma,bmi2")))

// Shorter rows take the scalar way.
constexpr std::size_t kAvx2MinimumRow = 4;
constexpr int kLanes = 4;

bool has_avx2() { return platform::cpu_features().avx2; }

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
#endif

}  // namespace

char* put_int(char* out, std::int64_t value, int width) {
  if (kLittleEndian && width >= kQuickIntColumns && value >= 0 && value < kQuickIntLimit) {
    return put_int_quick(out, static_cast<std::uint32_t>(value), width);
  }
  char text[24];
  char* const end = text + sizeof text;
  const bool negative = value < 0;
  // Unsigned negation also covers the most negative value.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* begin = digits_backward(end, magnitude);
  if (negative) {
    *--begin = '-';
  }
  return put_right(out, width, begin, static_cast<int>(end - begin));
}

char* put_fixed(char* out, double value, int width, int decimals) {
  if (!std::isfinite(value)) {
    return put_non_finite(out, value, width);
  }
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  width = std::max(width, 0);
  // Negative zero fails this test and so prints without a minus sign.
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  const int point_and_decimals = decimals > 0 ? decimals + 1 : 0;

  if (width > 0) {
    // Rounding never takes a value below a power of ten it has reached, so a
    // magnitude of 10^n or more needs n + 1 digits before the point.
    const int integer_digits = width - (negative ? 1 : 0) - point_and_decimals;
    if (integer_digits < 1 ||
        (integer_digits <= 22 && magnitude >= pow10_of(integer_digits))) {
      return put_stars(out, width);
    }
  }

  // 10^decimals is exact, so the product is rounded only once.
  const double scaled = magnitude * pow10_of(decimals);
  if (!(scaled < kQuickFixedLimit)) {
    return put_fixed_exact(out, magnitude, negative, width, decimals);
  }
  // The scaled value rounded to an integer, as for the exponent field.
  const double shifted = scaled + 0x1p52;
  const double offset = scaled - (shifted - 0x1p52);
  if (0.5 - std::fabs(offset) <= scaled * kFixedTieMargin) {
    return put_fixed_exact(out, magnitude, negative, width, decimals);
  }
  std::uint64_t units = std::bit_cast<std::uint64_t>(shifted) & kMantissaMask;

  char text[40];
  char* const end = text + sizeof text;
  char* begin = end;
  if (decimals > 0) {
    begin = low_digits_backward(end, units, decimals);
    *--begin = '.';
  }
  begin = digits_backward(begin, units);
  if (negative) {
    *--begin = '-';
  }
  return put_right(out, width, begin, static_cast<int>(end - begin));
}

char* put_exponent(char* out, double value) {
  if (put_exponent_quick(out, value)) {
    return out + kExponentWidth;
  }
  return put_exponent_exact(out, value);
}

char* put_exponents(char* out, std::span<const double> values) {
#if VINTA_FIELDS_AVX2
  if (values.size() >= kAvx2MinimumRow && has_avx2()) {
    return put_exponents_avx2(out, values.data(), values.size());
  }
#endif
  for (const double value : values) {
    out = put_exponent_quick(out, value) ? out + kExponentWidth : put_exponent_exact(out, value);
  }
  return out;
}

void append_int(std::string& s, std::int64_t value, int width) {
  if (width > 0) {
    const std::size_t old = s.size();
    s.resize(old + static_cast<std::size_t>(width));
    put_int(s.data() + old, value, width);
    return;
  }
  char text[kMaxMinimalWidth];
  s.append(text, put_int(text, value, 0));
}

void append_fixed(std::string& s, double value, int width, int decimals) {
  if (width > 0) {
    const std::size_t old = s.size();
    s.resize(old + static_cast<std::size_t>(width));
    put_fixed(s.data() + old, value, width, decimals);
    return;
  }
  char text[kMaxMinimalWidth];
  s.append(text, put_fixed(text, value, 0, decimals));
}

void append_exponent(std::string& s, double value) {
  const std::size_t old = s.size();
  s.resize(old + kExponentWidth);
  put_exponent(s.data() + old, value);
}

}  // namespace vinta::fields
