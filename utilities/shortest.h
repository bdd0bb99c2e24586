// The shortest text of a double or a float that reads back as the same value.
//
// put_shortest writes exactly the characters std::to_chars(first, last,
// value) writes (the overload without a format): the fewest significant
// digits that lie inside the value's rounding interval, the one nearest the
// exact binary value when several are that short, in fixed or exponent
// notation, whichever has fewer characters (fixed on a tie). Exponents have
// a sign and at least two digits (1e-05, 1.2345e+20); integers written in
// fixed notation are written exactly (1152921504606846976). Zeros are "0" and
// "-0", the infinities "inf" and "-inf", NaN "nan" or "-nan" by its sign bit.
#pragma once

#include <string>

namespace vinta::utilities {

// Longest text put_shortest writes: "-2.2250738585072014e-308".
inline constexpr int kMaxShortestLength = 24;

// Writes the text at out and returns the position after it. out needs room
// for kMaxShortestLength characters: the digits are written in whole blocks,
// so the bytes after the text, within that room, may be overwritten.
char* put_shortest(char* out, double value);
char* put_shortest(char* out, float value);

}  // namespace vinta::utilities
