// Fixed-width number fields, right-aligned and filled with blanks on the left.
//
// Every layer formats its numbers here. The put_ functions write exactly
// `width` characters at `out` and return the position after them; a width of
// 0 means "as many characters as the value needs" (no blanks, never
// asterisks). A value that does not fit its width is written as `width`
// asterisks.
//
// Rounding is the exact rounding of the binary value to the digits shown, an
// exact tie going to the even digit. Negative zero is zero and has no minus
// sign; a negative value that rounds to zero keeps its minus sign. NaN and
// the infinities are right-aligned as "NaN", "Infinity" and "-Infinity" (or
// asterisks when the field is narrower than that).
#pragma once

#include <cstdint>
#include <string>

namespace vinta::fields {

inline constexpr int kExponentWidth = 12;
// Longest field a put_ function writes for width 0.
inline constexpr int kMaxMinimalWidth = 340;

// Iw: an integer.
char* put_int(char* out, std::int64_t value, int width);

// Fw.d: fixed point with `decimals` digits after the point (0 to 17), a 0
// before the point for magnitudes below 1, and a minus sign for negative
// values.
char* put_fixed(char* out, double value, int width, int decimals);

// The 12-column exponent field: five significant digits as d.dddd, then E, the
// sign and two digits of the exponent (1.2345E-03); an exponent beyond +-99
// is written as its sign and three digits without the E (1.2345-100). Zero
// is 0.0000E+00.
char* put_exponent(char* out, double value);

// The same, appended to a string.
void append_int(std::string& s, std::int64_t value, int width);
void append_fixed(std::string& s, double value, int width, int decimals);
void append_exponent(std::string& s, double value);

}  // namespace vinta::fields
