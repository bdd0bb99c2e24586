#include "platform/call_faults.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/faults.h"
#include "platform/system_calls.h"

namespace vinta::platform {

namespace {

struct Plan {
  CallFault fault;
  std::int64_t seen = 0;  // calls of its kind since it was armed
};

struct Counting {
  bool active = false;
  SystemCalls below{};  // the entries the counting ones pass calls on to
  std::array<std::int64_t, kCallKinds> counts{};
  std::vector<Plan> plans;
};

Counting& counting() {
  static Counting c;
  return c;
}

const SystemCalls& below() { return counting().below; }

// Counts a call of that kind and returns the fault that strikes it, if any.
const CallFault* strike(Call call) {
  Counting& c = counting();
  ++c.counts[static_cast<std::size_t>(call)];
  const CallFault* struck = nullptr;
  for (Plan& plan : c.plans) {
    if (plan.fault.call != call) continue;
    ++plan.seen;
    const bool due = plan.seen == plan.fault.nth || (plan.fault.persistent && plan.seen > plan.fault.nth);
    if (due && struck == nullptr) struck = &plan.fault;
  }
  return struck;
}

// What becomes of a call: it fails (errno set), moves nothing, or goes on
// with at most `limit` bytes.
enum class Outcome { Fails, Nothing, Proceeds };

Outcome outcome(Call call, std::size_t& limit) {
  const CallFault* f = strike(call);
  if (f == nullptr) return Outcome::Proceeds;
  switch (f->effect) {
    case CallEffect::Fail:
      errno = f->error_number;
      return Outcome::Fails;
    case CallEffect::Interrupt:
      errno = EINTR;
      return Outcome::Fails;
    case CallEffect::NoProgress:
      return Outcome::Nothing;
    case CallEffect::Short:
      limit = std::min(limit, f->bytes);
      return Outcome::Proceeds;
  }
  return Outcome::Proceeds;
}

// Calls that move no bytes: Short and NoProgress leave them alone.
bool refused(Call call) {
  std::size_t unused = 0;
  return outcome(call, unused) == Outcome::Fails;
}

// The same transfer, with its answer decided by the plan first.
template <typename Transfer>
ssize_t transfer(Call call, std::size_t size, Transfer go_on) {
  std::size_t limit = size;
  switch (outcome(call, limit)) {
    case Outcome::Fails: return -1;
    case Outcome::Nothing: return 0;
    case Outcome::Proceeds: break;
  }
  return go_on(limit);
}

int counted_open(const char* path, int flags, mode_t mode) {
  return refused(Call::Open) ? -1 : below().open(path, flags, mode);
}
int counted_close(int fd) { return refused(Call::Close) ? -1 : below().close(fd); }
ssize_t counted_read(int fd, void* data, std::size_t size) {
  return transfer(Call::Read, size, [&](std::size_t n) { return below().read(fd, data, n); });
}
ssize_t counted_write(int fd, const void* data, std::size_t size) {
  return transfer(Call::Write, size, [&](std::size_t n) { return below().write(fd, data, n); });
}
ssize_t counted_pread(int fd, void* data, std::size_t size, off_t offset) {
  return transfer(Call::Pread, size, [&](std::size_t n) { return below().pread(fd, data, n, offset); });
}
ssize_t counted_pwritev(int fd, const iovec* parts, int count, off_t offset) {
  std::size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  return transfer(Call::Pwritev, size, [&](std::size_t n) {
    // The parts cut back to the first n bytes.
    std::vector<iovec> cut;
    for (int i = 0; i < count && n > 0; ++i) {
      cut.push_back(iovec{parts[i].iov_base, std::min(n, parts[i].iov_len)});
      n -= cut.back().iov_len;
    }
    return below().pwritev(fd, cut.data(), static_cast<int>(cut.size()), offset);
  });
}
int counted_stat(const char* path, struct stat* info) {
  return refused(Call::Stat) ? -1 : below().stat(path, info);
}
int counted_fstat(int fd, struct stat* info) { return refused(Call::Fstat) ? -1 : below().fstat(fd, info); }
int counted_ftruncate(int fd, off_t length) {
  return refused(Call::Ftruncate) ? -1 : below().ftruncate(fd, length);
}
int counted_fcntl(int fd, int command, int argument) {
  return refused(Call::Fcntl) ? -1 : below().fcntl(fd, command, argument);
}
int counted_isatty(int fd) {
  // isatty answers 0, not -1, when it fails.
  return refused(Call::Isatty) ? 0 : below().isatty(fd);
}
int counted_mkstemp(char* path_template) {
  return refused(Call::Mkstemp) ? -1 : below().mkstemp(path_template);
}
int counted_unlink(const char* path) { return refused(Call::Unlink) ? -1 : below().unlink(path); }
void* counted_mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  return refused(Call::Mmap) ? MAP_FAILED : below().mmap(address, length, protection, flags, fd, offset);
}
int counted_madvise(void* address, std::size_t length, int advice) {
  return refused(Call::Madvise) ? -1 : below().madvise(address, length, advice);
}
int counted_munmap(void* address, std::size_t length) {
  return refused(Call::Munmap) ? -1 : below().munmap(address, length);
}
off_t counted_lseek(int fd, off_t offset, int whence) {
  return refused(Call::Lseek) ? -1 : below().lseek(fd, offset, whence);
}
int counted_fallocate(int fd, int mode, off_t offset, off_t length) {
  return refused(Call::Fallocate) ? -1 : below().fallocate(fd, mode, offset, length);
}
int counted_rename(const char* from, const char* to) { return refused(Call::Rename) ? -1 : below().rename(from, to); }
constexpr SystemCalls kCounted{
    counted_open,   counted_close,     counted_read,    counted_write,  counted_pread,   counted_pwritev,
    counted_stat,   counted_fstat,     counted_ftruncate, counted_fcntl, counted_isatty, counted_mkstemp,
    counted_unlink, counted_mmap,      counted_madvise, counted_munmap, counted_lseek,  counted_fallocate,
    counted_rename,
};

}  // namespace

void count_calls() {
  Counting& c = counting();
  if (c.active) return;
  c.below = system_calls();
  c.counts = {};
  system_calls() = kCounted;
  c.active = true;
}

void plan_call_fault(const CallFault& fault) {
  count_calls();
  counting().plans.push_back(Plan{fault, 0});
}

std::int64_t call_count(Call call) { return counting().counts[static_cast<std::size_t>(call)]; }

void clear_call_faults() {
  Counting& c = counting();
  if (c.active) system_calls() = c.below;
  c = Counting{};
}

ScopedFaults::~ScopedFaults() {
  clear_call_faults();
  clear_faults();
  restore_system_calls();
}

}  // namespace vinta::platform
