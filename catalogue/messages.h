// The catalogue's failure messages: one table from a message to its lines,
// and the writers that print them.
//
// Buffered messages belong to the routines that compose their failure in a
// 256-character buffer, blank at entry, and hand it to ARMESS when their
// status is negative at exit. Direct messages are written on the unit at
// once, one record a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vinta {

namespace catalogue {

enum class Message {
  kNone,
  // Buffered.
  kBookFailed,
  kBookNoNames,
  kBookNewType,
  kBookNewLength,
  kBookNoSpace,
  kRecallFailed,
  kRecallUnknownInstruction,
  kRecallNotRead,
  kNoFileName,
  kOpenFailed,
  kFileTableFull,
  kInidmsFailed,
  kArinitFailed,
  kArini1Failed,
  kGtarafFailed,
  // Direct.
  kInfoType,
  kInfoCategory,
  kInfoNoRecord,
  kUpdaType,
  kUpdaCategory,
  kUpdaNoRecord,
  kZeroFailed,
  kNumbFailed,
  kKeysFailed,
  kFreeFailed,
  kFreeIllegalOption,
  kFreeIllegalNumber,
  kPoinFailed,
  kPoinNotAllocated,
  kPoinReleased,
  kGtipFailed,
  kGtipNotAllocated,
  kGtipReleased,
  kTooFewNumbers,
  kParameterNotFound,
  kIllegalIdentifier,
  kHeadFailed,
  kIllegalLength,
};

inline constexpr std::size_t kMessageLength = 256;
using MessageBuffer = std::array<char, kMessageLength>;

// Composes a buffered message: the buffer is blanked, then holds the lines
// of the message (a line feed between two lines) with text in the place of
// the name; what does not fit is dropped. kNone leaves it blank.
void set_message(MessageBuffer& buffer, Message message, std::string_view text = {});

// How a buffered routine's status takes a failure.
enum class OnFailure { kSetMinusOne, kLowerByOne };

// The end of a buffered routine: a failure (any message but kNone) sets or
// lowers ierr by the rule; then, when ierr is negative, the buffer goes to
// ARMESS on iout (a blank buffer, one empty record, when the routine itself
// did not fail).
void end_buffered(std::int32_t iout, std::int32_t& ierr, OnFailure rule, Message message,
                  std::string_view text = {});

// Writes the lines of a direct message on the unit, text in the place of
// the name and a, b in the places of the integers.
void write_message(std::int32_t unit, Message message, std::string_view text = {}, std::int64_t a = 0,
                   std::int64_t b = 0);

// The unit of the routines that write only above the keyboard's number;
// 0, which writes nothing, for the others.
std::int32_t unit_above_keyboard(std::int32_t iout);

}  // namespace catalogue

// One record on IOUT: the buffer without its trailing blanks (an embedded
// line feed shows as a line break); a blank buffer gives an empty record.
void ARMESS(std::int32_t iout, const catalogue::MessageBuffer& buffer);

}  // namespace vinta
