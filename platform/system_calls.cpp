#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace vinta::platform {

namespace {

// open is variadic; the table's entry always passes the mode.
int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constexpr SystemCalls kReal{
    real_open, ::close, ::read,   ::write,   ::pread, ::pwritev, ::stat,
    ::fstat,   ::isatty, ::mkstemp, ::unlink, ::mmap,  ::madvise, ::munmap,
    ::lseek,   ::fallocate, ::ftruncate,
};

SystemCalls& table() {
  static SystemCalls calls = kReal;
  return calls;
}

}  // namespace

SystemCalls& system_calls() { return table(); }

const SystemCalls& real_system_calls() { return kReal; }

void restore_system_calls() { table() = kReal; }

}  // namespace vinta::platform
