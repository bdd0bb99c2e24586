#include "utilities/text.h"

#include <algorithm>
#include <cmath>

#include "utilities/fields.h"
#include "platform/units.h"

namespace vinta {

namespace {
constexpr std::size_t kPromptWidth = 80;
// Probe points for the start of the backward scan: long fields (256-character
// file names, 80-character titles) are mostly blank at the end.
constexpr double kProbes[] = {0.1, 0.2, 0.3, 0.4, 0.7};

bool blank_from(std::string_view text, std::size_t first) {
  return text.find_first_not_of(' ', first - 1) == std::string_view::npos;
}
}  // namespace

std::int32_t USDLEN(std::string_view text) {
  const std::size_t length = text.size();
  if (length == 0) return 0;
  std::size_t start = length;
  for (double fraction : kProbes) {
    auto n = static_cast<std::size_t>(std::lround(static_cast<double>(length) * fraction));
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

void fill_blanks(std::span<char> field) { std::fill(field.begin(), field.end(), ' '); }

void put_text(std::span<char> field, std::string_view text) {
  const std::size_t n = std::min(field.size(), text.size());
  std::copy_n(text.data(), n, field.data());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

std::string blank_padded(std::string_view text, std::size_t n) {
  std::string field(text.substr(0, std::min(text.size(), n)));
  field.resize(n, ' ');
  return field;
}

void append_filled(std::string& out, std::string_view pattern, std::string_view name,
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

}  // namespace vinta
