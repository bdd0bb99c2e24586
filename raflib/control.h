// The control record: moving it between file and core copy, accepting the
// control record of an existing file, building a new file, and converting
// files of an old format version.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "raflib/control_record.h"

namespace vinta {

namespace raf {
// Status shown as the "error flag" of message 1064 when a number field of
// the control record holds anything but blanks, a sign and digits.
inline constexpr std::int32_t kDecodeStatus = 6001;
}  // namespace raf

// Reads records 1 and 2 of the current file into its core copy.
void RFGKEY(std::int32_t& status);
// Stamps and writes the core copy of the current file to records 1 and 2.
void RFPKEY(std::int32_t& status);
// Accepts the control record of the file just opened on unit `file`.
void RFIOLD(std::int32_t file, std::int32_t& status);
// Makes the file just opened on unit `file` an empty RAFLIB file for `max`
// arrays.
void RFINEW(std::int32_t file, std::int32_t max, std::int32_t& status);
// Converts the current file of format version 0 or below to version 2.
void RFCVER(std::int32_t version, std::int32_t revision, std::int32_t& status);

}  // namespace vinta
