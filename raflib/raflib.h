// The random-access file library: the entries the rest of the program uses.
//
// Every entry ends with an integer status: 0 for success, +n after an INFO or
// WARNING message n, -n after an ERROR or FATAL ERROR message n. Messages go
// to the unit given to RAFINI.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/units.h"
#include "platform/words.h"

namespace vinta {

// Initialises the library; `unit` receives WARNING and ERROR messages.
// Open files stay open.
void RAFINI(std::int32_t unit);

// Opens the existing RAFLIB file `name` on unit `file`. On return `name`
// holds the name actually used (blank name: rafNNN.raf; leading blanks
// removed), blank-padded or cut to its length.
void RAFOLD(std::int32_t file, std::span<char> name, std::int32_t& status);

// Opens `name` on unit `file` and makes it an empty RAFLIB file with room for
// `max` arrays. filestat: first character N/n (must not exist), U/u (created
// if missing), O/o (must exist).
void RAFNEW(std::int32_t file, std::span<char> name, std::string_view filestat, std::int32_t max,
            std::int32_t& status);

// Writes the modified directory pages and the control record of `file`.
void RAFUPD(std::int32_t file, std::int32_t& status);

// Closes `file`; a file that is not open is no failure.
void RAFCLS(std::int32_t file, std::int32_t& status);

// Typed reads of array n of `file` into area (word 1 of the view receives the
// first value). RAFGIN: count integers; RAFGRE: count single-precision
// values; RAFGDP: count doubles (2 x count words); RAFGRD: count
// single-precision values of the file widened to doubles (2 x count words).
void RAFGIN(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status);
void RAFGRE(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status);
void RAFGDP(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status);
void RAFGRD(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status);

// A part of such a read: elements first to first + count - 1 (counted from
// 0) of array n, which the whole read would read as `total` elements of
// `type` (1 integers, 2 single, 3 double precision; `widen`: single
// precision widened to doubles, 2 x count words), read into area and
// converted as the whole read converts them. A part starts on a record of
// the file. The checks and the failures are those of the whole read, with
// the same status and messages (of RAFGIN, RAFGRE, RAFGDP or RAFGRD, with
// the array's address and length), so a read made in parts fails as the
// whole one would; the part that ends the array counts the read in the
// file's usage.
void read_array_part(Words area, std::int32_t total, std::int64_t first, std::int64_t count, std::int32_t n,
                     std::int32_t file, std::int32_t type, bool widen, std::int32_t& status);
// A part read split between two threads: found on the library's thread,
// read straight into any memory on another (platform::read_record_run),
// and ended on the library's thread again. Only for parts whose values are
// used as the file holds them (parts_read_as_stored).
struct ArrayPart {
  platform::RecordRun run;  // the part's bytes in the file
  std::int64_t bytes = 0;
  std::int32_t type = 0;
  bool widen = false;
  bool last = false;        // the part that ends the array
};
// Whether read_array_part uses the values as the file holds them: no
// widening, and data of this computer's byte order.
bool parts_read_as_stored(bool widen);
// read_array_part's checks for a part to be read into `area_words` words,
// and where it lies, without reading: a failure has the status and
// messages read_array_part gives for it.
void find_array_part(std::int64_t area_words, std::int32_t total, std::int64_t first, std::int64_t count,
                     std::int32_t n, std::int32_t file, std::int32_t type, bool widen, ArrayPart& part,
                     std::int32_t& status);
// After the part's read returned `error` (0, or read_record_run's error):
// the status and messages read_array_part gives for that outcome, and the
// read counted in the file's usage with its last part.
void end_array_part(const ArrayPart& part, int error, std::int32_t& status);

// The checks of such a read made before any part is read: those of the
// whole read, and that the file holds the array to its end, each failing
// with the whole read's status and messages.
void check_array_read(std::int32_t total, std::int32_t n, std::int32_t file, std::int32_t type, bool widen,
                      std::int32_t& status);

}  // namespace vinta
