// Disk space taken for a file ahead of its writes.
#pragma once

#include <cstdint>

namespace vinta::platform {

// Allocates the file's blocks from `offset` for `bytes` bytes without
// changing the size it shows. Returns 0 or the system's error number (a
// file system without the call says EOPNOTSUPP).
int reserve_file_space(int fd, std::int64_t offset, std::int64_t bytes);
// Gives back the blocks allocated from `offset` up to `end`, past the end of
// the file's data. Returns 0 or the system's error number. Both give up
// after as many interruptions in a row as a write does.
int release_file_space(int fd, std::int64_t offset, std::int64_t end);

}  // namespace vinta::platform
