// Numbered units: the program's channels to the console, the keyboard and files.
//
// Unit 5 reads lines from standard input and unit 6 writes to standard output.
// Other units are connected to files by open_unit. Text is written as whole
// records, each ending in CR LF; a prompt is a record left open, and the next
// output on that unit continues its line. A record written to a unit that has
// no file goes to standard error, so no stray file is ever made for it; a
// unit of 0 or less writes nothing.
//
// Text output is buffered. A failed write or close of a text file is never
// lost: the unit remembers the first error and close_unit reports it.
// Interrupted and partial transfers are carried on to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vinta::platform {

struct Env;

inline constexpr int kKeyboard = 5;
inline constexpr int kConsole = 6;

// Status reported when a direct-access read runs past the end of the file.
inline constexpr int kReadPastEnd = 5001;
// Status reported for a record transfer on a unit that has no direct file.
inline constexpr int kNotConnected = 5002;
// Status reported for a write the system accepted without taking a byte
// (a device that makes no progress), instead of trying again for ever.
inline constexpr int kNoProgress = 5003;
// Status of read_line when the keyboard has no line left.
inline constexpr int kInputEnded = 5004;
// Status of a file name that leads through a symbolic link that another
// user made in a folder all may write, which the system would not follow.
inline constexpr int kForeignLink = 5005;
// Status of a file written whole whose name leads elsewhere, or to another
// file, by the time it is complete: it does not take the name.
inline constexpr int kNameMoved = 5006;

// ReadOnly: an existing file opened for reading only, never for writing.
enum class OpenStatus { Old, New, Unknown, Scratch, ReadOnly };

struct WholeFile;  // platform/whole_files.h

struct OpenRequest {
  std::string_view name;              // ignored for Scratch
  OpenStatus status = OpenStatus::Unknown;
  bool direct = false;                // direct access by record number
  std::int32_t record_bytes = 0;      // direct access only
  // For a text file written whole: where close_unit hands over the new
  // file, complete but without its name, instead of naming it (the caller
  // then names it with publish_whole_file, or drops it), so that several
  // files can take their names together. nullptr: close_unit names it.
  WholeFile* hand_over = nullptr;
};

// Connects a file to the unit; a unit that is already connected is closed
// first. Text files are written from the start, so an existing file's
// content is replaced. A text file opened Old or Unknown whose name is a
// regular file or nothing yet is written whole or not at all
// (platform/whole_files.h): into a new file beside the name, which
// close_unit renames over the name once all of it is written, when the name
// still leads where it did (kNameMoved otherwise). A symbolic link is
// followed as the system would follow it (kForeignLink otherwise), and its
// target replaced; a replaced file's permissions are kept. On any failure,
// and when the run is ended by a signal (platform/signals.h), the new file
// is removed and the name keeps what it had. Where no new file can be put
// beside a file the user may write, that file is written in place
// (is_written_in_place), and cut to nothing when its writing fails or a
// signal ends the run. A regular file that standard input, output or error
// is connected to is refused with EBUSY. A direct file is locked (an
// exclusive flock) until it is closed; the open waits for another run's
// lock, and opens the name again when it leads to another file after the
// wait. A direct file with status Old is opened for reading only, and again
// for reading and writing at its first write (which fails with EBADF when
// the system refuses writing). A file that is already connected to another
// unit is refused with EBUSY, and so is any file whose identity cannot be
// taken (the system's error number); a text file is emptied only after that
// check. A direct file must be a regular file (ESPIPE otherwise, EISDIR for
// a folder); text may also go to a device or to a FIFO that has a reader
// (ENXIO without one). No open waits but for that lock. Returns 0 or the
// system's error number (an empty name is ENOENT).
int open_unit(int unit, const OpenRequest& request);

// Flushes and disconnects the unit; a text file written whole takes its
// name now, unless a write or the close failed. Returns 0, or the first
// error number met by a write on it, by the close itself or by the rename.
// Closing a unit without a file returns 0.
int close_unit(int unit);

// Disconnects the unit without keeping what was written: its buffered
// output is dropped and a text file written whole is removed, so the name
// keeps what it had. Returns 0 or the error number of the close.
int discard_unit(int unit);

// What tells a file's content has changed: its size, and the times of its
// last modification and last status change, to the nanosecond.
struct FileStamp {
  std::int64_t bytes = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file connected to the unit. Returns 0 or the system's
// error number (EBADF for a unit without a file).
int file_stamp(int unit, FileStamp& stamp);

// Whether the name is a regular file that standard input, output or error
// is connected to.
bool is_standard_file(std::string_view name);

// Whether the name is that of a regular file (or a link to one); the file
// is not opened.
bool is_existing_file(std::string_view name);

bool is_connected(int unit);   // a file is open on the unit
// Whether the unit's text file is written in place, no new file being
// allowed beside it: a run that fails or is stopped leaves it empty.
bool is_written_in_place(int unit);
bool is_text_unit(int unit);   // the console, or a unit with a text file open

// Size in bytes of the file connected to the unit; -1 when there is none.
std::int64_t file_bytes(int unit);

// The characters that end every text record.
inline constexpr std::string_view kRecordEnd = "\r\n";

// Text records.
void write_record(int unit, std::string_view text);
// A run of whole records made by the caller, each already ending in
// kRecordEnd, written as write_record would write them one by one. On a text
// file a long run goes to the system straight from the caller's bytes, after
// the records buffered before it.
void write_run(int unit, std::string_view records);
// Takes disk space for the next `bytes` bytes of a text file before they
// are written, so that the writes find their blocks ready; the size the file
// shows does not change, and space left unwritten is given back at close.
// A hint: returns 0 or the system's error number, and output is the same
// either way. Units without a text file take nothing.
int reserve_text_bytes(int unit, std::int64_t bytes);
// A place in a text file written whole: until the new file takes its name
// nobody else sees it, so what was written after the place can be taken
// back. The place counts the bytes written to the unit, and keeps the
// unit's first write error as it stood there.
struct TextMark {
  std::int64_t bytes = -1;  // -1: no place taken
  int error = 0;
};
// Whether the unit is a text file written whole (not in place, a device or
// a FIFO), whose output can be cut back.
bool can_cut_back(int unit);
// The unit's place now. Returns 0 or the system's error number (EBADF for a
// unit that cannot be cut back).
int mark_text_unit(int unit, TextMark& mark);
// Drops everything written to the unit after the mark, buffered or in the
// file already, and any write error met after it: the unit is as it was at
// the mark. Returns 0 or the system's error number, which the unit then
// keeps as its error.
int cut_back_text_unit(int unit, const TextMark& mark);
// The first error met by a write on the unit, kept until close_unit reports
// it; 0 when there was none or the unit has no text file.
int unit_error(int unit);
// A record ending in a line feed alone, for output read by other programs.
void write_line(int unit, std::string_view text);
// Bytes written exactly as given into the unit's buffered stream (binary
// output, or a line made piece by piece).
void write_raw(int unit, std::string_view bytes);
// Bytes on standard output as write_raw(kConsole, bytes) writes them, but
// straight from the caller's bytes, after those buffered before them: for
// runs long enough that a copy would cost more than the one more write.
// Returns 0 or the first error met on standard output.
int write_console_run(std::string_view bytes);
// A record of exactly `length` characters made in place: begin_record hands
// out room for them, which the caller fills completely, and end_record
// writes them as write_record would (on a text file, into the unit's buffer
// with no copy). No other output may come between the two calls. A record
// too long for the unit's buffer is made aside; when the memory for that
// cannot be had, begin_record returns nullptr, end_record writes nothing,
// and the unit keeps ENOMEM as its error, reported at close.
char* begin_record(int unit, std::size_t length);
void end_record(int unit);
void write_prompt(int unit, std::string_view text);
// A record on standard error.
void write_error_record(std::string_view text);
// A line on standard error ending in a line feed alone.
void write_error_line(std::string_view text);
// Start-up texts on standard output, written exactly as given (no CR LF).
void write_stdout_raw(std::string_view text);

// Reads one line from unit 5 into `line`, without its line end (LF or CR
// LF), and returns 0. When no line is left, it writes " *** End of input
// while reading <what>" on standard error (or, when standard input cannot
// be read, " *** Reading standard input failed (system error N)"), empties
// `line` and returns kInputEnded: the run cannot go on.
int read_line(int unit, std::string_view what, std::string& line);

// Direct access: records of the unit's record length, numbered from 1.
// The run of records starting at `record` is moved with one positioned system
// call where possible. The last record of a write is completed with zero
// bytes. On failure, `done` tells how many whole records were moved before
// the failing one. Returns 0 or an error number (kReadPastEnd for a read
// beyond the end of the file).
int read_records(int unit, std::int64_t record, std::span<std::byte> data, std::int64_t& done);

// A run of records found on the thread that owns the units, to be read on
// another: where the unit's file holds the records from `record` on, and
// the Env whose calls read them (so that a test's faults strike them too).
struct RecordRun {
  Env* env = nullptr;
  int fd = -1;
  std::int64_t offset = 0;        // bytes from the start of the file
  std::int64_t record_bytes = 1;
};
// Finds the run of the unit's records from `record` on: 0, or the error
// read_records would return for it without reading (kNotConnected, EINVAL).
int find_record_run(int unit, std::int64_t record, RecordRun& run);
// Reads data.size() bytes from the run's start on the calling thread,
// bound to no runtime or to any, through the run's Env: the same calls,
// error and `done` as read_records for the unit and record it was found for.
int read_record_run(const RecordRun& run, std::span<std::byte> data, std::int64_t& done);
int write_records(int unit, std::int64_t record, std::span<const std::byte> data, std::int64_t& done);

// Flushes every unit. Returns 0 or the first error met on standard output.
int flush_all();
// The end of a run: flushes every unit and closes every file.
void close_all_units();

}  // namespace vinta::platform
