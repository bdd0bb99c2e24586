// The block transfer: the one routine that moves words between memory and
// the records of a RAFLIB file, and the report of its failures.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// Status codes of FFILE, returned without a message (RFIOER prints them).
inline constexpr std::int32_t kFfileBadFile = -991;
inline constexpr std::int32_t kFfileBadOperation = -992;
inline constexpr std::int32_t kFfileBadRecord = -993;
// The caller's word view is shorter than the word count: a caller bug,
// refused rather than moved outside the view (message 1044).
inline constexpr std::int32_t kFfileShortArea = -994;
inline constexpr std::int32_t kFfileBadCount = -995;

// Moves n words between `words` (word 1 first) and consecutive records of
// the file on unit `file` from record `rec` (op 1 write, op 2 read), or only
// advances rec (op 0). On return rec is the record after the last one
// covered, also after a failure (past the failing record). A failure of the
// file system gives minus its error number.
void FFILE(std::int32_t file, std::int32_t op, std::int64_t& rec, Words words, std::int64_t n,
           std::int32_t& status);

// FFILE's status for a transfer the platform failed with `error` (an error
// number, or one of the platform's own codes).
inline std::int32_t ffile_status(int error) { return error < 0 ? error : -error; }

// Turns a failed FFILE status into message 1041..1045, 1035 (write) or 1036
// (read) for `routine`; the status returns as minus the message number.
void RFIOER(std::int32_t& status, std::string_view routine, std::int32_t op);

}  // namespace vinta
