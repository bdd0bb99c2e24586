// A long positioned read spread over a few threads, so that the page faults
// of fresh memory it fills are taken on several processors at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vinta::platform {

struct SpreadRead {
  int error = 0;         // the system's error number, 0 when none
  std::int64_t got = 0;  // bytes read from the start without a gap
  bool ended = false;    // the file ended before `size` bytes
};

// Reads `size` bytes at `offset` of the file into data, as one pread loop
// would: on an error or at the end of the file, `got` tells how far the
// bytes are complete. Runs of at least kSpreadReadBytes are cut into slices
// read side by side; shorter ones, and every slice whose thread cannot
// start, are read on the calling thread.
inline constexpr std::int64_t kSpreadReadBytes = std::int64_t{16} << 20;
SpreadRead read_spread(int fd, std::byte* data, std::int64_t size, std::int64_t offset);

}  // namespace vinta::platform
