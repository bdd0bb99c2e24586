#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/env.h"

namespace vinta::platform {

namespace {

// The mapping's start and length are kept in front of the block, so that
// release_block can unmap it; the block starts this far in, which keeps it
// aligned for doubles (and for cache lines).
constexpr std::size_t kHeaderBytes = 64;
// The smallest large page of the system: a smaller mapping never gets one.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

struct Header {
  void* mapping;
  std::size_t length;
};
static_assert(sizeof(Header) <= kHeaderBytes);


}  // namespace

std::byte* allocate_block(std::int64_t bytes) {
  if (bytes <= 0 || static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max() / 4) return nullptr;
  const std::size_t length = static_cast<std::size_t>(bytes) + kHeaderBytes;
  // A private anonymous mapping, left uncleared by the program: pages
  // nobody touches never become resident. Small pages only: a large one is
  // cleared whole at its first touch, and after the machine has been idle
  // a while its memory is often memory the host took back, so a block
  // touched here and there, or one reused as a ring, costs far more in
  // large pages than the page faults they spare.
  void* mapping = system_calls().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::byte*>(mapping);
#ifdef MADV_NOHUGEPAGE
  // Also where the system gives large pages unasked. A hint only; the
  // block works the same without.
  if (length >= kLargePageBytes) system_calls().madvise(mapping, length, MADV_NOHUGEPAGE);
#endif
  const Header header{mapping, length};
  std::memcpy(start, &header, sizeof header);
  return start + kHeaderBytes;
}

namespace {

[[gnu::noinline]] void touch_stack() {
  // Touched page by page from the top down, each just below the last, as a
  // deep call would touch it.
  std::byte area[kStackReserveBytes];
  volatile std::byte* const touch = area;
  constexpr std::size_t kPage = 4096;
  for (std::size_t at = kStackReserveBytes; at > 0; at = at > kPage ? at - kPage : 0) touch[at - 1] = std::byte{0};
  touch[0] = std::byte{0};
}

}  // namespace

bool reserve_stack() {
  rlimit stack{};
  if (system_calls().getrlimit(RLIMIT_STACK, &stack) != 0) return false;
  if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < kStackReserveBytes + kStackStartBytes) return false;
  // The room is tried as a mapping first: where that fails, so would the
  // stack's growth, by a signal.
  void* probe = system_calls().mmap(nullptr, kStackReserveBytes, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  system_calls().munmap(probe, kStackReserveBytes);
  touch_stack();
  return true;
}

bool room_to_start() {
  // The C library's own allocation, as the run's first ones are; a block
  // this large is a mapping of its own, given back at once.
  void* room = std::malloc(kStartUpBytes);
  std::free(room);
  return room != nullptr;
}

void release_block(std::byte* block) {
  if (block == nullptr) return;
  Header header;
  std::memcpy(&header, block - kHeaderBytes, sizeof header);
  system_calls().munmap(header.mapping, header.length);
}

}  // namespace vinta::platform
