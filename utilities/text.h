// Fixed-length character fields: filled with blanks to their declared length.
// Only the blank (code 32) counts as a blank.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vinta {

// Position (from 1) of the last non-blank character; 0 for an empty or
// all-blank field.
std::int32_t USDLEN(std::string_view text);

// Writes one blank and the first min(length, 80) characters of text on the
// unit, leaving the line open for the answer.
void PROMPT(int unit, std::string_view text);

namespace utilities {

// Fills the field with blanks.
void fill_blanks(std::span<char> field);
// Copies text into the field, cut to its length or filled with blanks.
void put_text(std::span<char> field, std::string_view text);
// The first n characters of text, filled with blanks when it is shorter.
std::string blank_padded(std::string_view text, std::size_t n);
// Appends a message pattern to out with its placeholders filled in: {n}
// stands for name, {aW}, {bW}, {cW} for ints[0], ints[1], ints[2]
// right-aligned in W columns (asterisks when a value does not fit).
void append_filled(std::string& out, std::string_view pattern, std::string_view name,
                   const std::int64_t (&ints)[3]);
// The field without its trailing blanks.
inline std::string_view used_part(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(USDLEN(text)));
}
inline std::string_view as_view(std::span<const char> field) {
  return std::string_view(field.data(), field.size());
}

// The leading decimal number of a text: leading blanks skipped, then the
// longest prefix made of an optional sign, digits with an optional decimal
// point, and an optional exponent. Text that does not start with such a
// number (also "inf", "nan" and hexadecimal forms) gives 0; one beyond the
// range of doubles gives plus or minus infinity, or 0 when it is tiny.
double leading_number(std::string_view text);

}  // namespace utilities

}  // namespace vinta
