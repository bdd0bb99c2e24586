// What the files of the unit layer share: text output (text_units.cpp),
// record files (record_files.cpp), keyboard input (console_input.cpp) and
// connecting files (units.cpp). The units themselves are part of the
// runtime's platform state (platform/state.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signals.h"
#include "platform/units.h"
#include "platform/whole_files.h"

namespace vinta::platform::detail {

// Text files collect this much before they reach the system: a report of
// millions of lines then costs a few hundred writes.
inline constexpr std::size_t kFileBufferBytes = std::size_t{1} << 20;
inline constexpr std::size_t kConsoleBufferBytes = std::size_t{1} << 16;
inline constexpr int kUnitCount = 100;

// An output stream with its buffer and the first error met on it. The
// buffer's first `used` bytes wait for the system; its size, once output
// begins, is at least the capacity, so records are copied or made straight
// into it.
struct Stream {
  int fd = -1;
  std::unique_ptr<char[]> buffer;  // taken when output begins
  std::size_t capacity = 0;
  int error = 0;
  std::size_t used = 0;
  std::size_t buffer_bytes = 0;    // the buffer's length
};

struct Unit {
  Stream out;             // text units: the buffered output
  bool text = false;      // sequential: written as records of text
  bool direct = false;    // direct access by record number
  std::int64_t record_bytes = 0;
  dev_t device = 0;       // identity of the connected file
  ino_t inode = 0;
  std::int64_t reserved_end = 0;  // end of the space reserve_text_bytes took
  // A text file written whole before it takes its name: the new file it is
  // written into, and the name it is given at close.
  WholeFile whole;
  WholeFile* hand_over = nullptr;  // where close_unit puts it instead (OpenRequest)
  // A text file written in place, which no new file could be put beside:
  // its name, and what a signal cuts to no bytes (empty otherwise).
  std::string in_place;
  FileInProgress in_place_file;
  std::string path;               // direct files: the name they were opened by
  // Whether the unit's descriptor may be written: a direct file opened Old
  // is read only until its first write opens it again for writing
  // (open_for_writing); the descriptor it was read by then holds the lock
  // of the run (lock_fd) until the unit is closed.
  bool writable = true;
  int lock_fd = -1;
  // While a copy stands in for a direct file (platform/copy_replacement.h): the
  // file's own descriptor, the copy's name, the name the copy is to take,
  // and the copy's identity.
  struct Replacement {
    int file_fd = -1;
    bool file_writable = false;  // whether file_fd may be written
    WholeFile copy;
    dev_t device = 0;
    ino_t inode = 0;
  } replacement;
};

// The unit when a file is connected to it, else nullptr.
Unit* connected(int unit);

// Opens the unit's direct file for writing, as its first write needs: the
// file under the name it was opened by, which must still be the same file
// (ESTALE otherwise). Returns 0 or the error number (EBADF for a file the
// user may only read).
int open_for_writing(Unit& u);

// Writes all bytes, retrying after interruptions and partial writes.
// Returns 0 or an error number (kNoProgress when the system takes nothing).
int write_all(int fd, const char* data, std::size_t size);
// Hands the stream's buffered bytes to the system. The first failure is
// kept in the stream and the rest of its output dropped.
void flush_stream(Stream& s);
// Hands bytes of the stream to the system, unless a write on it has failed:
// after a failure the rest is dropped; the error is reported at close.
void write_out(Stream& s, const char* data, std::size_t size);
// A record on standard error, after the console's buffered output.
void write_stderr(std::string_view a, std::string_view b);

}  // namespace vinta::platform::detail
