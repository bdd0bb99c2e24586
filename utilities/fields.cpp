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

#include "utilities/fields_internal.h"
#include "utilities/pow10_table.h"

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
  const std::uint64_t text = eight_columns(value);
  std::memcpy(out, &text, 8);
  return out + kQuickIntColumns;
}

}  // namespace

namespace detail {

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

}  // namespace detail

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
