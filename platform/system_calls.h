// Every call the program makes to the operating system, in one table.
//
// The platform layer reaches the system only through system_calls(), so a
// test can replace any entry: fail a chosen call with an error number,
// move fewer bytes than asked, or report an interruption. Each entry has
// the signature and the contract of the system call it is named after: a
// failure returns -1 (MAP_FAILED for mmap) and leaves its error number in
// errno. platform/call_faults.h plans such faults without writing entries
// by hand.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace vinta::platform {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* data, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
  ssize_t (*pwritev)(int fd, const iovec* parts, int count, off_t offset);
  int (*stat)(const char* path, struct stat* info);
  int (*fstat)(int fd, struct stat* info);
  int (*ftruncate)(int fd, off_t length);
  int (*fcntl)(int fd, int command, int argument);  // commands that take an int
  int (*isatty)(int fd);
  int (*mkstemp)(char* path_template);
  int (*unlink)(const char* path);
  void* (*mmap)(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
  int (*madvise)(void* address, std::size_t length, int advice);
  int (*munmap)(void* address, std::size_t length);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*rename)(const char* from, const char* to);
};

// The table the platform layer calls through; entries may be replaced.
SystemCalls& system_calls();
// The operating system's own calls.
const SystemCalls& real_system_calls();
// Puts the operating system's calls back into every entry.
void restore_system_calls();

}  // namespace vinta::platform
