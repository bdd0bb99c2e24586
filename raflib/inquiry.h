// Read-only inspection of a RAFLIB file: its control record, its directory
// entries and bounded runs of an array's elements.
//
// This path never writes, whatever the file's version or lock state, and
// takes nothing from the file on trust. The file is opened for reading only;
// a file of format version 0 or below, which the library's open converts in
// place, is shown as that conversion would leave it, in memory only. Every
// number read from the file is checked against the file's size before it is
// used. It keeps no library-wide state: any number of inspections may be
// open, each on its own unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raflib/format.h"

namespace vinta::raf {

// What is wrong with an inspected file. Each has its own text (inquiry_text).
enum class Problem {
  None = 0,
  CannotOpen,          // value: the system's error number
  TooShort,            // the file ends inside the control record
  NotRaflib,
  Undecodable,         // value: 1-based position of the number field
  TooNew,              // value: the version
  BadMfpadr,           // value: MFPADR
  BadMfpmax,           // value: MFPMAX
  BadMfpcur,           // value: MFPCUR
  BadMfpnxt,           // value: MFPNXT
  ForeignComputer,     // value: the computer-type code
  DirectoryPastEnd,    // value: last record the directory needs
  NoSuchArray,         // value: the array number
  NotAllocated,        // array: the array number
  BadType,             // value: the data type
  BadCounts,           // value: current elements
  BadAddress,          // value: the file address
  DataPastEnd,         // value: last record the data need
  ReadFailed,          // value: the system's error number
  ReadLocked,
};

struct Failure {
  Problem problem = Problem::None;
  std::int64_t value = 0;
  std::int32_t array = 0;  // array number concerned, 0 when none
};

// One line naming what is wrong, with the array and the value concerned.
std::string inquiry_text(const Failure& failure);

struct Entry {
  std::int32_t number = 0;
  std::int32_t address = 0;    // first record, 0 when not allocated
  std::int32_t type = 0;
  std::int32_t allocated = 0;
  std::int32_t current = 0;
};

struct Inspection {
  std::int32_t unit = 0;
  std::int64_t file_bytes = 0;
  std::array<char, format::kKeyChars> chkey{};
  std::int32_t version = 0, revision = 0, computer_type = 0;
  std::int32_t read_lock = 0, write_lock = 0;
  std::int32_t mfpadr = 0, mfpmax = 0, mfpcur = 0, mfpnxt = 0, mfpsp1 = 0, mfpsp2 = 0, mfplen = 0;
  bool big_endian = false;
  bool swap = false;              // elements are byte-reversed on reading
  bool converted = false;         // version 0 or below: directory shown converted
  // One directory page in memory; page 0 when none.
  std::int32_t page = 0;
  std::array<std::int32_t, format::kPageWords> page_words{};
  std::vector<std::byte> scratch;  // the words of the last run of elements read
};

// Byte size of an element of data type 1 to 5.
std::int32_t element_bytes(std::int32_t type);
// Records reserved for an area of `allocated` elements of the type.
std::int64_t area_records(std::int32_t type, std::int32_t allocated);
// The text of a control-record field (1-based position, width characters).
std::string_view chkey_field(const Inspection& file, std::int32_t pos, std::int32_t width);
// True when the file's lock flags forbid reading its arrays (read lock set,
// write lock not set), as the library's typed reads refuse them.
bool read_locked(const Inspection& file);

// Opens `name` for reading only on `unit` and checks its control record.
void RAFINS(Inspection& file, std::int32_t unit, std::string_view name, Failure& failure);
// Closes the unit of the inspection.
void RAFINC(Inspection& file);
// The directory entry of array n (1 to MFPMAX), checked: an allocated entry
// must have a known type, 0 <= current <= allocated, an address past the
// control record and its current elements inside the file.
void RAFINE(Inspection& file, std::int32_t n, Entry& entry, Failure& failure);
// Elements first+1 .. first+out.size()/size of the array of `entry` (first
// counts from 0), in this computer's byte order, into out. The run must lie
// inside the array's allocated elements and inside the file; a read-locked
// file refuses it.
void RAFINR(Inspection& file, const Entry& entry, std::int64_t first, std::span<std::byte> out,
            Failure& failure);

// Element access to one array in bounded chunks: at most kCursorElements
// elements of it are in memory at a time, however long it is.
inline constexpr std::int64_t kCursorElements = 16384;
struct Cursor {
  Inspection* file = nullptr;
  Entry entry;
  std::int64_t count = 0;   // elements that may be asked for
  std::int64_t first = 0;   // index (from 0) of the first element held
  std::int64_t held = 0;
  std::vector<std::byte> chunk;
};
// A cursor over the first `count` elements of the array of `entry`.
Cursor make_cursor(Inspection& file, const Entry& entry, std::int64_t count);
// Makes elements i to i+n-1 (from 0, below cursor.count; n at most
// kCursorElements) all held at once.
bool cursor_fetch(Cursor& cursor, std::int64_t i, Failure& failure, std::int64_t n = 1);
// The bytes of element i; cursor_fetch(i) must have succeeded.
// An element that is not held is a programming error, never a property of
// the input, as for the work array's views.
inline const std::byte* cursor_at(const Cursor& cursor, std::int64_t i) {
  if (i < cursor.first || i >= cursor.first + cursor.held) std::abort();
  return cursor.chunk.data() + (i - cursor.first) * element_bytes(cursor.entry.type);
}
std::int32_t cursor_int(const Cursor& cursor, std::int64_t i);
float cursor_float(const Cursor& cursor, std::int64_t i);
double cursor_double(const Cursor& cursor, std::int64_t i);

}  // namespace vinta::raf
