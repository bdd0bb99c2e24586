#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vinta::platform {

namespace {

// open is variadic; the table's entry always passes the mode.
int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// fcntl is variadic too; the table's entry takes one int argument.
int real_fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

constexpr SystemCalls kReal{
    real_open, ::close,  ::read,    ::write,  ::pread, ::pwritev, ::stat,    ::fstat,
    ::ftruncate, real_fcntl, ::isatty, ::mkstemp, ::unlink, ::mmap, ::madvise, ::munmap,
    ::lseek,   ::fallocate, ::rename,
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
