#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vinta::platform {

std::byte* allocate_block(std::int64_t bytes) {
  if (bytes <= 0 || static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  // malloc's alignment suits doubles; the block is left uncleared so that
  // pages nobody touches never become resident.
  return static_cast<std::byte*>(std::malloc(static_cast<std::size_t>(bytes)));
}

void release_block(std::byte* block) { std::free(block); }

}  // namespace vinta::platform
