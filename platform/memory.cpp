#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/system_calls.h"

namespace vinta::platform {

namespace {

// The mapping's length is kept in front of the block, so that release_block
// can unmap it; the block starts this far in, which keeps it aligned for
// doubles (and for cache lines).
constexpr std::size_t kHeaderBytes = 64;

}  // namespace

std::byte* allocate_block(std::int64_t bytes) {
  if (bytes <= 0 || static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  const std::size_t length = static_cast<std::size_t>(bytes) + kHeaderBytes;
  // A private anonymous mapping, left uncleared by the program: pages
  // nobody touches never become resident.
  void* mapping = system_calls().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Large pages where the system offers them: a result file read into the
  // block then costs one page fault per 2 MiB instead of one per 4 KiB. A
  // hint only; the block works the same without.
  system_calls().madvise(mapping, length, MADV_HUGEPAGE);
#endif
  auto* const header = static_cast<std::byte*>(mapping);
  std::memcpy(header, &length, sizeof length);
  return header + kHeaderBytes;
}

void release_block(std::byte* block) {
  if (block == nullptr) return;
  std::byte* const header = block - kHeaderBytes;
  std::size_t length = 0;
  std::memcpy(&length, header, sizeof length);
  system_calls().munmap(header, length);
}

}  // namespace vinta::platform
