// Decoding what a RAFLIB file holds: the numbers of its control record and
// the entries of its directory pages (layout in raflib/format.h).
//
// Pure functions of the bytes they are given, shared by the file library's
// open (which then keeps the values in its file table) and the read-only
// inspection, so that the two never read the format differently.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "raflib/format.h"

namespace vinta::raf {

// Decodes a number field: blanks are ignored, an optional sign may come
// before the first digit, all blanks read as 0. False when the field holds
// anything else, or a value outside the 32-bit range.
bool decode_number(std::string_view field, std::int32_t& value);

// Which of the directory numbers of a control record breaks the rules
// (MFPADR > 1, MFPMAX > 0, 0 <= MFPCUR <= MFPMAX, MFPNXT > MFPADR), the first
// one in that order: its message number (1060 to 1063) and value. Message
// 0 when all hold.
struct DirectoryNumbersCheck {
  std::int32_t message = 0;
  std::int32_t value = 0;
};
DirectoryNumbersCheck check_directory_numbers(std::int32_t mfpadr, std::int32_t mfpmax, std::int32_t mfpcur,
                                              std::int32_t mfpnxt);

// The number fields of a control record.
struct ControlNumbers {
  std::int32_t version = 0, revision = 0, computer_type = 0;
  std::int32_t read_lock = 0, write_lock = 0;
  std::int32_t mfpadr = 0, mfpmax = 0, mfpcur = 0, mfpnxt = 0, mfpsp1 = 0, mfpsp2 = 0, mfplen = 0;
};

// What keeps a control record from being accepted. The checks run in this
// order, and the first that fails is the one reported:
//   NotRaflib             the record does not begin with "RAFLIB  "
//   UndecodableVersion    the version or the revision cannot be decoded
//   TooNew                format version above this library's (value: it)
//   UndecodableLocks      a lock flag cannot be decoded
//   UndecodableDirectory  a directory number cannot be decoded
//   DirectoryNumbers      check_directory_numbers fails (message, value)
//   UndecodableComputer   the computer-type code cannot be decoded; checked
//                         last, once the record's directory is known sound
// For the Undecodable ones the value is the field's 1-based position. The
// order is that of the enumerators: every field of a stage before the
// defect's has been decoded.
enum class ControlDefect {
  NotRaflib,
  UndecodableVersion,
  TooNew,
  UndecodableLocks,
  UndecodableDirectory,
  DirectoryNumbers,
  UndecodableComputer,
  None,
};
struct ControlDecoding {
  ControlDefect defect = ControlDefect::None;
  std::int32_t value = 0;
  std::int32_t message = 0;  // DirectoryNumbers: 1060 to 1063
};
// Decodes every number field of the record into `numbers` (a field that
// cannot be decoded is left 0) and checks them.
ControlDecoding decode_control_record(std::span<const char, format::kKeyChars> chkey, ControlNumbers& numbers);

// The four words of a directory entry.
struct DirectoryEntry {
  std::int32_t address = 0;    // first record of the data area, 0 when not allocated
  std::int32_t type = 0;
  std::int32_t allocated = 0;
  std::int32_t current = 0;
};

// Where the entry of array n (from 1) lies: directory page (from 1) and
// place in it (1 to 64).
struct EntryPlace {
  std::int32_t page = 0;
  std::int32_t place = 0;
};
EntryPlace entry_place(std::int32_t n);

// The entry at `place` (1 to 64) of a page's words, already in this
// computer's number format.
DirectoryEntry entry_in_page(std::span<const std::int32_t, format::kPageWords> page, std::int32_t place);

// A file of format version 0 or below kept the last entry of each of the
// directory pages 1 to version0_moved_pages(MFPMAX) at the end of the page
// after it; converting the file moves each back where it belongs.
std::int32_t version0_moved_pages(std::int32_t mfpmax);
// The array number whose place on a version-0 file holds the entry of array
// n: n itself, or n + 64 for the last entry of a moved page.
std::int32_t version0_place(std::int32_t n, std::int32_t mfpmax);

// A stamp of the control record, "yyyymmdd  hhmmss", as an ISO 8601 date
// and time ("2002-11-07T12:00:00"); empty for a stamp never set or not a
// date.
std::string iso_stamp(std::string_view stamp);

}  // namespace vinta::raf
