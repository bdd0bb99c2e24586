// The run's large blocks of memory: the work array, and the ring of the
// ordered pipeline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vinta::platform {

// A block of `bytes` bytes aligned for doubles and not cleared, or nullptr
// when the system cannot provide it. Its pages become resident as they are
// first touched, in small pages.
std::byte* allocate_block(std::int64_t bytes);
void release_block(std::byte* block);

// Makes the calling thread's stack reach kStackReserveBytes below the
// caller at once. The system grows a stack when it is first touched, and
// when a limit on the address space leaves no room by then, the process
// ends by a signal that no status can report; called before the work array
// is taken, it leaves the run's deepest calls nothing to ask for later.
// False, with the stack untouched, when the address space has no room for
// it: the run cannot go on.
// The room is asked of RLIMIT_STACK first: a limit below it and the room
// the process's start has taken already (kStackStartBytes) is refused.
inline constexpr std::size_t kStackReserveBytes = std::size_t{256} << 10;
inline constexpr std::size_t kStackStartBytes = std::size_t{64} << 10;
bool reserve_stack();

// For a program's entry, before anything allocates, while no runtime
// exists: whether the address space has room for kStartUpBytes more, what
// the start of a run takes before it can report a shortage itself. Where
// it has not, a memory shortage at start could not even be reported as one
// (the C++ library then has no room for the exception): the program says
// so and ends with 1 instead.
inline constexpr std::size_t kStartUpBytes = std::size_t{1} << 20;
bool room_to_start();

}  // namespace vinta::platform
