// The numbers of RAFLIB's messages that the library raises; a status is the
// number with the sign of its class. Texts and classes are in the message
// catalogue.
#pragma once

#include <cstdint>

namespace vinta::raf {

inline constexpr std::int32_t kMsgNotRafFile = 1020;
inline constexpr std::int32_t kMsgNotOpened = 1022;
inline constexpr std::int32_t kMsgReadLocked = 1023;
inline constexpr std::int32_t kMsgTypeMismatch = 1025;
inline constexpr std::int32_t kMsgTooFewElements = 1026;
inline constexpr std::int32_t kMsgTooManyElements = 1027;
inline constexpr std::int32_t kMsgTooNewFile = 1029;
inline constexpr std::int32_t kMsgUnknownDataType = 1032;
inline constexpr std::int32_t kMsgCannotOpen = 1034;
inline constexpr std::int32_t kMsgCannotWrite = 1035;
inline constexpr std::int32_t kMsgCannotRead = 1036;
inline constexpr std::int32_t kMsgFileNumberInUse = 1037;
inline constexpr std::int32_t kMsgTooManyFiles = 1038;
inline constexpr std::int32_t kMsgReinitialised = 1039;
inline constexpr std::int32_t kMsgIllegalFileStatus = 1040;
inline constexpr std::int32_t kMsgIllegalFileNumber = 1041;
inline constexpr std::int32_t kMsgNoArraysAllowed = 1046;
inline constexpr std::int32_t kMsgAlreadyAllocated = 1047;
inline constexpr std::int32_t kMsgNotAllocated = 1048;
inline constexpr std::int32_t kMsgBadMfpadr = 1060;
inline constexpr std::int32_t kMsgBadMfpmax = 1061;
inline constexpr std::int32_t kMsgBadMfpcur = 1062;
inline constexpr std::int32_t kMsgBadMfpnxt = 1063;
inline constexpr std::int32_t kMsgDecodeError = 1064;
inline constexpr std::int32_t kMsgOutsideMfpRange = 1069;
inline constexpr std::int32_t kMsgCannotReadForeign = 1070;
inline constexpr std::int32_t kMsgCannotWriteForeign = 1071;

}  // namespace vinta::raf
