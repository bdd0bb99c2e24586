// Connecting files to units, and disconnecting them.
#include "platform/units.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/fault_table.h"
#include "platform/space.h"
#include "platform/system_calls.h"
#include "platform/unit_table.h"

namespace vinta::platform {

namespace detail {

std::array<Unit, kUnitCount>& unit_table() {
  static std::array<Unit, kUnitCount> table = [] {
    std::array<Unit, kUnitCount> t{};
    for (int i = 0; i < kUnitCount; ++i) t[i].unit_number = i;
    return t;
  }();
  return table;
}

Unit* connected(int unit) {
  if (unit < 0 || unit >= kUnitCount) return nullptr;
  Unit& u = unit_table()[unit];
  return u.out.fd >= 0 ? &u : nullptr;
}

void reset_units() {
  for (Unit& u : unit_table()) {
    if (u.out.fd >= 0) system_calls().close(u.out.fd);
    const int number = u.unit_number;
    u = Unit{};
    u.unit_number = number;
  }
}

}  // namespace detail

namespace {

using detail::connected;
using detail::Unit;
using detail::unit_table;

int open_flags(const OpenRequest& request) {
  if (request.status == OpenStatus::ReadOnly) return O_RDONLY;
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
  int fd = system_calls().mkstemp(path.data());
  if (fd < 0) return -errno;
  system_calls().unlink(path.c_str());
  return fd;
}

}  // namespace

int open_unit(int unit, const OpenRequest& request) {
  if (unit < 0 || unit >= detail::kUnitCount || unit == kKeyboard || unit == kConsole) return EBADF;
  if (connected(unit) != nullptr) close_unit(unit);
  std::int64_t none = 0;
  if (int fault = detail::find_fault(FaultKind::Open, unit, 0, 0, none); fault != 0) return fault;
  if (request.direct && request.record_bytes <= 0) return EINVAL;

  const SystemCalls& sys = system_calls();
  int fd = -1;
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
    if (sys.stat(path.c_str(), &existing) == 0 && !S_ISCHR(existing.st_mode)) {
      for (const Unit& other : unit_table()) {
        if (other.out.fd >= 0 && other.device == existing.st_dev && other.inode == existing.st_ino) return EBUSY;
      }
    }
    int flags = open_flags(request) | O_CLOEXEC;
    fd = sys.open(path.c_str(), flags, 0666);
    if (request.direct && request.status == OpenStatus::Old) {
      if (int refused = detail::find_fault(FaultKind::OpenWritable, unit, 0, 0, none); refused != 0 && fd >= 0) {
        sys.close(fd);
        fd = -1;
        errno = refused;
      }
    }
    if (fd < 0 && request.direct && request.status == OpenStatus::Old &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // A file offered for reading only is still readable.
      fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    }
    if (fd < 0) return errno;
  }
  struct stat info {};
  if (sys.fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    sys.close(fd);
    return EISDIR;
  }

  Unit& u = unit_table()[unit];
  u.device = info.st_dev;
  u.inode = info.st_ino;
  u.out = detail::Stream{fd, {}, detail::kFileBufferBytes, 0};
  u.text = !request.direct;
  u.direct = request.direct;
  u.record_bytes = request.record_bytes;
  return 0;
}

int close_unit(int unit) {
  Unit* u = connected(unit);
  if (u == nullptr) return 0;
  detail::flush_stream(u->out, unit);
  int error = u->out.error;
  if (u->reserved_end > 0) {
    // Room reserved but not written (the run failed) is given back.
    struct stat info {};
    if (system_calls().fstat(u->out.fd, &info) == 0) release_file_space(u->out.fd, info.st_size, u->reserved_end);
  }
  std::int64_t none = 0;
  int fault = detail::find_fault(FaultKind::Close, unit, 0, 0, none);
  if (system_calls().close(u->out.fd) != 0 && error == 0) error = errno;
  if (fault != 0 && error == 0) error = fault;
  int number = u->unit_number;
  *u = Unit{};
  u->unit_number = number;
  return error;
}

bool is_connected(int unit) { return connected(unit) != nullptr; }

std::int64_t file_bytes(int unit) {
  Unit* u = connected(unit);
  struct stat info {};
  if (u == nullptr || system_calls().fstat(u->out.fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

void stop_run(int code) {
  flush_all();
  for (int unit = 0; unit < detail::kUnitCount; ++unit) close_unit(unit);
  std::exit(code);
}

}  // namespace vinta::platform
