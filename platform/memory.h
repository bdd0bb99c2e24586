// The one allocation of the run: the work array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vinta::platform {

// A block of `bytes` bytes aligned for doubles and not cleared, or nullptr
// when the system cannot provide it.
std::byte* allocate_block(std::int64_t bytes);
void release_block(std::byte* block);

}  // namespace vinta::platform
