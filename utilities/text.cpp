/*
 * Works on fixed-length, blank-padded text: finding the used length, filling and padding fields,
 * writing prompts, expanding message patterns and reading a leading number. The functions share
 * only constants. The used length comes from jumping back to a probe point with a blank tail, then
 * scanning down from there. Number reading marks out the number by hand, leaves the conversion to
 * std::from_chars and turns to decimal_order only when that reports a value out of range.
 */
#include "utilities/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "utilities/fields.h"
#include "platform/units.h"

namespace vinta {

namespace {
constexpr std::size_t kPromptWidth = 80;
// Probe points for the start of the backward scan: long fields (256-character
// file names, 80-character titles) are mostly blank at the end.
constexpr double kProbes[] = {0.1, 0.2, 0.3, 0.4, 0.7};

// first is a position counted from 1 and must not be 0, since first - 1 would wrap around.
bool blank_from(std::string_view text, std::size_t first) {
  return text.find_first_not_of(' ', first - 1) == std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The power of ten of the first significant digit of an unsigned decimal
// number (digits, an optional point, an optional exponent): 2 for 345.6, -3
// for 0.00123e0, -401 for 0. followed by 400 zeros and 1. Saturates far
// beyond the range of doubles.
std::int64_t decimal_order(std::string_view number) {
  // Capping at every digit keeps the accumulation far from overflowing 64 bits, however long the
  // exponent is.
  constexpr std::int64_t kFar = 1'000'000'000;
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t k = e + 1;
    const bool negative = k < number.size() && number[k] == '-';
    if (k < number.size() && (number[k] == '+' || number[k] == '-')) ++k;
    for (; k < number.size(); ++k) exponent = std::min(exponent * 10 + (number[k] - '0'), kFar);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return -kFar;  // zero
  // For 345.6, point 3 and first 0 give place 3, so order 2; for 0.00123, point 1 and first 4 give
  // -3, which already is the order as the point itself takes up one index.
  const auto place = static_cast<std::int64_t>(point) - static_cast<std::int64_t>(first);
  return exponent + (first < point ? place - 1 : place);
}
}  // namespace

std::int32_t USDLEN(std::string_view text) {
  const std::size_t length = text.size();
  if (length == 0) return 0;
  std::size_t start = length;
  for (double fraction : kProbes) {
    auto n = static_cast<std::size_t>(std::lround(static_cast<double>(length) * fraction));
    // Probes ascend, so the first hit leaves the shortest scan: with length 80 and text in
    // positions 1 to 5, the first probe gives n = 8. Short fields can round to 0, which n > 1
    // keeps out of blank_from.
    if (n > 1 && blank_from(text, n)) {
      start = n;
      break;
    }
  }
  for (std::size_t i = start; i >= 1; --i) {
    if (text[i - 1] != ' ') return static_cast<std::int32_t>(i);
  }
  return 0;
}

void PROMPT(int unit, std::string_view text) {
  char buffer[1 + kPromptWidth];
  const std::size_t n = std::min(text.size(), kPromptWidth);
  buffer[0] = ' ';
  std::copy_n(text.data(), n, buffer + 1);
  platform::write_prompt(unit, std::string_view(buffer, n + 1));
}

void utilities::fill_blanks(std::span<char> field) { std::fill(field.begin(), field.end(), ' '); }

void utilities::put_text(std::span<char> field, std::string_view text) {
  const std::size_t n = std::min(field.size(), text.size());
  std::copy_n(text.data(), n, field.data());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

std::string utilities::blank_padded(std::string_view text, std::size_t n) {
  std::string field(text.substr(0, std::min(text.size(), n)));
  field.resize(n, ' ');
  return field;
}

// A pattern must be well formed: each '{' closed by '}', holding n or a letter a to c and then
// decimal digits. {b12} puts ints[1] in width 12.
void utilities::append_filled(std::string& out, std::string_view pattern, std::string_view name,
                   const std::int64_t (&ints)[3]) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '{') {
      out += pattern[i++];
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    const std::string_view field = pattern.substr(i + 1, close - i - 1);
    if (field == "n") {
      out += name;
    } else {
      int width = 0;
      for (char c : field.substr(1)) width = width * 10 + (c - '0');
      fields::append_int(out, ints[field[0] - 'a'], width);
    }
    i = close + 1;
  }
}

double utilities::leading_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." alone gives
  // 0.
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // An exponent counts only with a digit in it; "2e+" ends after the 2.
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      end = j;
    }
  }
  std::string_view number = text.substr(start, end - start);
  bool negative = false;
  // std::from_chars rejects a leading '+' and decimal_order expects no sign, so the sign is taken
  // off here and applied at the return.
  if (number.front() == '+' || number.front() == '-') {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  // value is left unchanged in this case, and the error alone does not tell 1e400 from 1e-400.
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of doubles: the magnitude decides (huge or nothing).
    value = decimal_order(number) < 0 ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

}  // namespace vinta
