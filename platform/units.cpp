#include "platform/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fault_table.h"
#include "platform/space.h"
#include "platform/spread_read.h"

namespace vinta::platform {

namespace {

// Text files collect this much before they reach the system: a report of
// millions of lines then costs a few hundred writes.
constexpr std::size_t kFileBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kConsoleBufferBytes = std::size_t{1} << 16;
constexpr int kUnitCount = 100;

// An output stream with its buffer and the first error met on it. The
// buffer's first `used` bytes wait for the system; its size, once output
// begins, is at least the capacity, so records are copied or made straight
// into it.
struct Stream {
  int fd = -1;
  std::vector<char> buffer;
  std::size_t capacity = 0;
  int error = 0;
  std::size_t used = 0;
};

struct Unit {
  Stream out;             // text units: the buffered output
  bool text = false;      // sequential: written as records of text
  bool direct = false;    // direct access by record number
  bool read_only = false;
  std::int64_t record_bytes = 0;
  int unit_number = 0;
  dev_t device = 0;       // identity of the connected file
  ino_t inode = 0;
  std::int64_t reserved_end = 0;  // end of the space reserve_text_bytes took
};

std::array<Unit, kUnitCount>& unit_table() {
  static std::array<Unit, kUnitCount> table = [] {
    std::array<Unit, kUnitCount> t{};
    for (int i = 0; i < kUnitCount; ++i) t[i].unit_number = i;
    return t;
  }();
  return table;
}

Stream& console() {
  static Stream s{1, {}, kConsoleBufferBytes, 0};
  return s;
}

Unit* connected(int unit) {
  if (unit < 0 || unit >= kUnitCount) return nullptr;
  Unit& u = unit_table()[unit];
  return u.out.fd >= 0 ? &u : nullptr;
}

// Writes all bytes, retrying after interruptions and partial writes.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Hands bytes of the stream to the system, unless a write on it has failed:
// after a failure the rest is dropped; the error is reported at close.
void write_out(Stream& s, int unit, const char* data, std::size_t size) {
  if (s.error != 0) return;
  std::int64_t record = 0;
  int fault = unit >= 0 ? detail::find_fault(FaultKind::Write, unit, 0, 1, record) : 0;
  s.error = fault != 0 ? fault : write_all(s.fd, data, size);
}

void flush_stream(Stream& s, int unit) {
  if (s.used == 0) return;
  write_out(s, unit, s.buffer.data(), s.used);
  s.used = 0;
}

// Room for `size` more bytes at the end of the buffer; the buffered bytes go
// to the system first when they would not leave enough. A record larger
// than the capacity gets a buffer of its own size, to be flushed alone.
char* make_room(Stream& s, int unit, std::size_t size) {
  if (s.used + size > s.capacity) flush_stream(s, unit);
  const std::size_t needed = std::max(s.capacity, size);
  if (s.buffer.size() < needed) s.buffer.resize(needed);
  return s.buffer.data() + s.used;
}

void append(Stream& s, int unit, std::string_view a, std::string_view b) {
  char* to = make_room(s, unit, a.size() + b.size());
  if (!a.empty()) std::memcpy(to, a.data(), a.size());
  if (!b.empty()) std::memcpy(to + a.size(), b.data(), b.size());
  s.used += a.size() + b.size();
  // A record larger than the buffer goes out on its own.
  if (a.size() + b.size() > s.capacity) flush_stream(s, unit);
}

void write_stderr(std::string_view a, std::string_view b) {
  // Keep the console ahead of the error stream, so that a terminal shows
  // both in the order they were written.
  flush_stream(console(), kConsole);
  std::string line;
  line.reserve(a.size() + b.size());
  line.append(a).append(b);
  write_all(2, line.data(), line.size());
}

bool console_is_terminal() {
  static const bool terminal = ::isatty(1) == 1;
  return terminal;
}

// The buffered stream that takes the unit's text, or nullptr when there is
// none (unit 0 or less, or no text file on it).
Stream* text_stream(int unit) {
  if (unit == kConsole || unit == kKeyboard) return &console();
  Unit* u = connected(unit);
  return u != nullptr && u->text ? &u->out : nullptr;
}

void put(int unit, std::string_view text, std::string_view end) {
  if (unit <= 0) return;
  if (Stream* s = text_stream(unit)) {
    append(*s, unit == kKeyboard ? kConsole : unit, text, end);
    // On a terminal every finished console line shows at once; into a pipe
    // or a file the console stays buffered.
    if (s == &console() && !end.empty() && console_is_terminal()) flush_stream(*s, kConsole);
    return;
  }
  // No text file on the unit (none at all, or a record file that must
  // never receive text): the line goes to standard error.
  write_stderr(text, end);
}

// The record begun by begin_record: where its characters are, and on which
// stream (nullptr: they are in `spare` and go out through put).
struct OpenRecord {
  Stream* stream = nullptr;
  std::size_t length = 0;
  std::vector<char> spare;
};

OpenRecord& open_record() {
  static OpenRecord r;
  return r;
}

int open_flags(const OpenRequest& request) {
  if (request.direct) {
    switch (request.status) {
      case OpenStatus::Old: return O_RDWR;
      case OpenStatus::New: return O_RDWR | O_CREAT | O_EXCL;
      default: return O_RDWR | O_CREAT;
    }
  }
  switch (request.status) {
    case OpenStatus::Old: return O_WRONLY | O_TRUNC;
    case OpenStatus::New: return O_WRONLY | O_CREAT | O_EXCL;
    default: return O_WRONLY | O_CREAT | O_TRUNC;
  }
}

int open_scratch() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  std::string path = folder + "/vinta-scratch-XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) return -errno;
  ::unlink(path.c_str());
  return fd;
}

// Input from standard input, read in blocks.
struct Input {
  std::vector<char> data;
  std::size_t pos = 0;
  bool ended = false;
};

Input& input() {
  static Input in;
  return in;
}

bool fill_input() {
  Input& in = input();
  if (in.ended) return false;
  if (in.pos > 0) {
    in.data.erase(in.data.begin(), in.data.begin() + static_cast<std::ptrdiff_t>(in.pos));
    in.pos = 0;
  }
  char block[4096];
  for (;;) {
    ssize_t n = ::read(0, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      in.ended = true;
      return false;
    }
    in.data.insert(in.data.end(), block, block + n);
    return true;
  }
}

}  // namespace

int open_unit(int unit, const OpenRequest& request) {
  if (unit < 0 || unit >= kUnitCount || unit == kKeyboard || unit == kConsole) return EBADF;
  if (connected(unit) != nullptr) close_unit(unit);
  std::int64_t none = 0;
  if (int fault = detail::find_fault(FaultKind::Open, unit, 0, 0, none); fault != 0) return fault;
  if (request.direct && request.record_bytes <= 0) return EINVAL;

  int fd = -1;
  bool read_only = false;
  if (request.status == OpenStatus::Scratch) {
    fd = open_scratch();
    if (fd < 0) return -fd;
  } else {
    if (request.name.empty()) return ENOENT;
    if (request.name.find('\0') != std::string_view::npos) return EINVAL;
    std::string path(request.name);
    // A file is connected to one unit at a time. Opening it again on
    // another unit is refused before anything can truncate it: a report
    // named like the result file must not wipe out the file being read.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISCHR(existing.st_mode)) {
      for (const Unit& other : unit_table()) {
        if (other.out.fd >= 0 && other.device == existing.st_dev && other.inode == existing.st_ino) return EBUSY;
      }
    }
    int flags = open_flags(request) | O_CLOEXEC;
    fd = ::open(path.c_str(), flags, 0666);
    if (request.direct && request.status == OpenStatus::Old) {
      if (int refused = detail::find_fault(FaultKind::OpenWritable, unit, 0, 0, none); refused != 0 && fd >= 0) {
        ::close(fd);
        fd = -1;
        errno = refused;
      }
    }
    if (fd < 0 && request.direct && request.status == OpenStatus::Old &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // A file offered for reading only is still readable.
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      read_only = fd >= 0;
    }
    if (fd < 0) return errno;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return EISDIR;
  }

  Unit& u = unit_table()[unit];
  u.device = info.st_dev;
  u.inode = info.st_ino;
  u.out = Stream{fd, {}, kFileBufferBytes, 0};
  u.text = !request.direct;
  u.direct = request.direct;
  u.read_only = read_only;
  u.record_bytes = request.record_bytes;
  return 0;
}

int close_unit(int unit) {
  Unit* u = connected(unit);
  if (u == nullptr) return 0;
  flush_stream(u->out, unit);
  int error = u->out.error;
  if (u->reserved_end > 0) {
    // Room reserved but not written (the run failed) is given back.
    struct stat info {};
    if (::fstat(u->out.fd, &info) == 0) release_file_space(u->out.fd, info.st_size, u->reserved_end);
  }
  std::int64_t none = 0;
  int fault = detail::find_fault(FaultKind::Close, unit, 0, 0, none);
  if (::close(u->out.fd) != 0 && error == 0) error = errno;
  if (fault != 0 && error == 0) error = fault;
  int number = u->unit_number;
  *u = Unit{};
  u->unit_number = number;
  return error;
}

bool is_connected(int unit) { return connected(unit) != nullptr; }

bool is_text_unit(int unit) {
  if (unit == kConsole) return true;
  Unit* u = connected(unit);
  return u != nullptr && u->text;
}

bool is_read_only(int unit) {
  Unit* u = connected(unit);
  return u != nullptr && u->read_only;
}

void write_record(int unit, std::string_view text) { put(unit, text, kRecordEnd); }

void write_prompt(int unit, std::string_view text) { put(unit, text, {}); }

// Runs at least this long skip the buffer of a text file: a copy would cost
// more than the one more write.
constexpr std::size_t kDirectRunBytes = std::size_t{1} << 16;

void write_run(int unit, std::string_view records) {
  if (records.empty()) return;
  Unit* u = connected(unit);
  if (u != nullptr && u->text && records.size() >= kDirectRunBytes) {
    flush_stream(u->out, unit);
    write_out(u->out, unit, records.data(), records.size());
    return;
  }
  // Short runs, the console and units without a text file: as records (the
  // last record end goes as the end, so that a terminal shows the run now).
  const std::size_t body = records.size() >= kRecordEnd.size() ? records.size() - kRecordEnd.size() : 0;
  put(unit, records.substr(0, body), records.substr(body));
}

int reserve_text_bytes(int unit, std::int64_t bytes) {
  Unit* u = connected(unit);
  if (u == nullptr || !u->text || bytes <= 0) return 0;
  const off_t written = ::lseek(u->out.fd, 0, SEEK_CUR);
  if (written < 0) return errno;
  const std::int64_t offset = written + static_cast<std::int64_t>(u->out.used);
  const int error = reserve_file_space(u->out.fd, offset, bytes);
  if (error == 0) u->reserved_end = std::max(u->reserved_end, offset + bytes);
  return error;
}

int unit_error(int unit) {
  Unit* u = connected(unit);
  return u != nullptr && u->text ? u->out.error : 0;
}

char* begin_record(int unit, std::size_t length) {
  OpenRecord& r = open_record();
  r.length = length;
  r.stream = unit > 0 ? text_stream(unit) : nullptr;
  // A record that does not fit the buffer is made aside and written by put.
  if (r.stream != nullptr && length + kRecordEnd.size() <= r.stream->capacity) {
    return make_room(*r.stream, unit == kKeyboard ? kConsole : unit, length + kRecordEnd.size());
  }
  r.stream = nullptr;
  if (r.spare.size() < length) r.spare.resize(length);
  return r.spare.data();
}

void end_record(int unit) {
  OpenRecord& r = open_record();
  if (r.stream != nullptr) {
    std::memcpy(r.stream->buffer.data() + r.stream->used + r.length, kRecordEnd.data(), kRecordEnd.size());
    r.stream->used += r.length + kRecordEnd.size();
    return;
  }
  put(unit, std::string_view(r.spare.data(), r.length), kRecordEnd);
}

void write_error_record(std::string_view text) { write_stderr(text, kRecordEnd); }

void write_stdout_raw(std::string_view text) { append(console(), kConsole, text, {}); }

std::string read_line(int unit, std::string_view what) {
  (void)unit;  // only the keyboard is read
  flush_stream(console(), kConsole);
  Input& in = input();
  for (;;) {
    auto begin = in.data.begin() + static_cast<std::ptrdiff_t>(in.pos);
    auto newline = std::find(begin, in.data.end(), '\n');
    if (newline != in.data.end()) {
      std::string line(begin, newline);
      in.pos = static_cast<std::size_t>(newline - in.data.begin()) + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (!fill_input()) break;
  }
  if (in.pos < in.data.size()) {
    // The last line of the input has no line end.
    std::string line(in.data.begin() + static_cast<std::ptrdiff_t>(in.pos), in.data.end());
    in.pos = in.data.size();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  write_stderr(" *** End of input while reading ", what);
  write_stderr("", kRecordEnd);
  stop_run(1);
}

namespace {

// A run of records to move: its unit, its extent and the bytes that may be
// moved before an armed fault stops it.
struct Run {
  Unit* unit = nullptr;
  std::int64_t size = 0;     // bytes per record
  std::int64_t total = 0;    // bytes of the caller's data
  std::int64_t records = 0;  // records the data covers
  std::int64_t failing = 0;  // record of the armed fault
  int fault = 0;
  std::int64_t wanted = 0;   // bytes to move
};

int start_run(FaultKind kind, int unit, std::int64_t record, std::size_t bytes, Run& run) {
  run.unit = connected(unit);
  if (run.unit == nullptr || !run.unit->direct) return kNotConnected;
  if (record < 1) return EINVAL;
  run.size = run.unit->record_bytes;
  run.total = static_cast<std::int64_t>(bytes);
  run.records = (run.total + run.size - 1) / run.size;
  run.fault = detail::find_fault(kind, unit, record, run.records, run.failing);
  run.wanted = run.fault != 0 ? std::min(run.total, (run.failing - record) * run.size) : run.total;
  return 0;
}

}  // namespace

int read_records(int unit, std::int64_t record, std::span<std::byte> data, std::int64_t& done) {
  done = 0;
  Run run;
  if (int refused = start_run(FaultKind::Read, unit, record, data.size(), run); refused != 0) return refused;
  Unit* const u = run.unit;
  const std::int64_t size = run.size, records = run.records, wanted = run.wanted, failing = run.failing;
  const int fault = run.fault;

  const SpreadRead read = read_spread(u->out.fd, data.data(), wanted, (record - 1) * size);
  if (read.error != 0 || read.ended) {
    done = read.got / size;
    return read.error != 0 ? read.error : kReadPastEnd;
  }
  if (fault != 0) {
    done = failing - record;
    return fault;
  }
  done = records;
  return 0;
}

int write_records(int unit, std::int64_t record, std::span<const std::byte> data, std::int64_t& done) {
  done = 0;
  Run run;
  if (int refused = start_run(FaultKind::Write, unit, record, data.size(), run); refused != 0) return refused;
  Unit* const u = run.unit;
  const std::int64_t size = run.size, total = run.total, records = run.records, wanted = run.wanted,
                     failing = run.failing;
  const int fault = run.fault;
  // The last record is completed with zero bytes, so that the file always
  // holds whole records.
  std::int64_t pad = fault != 0 ? 0 : (records * size - total);
  static const std::vector<char> zeros(1 << 16, 0);

  std::int64_t put_bytes = 0;
  const std::int64_t all = wanted + pad;
  while (put_bytes < all) {
    iovec parts[2];
    int count = 0;
    if (put_bytes < wanted) {
      parts[count].iov_base = const_cast<std::byte*>(data.data() + put_bytes);
      parts[count].iov_len = static_cast<std::size_t>(std::min<std::int64_t>(wanted - put_bytes, INT_MAX / 2));
      ++count;
    }
    std::int64_t pad_left = all - std::max(put_bytes, wanted);
    if (pad_left > 0) {
      parts[count].iov_base = const_cast<char*>(zeros.data());
      parts[count].iov_len = static_cast<std::size_t>(std::min<std::int64_t>(pad_left, zeros.size()));
      ++count;
    }
    ssize_t n = ::pwritev(u->out.fd, parts, count, (record - 1) * size + put_bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      done = put_bytes / size;
      return errno;
    }
    put_bytes += n;
  }
  if (fault != 0) {
    done = failing - record;
    return fault;
  }
  done = records;
  return 0;
}

int flush_all() {
  for (Unit& u : unit_table()) {
    if (u.out.fd >= 0 && u.text) flush_stream(u.out, u.unit_number);
  }
  flush_stream(console(), kConsole);
  return console().error;
}

void stop_run(int code) {
  flush_all();
  for (int unit = 0; unit < kUnitCount; ++unit) close_unit(unit);
  std::exit(code);
}

}  // namespace vinta::platform
