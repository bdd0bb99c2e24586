// The run's large blocks of memory: the work array, and the ring of the
// ordered pipeline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vinta::platform {

// A block of `bytes` bytes aligned for doubles and not cleared, or nullptr
// when the system cannot provide it. A block of 2 MiB or more lies in
// memory that starts on a 2 MiB boundary and is offered large pages, so
// that every part of it can be one.
std::byte* allocate_block(std::int64_t bytes);
void release_block(std::byte* block);

}  // namespace vinta::platform
