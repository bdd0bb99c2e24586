// RAFLIB's numbered messages (1000 to 1079), the message writer and its
// date-and-time stamp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vinta {

inline constexpr std::int32_t IUNDEF = -12345;       // no integer value
inline constexpr std::string_view CDUMMY = "*DUMMY*";  // no text value

namespace raf {
// Sets the class words, markers and output units: INFO gets no unit, the
// other classes get `unit`. Called by RAFINI.
void init_messages(std::int32_t unit);
// The output unit of a severity class 1 to 4 (0: none).
std::int32_t class_unit(std::int32_t klass);
}  // namespace raf

// Prints the block of message |status| for `routine` and returns the status
// with the sign of its class (negative for ERROR and FATAL ERROR).
void RFMESS(std::int32_t& status, std::string_view routine, std::int32_t ivalue, std::string_view cvalue);

// Catalogue look-up: the 70-character text (cut or blank-padded to the
// field), the class and the context kind of message `number`.
void RFMTXT(std::int32_t number, std::span<char> text, std::int32_t& klass, std::int32_t& kind);

// Replaces the first "<I>", then the first "<A>", of the 70-character text.
void RFMSUB(std::span<char> text, std::int32_t ivalue, std::string_view cvalue);

// The local date and time: form 2 "yy-mm-dd hh:mm:ss", form 1
// "yyyymmdd  hhmmss"; any other form a blank field.
void RFDATE(std::span<char> field, std::int32_t form);

// The error-return trace: an empty line and " *** Error return from <routine>"
// on the ERROR unit.
void RFTRAC(std::string_view routine);

}  // namespace vinta
