// Data of other computer types: the conversion decision, byte reversal, the
// write check and the widening of single-precision values.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

namespace raf {
// One pair for the whole library; both 0 until an existing file is opened.
struct ConversionState {
  std::int32_t file_type = 0;  // S: computer type of the existing file opened last
  std::int32_t own_type = 0;   // T: own computer type
};
// The pair of the runtime bound to this thread.
ConversionState& conversion();

// The byte-order family of a computer type, as the conversion decision
// uses it: None for a type whose files cannot be read here.
enum class ByteOrder { None, Little, Big };
ByteOrder byte_order(std::int32_t computer_type);

// True when data of the file opened last is used as it is: the same
// computer type, or one of this computer's byte order. The first decision
// of RFCNVD, which then changes nothing and cannot fail.
bool converts_nothing();

// True when the library may write files: no file of another computer type
// has been opened. The decision of RFCHKW, without its message.
bool may_write();
}  // namespace raf

// Applies the decision to `count` elements of conversion name `name` ("IN",
// "RE", "DP", "CO"; any other name converts nothing) in data, in place.
void RFCNVD(std::string_view name, Words data, std::int32_t count, std::int32_t& status);
// Reverses the bytes of each of `count` elements of `size` bytes.
void RFSWAB(Words data, std::int32_t count, std::int32_t size, std::int32_t& status);
// Refuses (-1071) a write to a file of another computer type.
void RFCHKW(std::int32_t& status);
// Widens count single-precision values in words 1..count to doubles in words
// 1..2 x count, in place, from the last value down.
void RFRTOD(std::int32_t count, Words buffer);

}  // namespace vinta
