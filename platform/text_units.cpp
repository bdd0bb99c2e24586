// Text output: buffered CR LF records on the console and on text files,
// and records on standard error for units without a file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/interruptions.h"
#include "platform/space.h"
#include "platform/state.h"
#include "platform/env.h"
#include "platform/unit_table.h"
#include "platform/units.h"

namespace vinta::platform {

namespace detail {

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = again_if_interrupted([&] { return system_calls().write(fd, data, size); });
    if (n < 0) return errno;
    if (n == 0) return kNoProgress;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void write_out(Stream& s, const char* data, std::size_t size) {
  if (s.error == 0) s.error = write_all(s.fd, data, size);
}

void flush_stream(Stream& s) {
  if (s.used == 0) return;
  write_out(s, s.buffer.get(), s.used);
  s.used = 0;
}

void write_stderr(std::string_view a, std::string_view b) {
  // Keep the console ahead of the error stream, so that a terminal shows
  // both in the order they were written.
  State& st = state();
  flush_stream(st.console);
  // A line of a message goes in one write, made on the stack: a message
  // needs no memory that could be short.
  std::array<char, 512> line;
  if (a.size() + b.size() > line.size()) {
    write_all(st.error_fd, a.data(), a.size());
    write_all(st.error_fd, b.data(), b.size());
    return;
  }
  std::copy(a.begin(), a.end(), line.begin());
  std::copy(b.begin(), b.end(), line.begin() + static_cast<std::ptrdiff_t>(a.size()));
  write_all(st.error_fd, line.data(), a.size() + b.size());
}

}  // namespace detail

namespace {

using detail::flush_stream;
using detail::Stream;

// Makes the buffer at least `size` bytes long; false, with the buffer as it
// was, when the memory cannot be had.
bool grow(std::vector<char>& buffer, std::size_t size) {
  if (buffer.size() >= size) return true;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The same for a stream's buffer, which keeps the bytes it holds and is
// never cleared: only the pages the output reaches become resident.
bool grow_buffer(Stream& s, std::size_t size) {
  if (s.buffer_bytes >= size) return true;
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[size]);
  if (bigger == nullptr) return false;
  if (s.used > 0) std::memcpy(bigger.get(), s.buffer.get(), s.used);
  s.buffer = std::move(bigger);
  s.buffer_bytes = size;
  return true;
}

// A buffer that cannot be had at its size is tried at halves of it down to
// this; below it the stream writes straight through. Either way the output
// is the same, and nothing is said.
constexpr std::size_t kSmallestBuffer = std::size_t{4} << 10;

// Takes the stream's buffer when its output begins: at the capacity, or at
// the largest smaller one that memory allows, which becomes the capacity
// (0 when none can be had).
void take_buffer(Stream& s) {
  while (s.buffer_bytes < s.capacity && !grow_buffer(s, s.capacity)) {
    s.capacity = s.capacity / 2 >= kSmallestBuffer ? s.capacity / 2 : 0;
  }
}

// Room for `size` more bytes at the end of the buffer, at most the
// capacity; the buffered bytes go to the system first when they would not
// leave enough.
char* make_room(Stream& s, std::size_t size) {
  if (s.used + size > s.capacity) flush_stream(s);
  return s.buffer.get() + s.used;
}

void append(Stream& s, std::string_view a, std::string_view b) {
  take_buffer(s);
  if (a.size() + b.size() > s.capacity) {
    // A record larger than the buffer goes out on its own, straight from
    // the caller's bytes.
    flush_stream(s);
    detail::write_out(s, a.data(), a.size());
    detail::write_out(s, b.data(), b.size());
    return;
  }
  char* to = make_room(s, a.size() + b.size());
  if (!a.empty()) std::memcpy(to, a.data(), a.size());
  if (!b.empty()) std::memcpy(to + a.size(), b.data(), b.size());
  s.used += a.size() + b.size();
}

bool console_is_terminal() {
  State& st = state();
  if (st.console_terminal < 0) st.console_terminal = system_calls().isatty(st.console.fd) == 1 ? 1 : 0;
  return st.console_terminal == 1;
}

// The buffered stream that takes the unit's text, or nullptr when there is
// none (unit 0 or less, or no text file on it).
Stream* text_stream(int unit) {
  if (unit == kConsole || unit == kKeyboard) return &state().console;
  detail::Unit* u = detail::connected(unit);
  return u != nullptr && u->text ? &u->out : nullptr;
}

void put(int unit, std::string_view text, std::string_view end) {
  if (unit <= 0) return;
  if (Stream* s = text_stream(unit)) {
    append(*s, text, end);
    // On a terminal every finished console line shows at once; into a pipe
    // or a file the console stays buffered.
    if (unit == kConsole || unit == kKeyboard) {
      if (!end.empty() && console_is_terminal()) flush_stream(*s);
    }
    return;
  }
  // No text file on the unit (none at all, or a record file that must
  // never receive text): the line goes to standard error.
  detail::write_stderr(text, end);
}

}  // namespace

bool is_text_unit(int unit) {
  if (unit == kConsole) return true;
  detail::Unit* u = detail::connected(unit);
  return u != nullptr && u->text;
}

void write_record(int unit, std::string_view text) { put(unit, text, kRecordEnd); }

void write_prompt(int unit, std::string_view text) { put(unit, text, {}); }

// Runs at least this long skip the buffer of a text file: a copy would cost
// more than the one more write.
constexpr std::size_t kDirectRunBytes = std::size_t{1} << 16;

void write_run(int unit, std::string_view records) {
  if (records.empty()) return;
  detail::Unit* u = detail::connected(unit);
  if (u != nullptr && u->text && records.size() >= kDirectRunBytes) {
    flush_stream(u->out);
    detail::write_out(u->out, records.data(), records.size());
    return;
  }
  // Short runs, the console and units without a text file: as records (the
  // last record end goes as the end, so that a terminal shows the run now).
  const std::size_t body = records.size() >= kRecordEnd.size() ? records.size() - kRecordEnd.size() : 0;
  put(unit, records.substr(0, body), records.substr(body));
}

int reserve_text_bytes(int unit, std::int64_t bytes) {
  detail::Unit* u = detail::connected(unit);
  if (u == nullptr || !u->text || bytes <= 0) return 0;
  const off_t written = system_calls().lseek(u->out.fd, 0, SEEK_CUR);
  if (written < 0) return errno;
  const std::int64_t offset = written + static_cast<std::int64_t>(u->out.used);
  const int error = reserve_file_space(u->out.fd, offset, bytes);
  if (error == 0) u->reserved_end = std::max(u->reserved_end, offset + bytes);
  return error;
}

bool can_cut_back(int unit) {
  const detail::Unit* u = detail::connected(unit);
  return u != nullptr && u->text && u->in_place.empty() && holds_file(u->whole) && u->out.fd >= 0;
}

int mark_text_unit(int unit, TextMark& mark) {
  mark = TextMark{};
  if (!can_cut_back(unit)) return EBADF;
  detail::Unit* u = detail::connected(unit);
  const off_t written = system_calls().lseek(u->out.fd, 0, SEEK_CUR);
  if (written < 0) return errno;
  mark.bytes = written + static_cast<std::int64_t>(u->out.used);
  mark.error = u->out.error;
  return 0;
}

int cut_back_text_unit(int unit, const TextMark& mark) {
  if (!can_cut_back(unit) || mark.bytes < 0) return EBADF;
  detail::Unit* u = detail::connected(unit);
  detail::Stream& s = u->out;
  const off_t written = system_calls().lseek(s.fd, 0, SEEK_CUR);
  int error = written < 0 ? errno : 0;
  if (error == 0 && mark.bytes >= written && mark.bytes - written <= static_cast<std::int64_t>(s.used)) {
    // Still in the buffer.
    s.used = static_cast<std::size_t>(mark.bytes - written);
    s.error = mark.error;
    return 0;
  }
  if (error == 0) {
    s.used = 0;
    if (again_if_interrupted([&] { return system_calls().ftruncate(s.fd, mark.bytes); }) != 0) {
      error = errno;
    } else if (system_calls().lseek(s.fd, mark.bytes, SEEK_SET) < 0) {
      error = errno;
    }
  }
  s.error = error != 0 ? error : mark.error;
  return error;
}

int unit_error(int unit) {
  const detail::Unit* u = detail::connected(unit);
  return u != nullptr && u->text ? u->out.error : 0;
}

void write_line(int unit, std::string_view text) { put(unit, text, "\n"); }

void write_raw(int unit, std::string_view bytes) { put(unit, bytes, {}); }

char* begin_record(int unit, std::size_t length) {
  OpenRecord& r = state().open_record;
  r.length = length;
  r.lost = false;
  r.stream = unit > 0 ? text_stream(unit) : nullptr;
  if (r.stream != nullptr) take_buffer(*r.stream);
  // A record that does not fit the buffer is made aside and written by put.
  if (r.stream != nullptr && length + kRecordEnd.size() <= r.stream->capacity) {
    return make_room(*r.stream, length + kRecordEnd.size());
  }
  r.stream = nullptr;
  if (!grow(r.spare, length)) {
    // No memory for it: the record is lost, and the unit says so at close.
    if (Stream* s = unit > 0 ? text_stream(unit) : nullptr; s != nullptr && s->error == 0) s->error = ENOMEM;
    r.lost = true;
    return nullptr;
  }
  return r.spare.data();
}

void end_record(int unit) {
  OpenRecord& r = state().open_record;
  if (r.lost) return;
  if (r.stream != nullptr) {
    std::memcpy(r.stream->buffer.get() + r.stream->used + r.length, kRecordEnd.data(), kRecordEnd.size());
    r.stream->used += r.length + kRecordEnd.size();
    return;
  }
  put(unit, std::string_view(r.spare.data(), r.length), kRecordEnd);
}

void write_error_record(std::string_view text) { detail::write_stderr(text, kRecordEnd); }

void write_error_line(std::string_view text) { detail::write_stderr(text, "\n"); }

void write_stdout_raw(std::string_view text) { append(state().console, text, {}); }

int flush_all() {
  State& st = state();
  for (detail::Unit& u : st.units) {
    if (u.out.fd >= 0 && u.text) flush_stream(u.out);
  }
  flush_stream(st.console);
  return st.console.error;
}

}  // namespace vinta::platform
