// The DMS name code: a name of up to 8 printable characters as two
// integers, NAM1 for characters 1 to 4 and NAM2 for 5 to 8, two decimal
// digits per character (character code minus 30), the first character in
// the highest digits. Positions after the end of the name contribute 0.
//
// The rule alone, without book-keeping or messages: DMS codes names with it,
// and so does the identifier registry of a structure array.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vinta::dms {

inline constexpr std::size_t kMaxNameLength = 8;

enum class NameCode { Coded, TooLong, IllegalCharacter };

// Codes the name into nam1 and nam2; with fold, the letters a to z count as
// A to Z. A name longer than 8 characters is refused before anything is
// coded; a character outside codes 33 to 126 stops the coding and leaves the
// pair partly built. An empty name is the pair 0, 0.
NameCode code_name(std::string_view name, bool fold, std::int32_t& nam1, std::int32_t& nam2);

// The name a pair codes, the inverse of code_name; false (name empty) when
// the pair is 0, 0 or codes no name: a value outside 0 to 99,999,999, a
// character outside codes 33 to 126, or a character after the end.
bool decode_name(std::int32_t nam1, std::int32_t nam2, std::string& name);

}  // namespace vinta::dms
