#include "utilities/pipeline.h"

#include "platform/cpu.h"
#include "platform/memory.h"

namespace vinta::pipeline {

namespace {

constexpr std::uint32_t kTurnMask = 0x7fffffffu;
constexpr std::uint32_t kStopped = 0x80000000u;
// Slots start on page boundaries, so that no page is filled by two threads.
constexpr std::size_t kSlotAlignment = 4096;

std::uint32_t free_turn(std::int64_t job) { return static_cast<std::uint32_t>(2 * job) & kTurnMask; }
std::uint32_t made_turn(std::int64_t job) { return static_cast<std::uint32_t>(2 * job + 1) & kTurnMask; }

// Waits until the slot's turn is `wanted` or the run stops; false then.
// It looks `polls` times before it sleeps (platform::kPausePolls).
bool wait_for_turn(const std::atomic<std::uint32_t>& turn, std::uint32_t wanted, int polls) {
  for (int poll = 0; poll < polls; ++poll) {
    const std::uint32_t now = turn.load(std::memory_order_acquire);
    if (now == wanted) return true;
    if ((now & kStopped) != 0) return false;
    platform::pause_briefly();
  }
  for (;;) {
    const std::uint32_t now = turn.load(std::memory_order_acquire);
    if (now == wanted) return true;
    if ((now & kStopped) != 0) return false;
    turn.wait(now, std::memory_order_acquire);
  }
}

void release_ring(Pipeline& pipe) {
  platform::release_block(pipe.ring);
  pipe.ring = nullptr;
}

// Takes a ring of `slots` slots of the stride; false when it cannot be had.
bool take_ring(Pipeline& pipe, int slots, std::size_t stride) {
  pipe.ring = platform::allocate_block(static_cast<std::int64_t>(stride) * slots);
  if (pipe.ring == nullptr) return false;
  pipe.slot_count = slots;
  pipe.slot_stride = stride;
  return true;
}

// The ring for as many of the workers asked as it can be had for, at
// least `least_slots` deep when it can; returns that number of workers.
// With none, the calling thread's one slot, or its own room.
int take_ring_for(Pipeline& pipe, int workers, std::size_t slot_bytes, int least_slots) {
  const std::size_t stride = (slot_bytes + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
  if (workers > 0 && std::min(least_slots, kMostSlots) > kSlotsPerWorker * workers &&
      take_ring(pipe, std::min(least_slots, kMostSlots), stride)) {
    return workers;
  }
  for (; workers > 0; workers /= 2) {
    if (take_ring(pipe, kSlotsPerWorker * workers, stride)) return workers;
  }
  if (slot_bytes > kFallbackRoomBytes && take_ring(pipe, 1, stride)) return 0;
  pipe.slot_count = 1;
  pipe.slot_stride = 0;
  return 0;
}

}  // namespace

Pipeline::~Pipeline() {
  detail::finish(*this);
}

namespace detail {

void prepare(Pipeline& pipe, const Plan& plan, void* make, void (*body)(void*), bool held) {
  finish(pipe);
  pipe.jobs = std::max<std::int64_t>(plan.jobs, 0);
  pipe.failed_job = -1;
  pipe.make = make;
  pipe.next.store(0, std::memory_order_relaxed);
  pipe.stopping.store(false, std::memory_order_relaxed);
  pipe.workers = 0;
  const int asked = pipe.jobs >= 2 ? std::clamp(plan.workers, 0, kMostWorkers) : 0;
  const std::size_t slot_bytes = std::max<std::size_t>(plan.slot_bytes, 1);
  const int workers = take_ring_for(pipe, asked, slot_bytes, plan.least_slots);
  pipe.room_bytes = pipe.ring != nullptr ? pipe.slot_stride : kFallbackRoomBytes;
  for (int s = 0; s < pipe.slot_count; ++s) {
    // A held slot waits for the turn of the job a ring before its first.
    pipe.slots[static_cast<std::size_t>(s)].turn.store(free_turn(held ? s - pipe.slot_count : s),
                                                       std::memory_order_relaxed);
  }
  // A thread that waits for a turn looks for it a while before it sleeps,
  // when every thread of the run has a processor of its own: a turn comes
  // within the time a block takes to write, and a thread kept awake spares
  // the one that hands the turn over a system call to wake it (on a
  // virtual machine, as costly as writing a good part of a block). On a
  // machine with fewer processors, looking would take them from the
  // threads that work. Decided before the workers start, which read it.
  pipe.polls = workers > 0 && platform::usable_processors() > workers + 1 ? platform::kPausePolls : 0;
  for (int i = 0; i < workers; ++i) {
    const auto w = static_cast<std::size_t>(i);
    pipe.lanes[w] = Lane{&pipe, i + 1};
    if (platform::start_thread(pipe.threads[w], body, &pipe.lanes[w]) != 0) break;
    ++pipe.running;
  }
  pipe.workers = pipe.running;
}

void finish(Pipeline& pipe) {
  if (pipe.running > 0) {
    pipe.stopping.store(true, std::memory_order_relaxed);
    for (int s = 0; s < pipe.slot_count; ++s) {
      auto& turn = pipe.slots[static_cast<std::size_t>(s)].turn;
      turn.fetch_or(kStopped, std::memory_order_seq_cst);
      turn.notify_all();
    }
    for (int i = 0; i < pipe.running; ++i) platform::join_thread(pipe.threads[static_cast<std::size_t>(i)]);
    pipe.running = 0;
  }
  release_ring(pipe);
}

std::span<char> room_of(Pipeline& pipe, std::int64_t job) {
  if (pipe.ring == nullptr) return std::span<char>(pipe.fallback_room);
  const auto slot = static_cast<std::size_t>(job % pipe.slot_count);
  // The ring holds plain bytes the make steps write as characters.
  char* const start = reinterpret_cast<char*>(pipe.ring) + slot * pipe.slot_stride;
  return std::span<char>(start, pipe.slot_stride);
}

Slot& slot_of(Pipeline& pipe, std::int64_t job) {
  return pipe.slots[static_cast<std::size_t>(job % pipe.slot_count)];
}

bool wait_to_make(const Pipeline& pipe, Slot& slot, std::int64_t job) {
  return wait_for_turn(slot.turn, free_turn(job), pipe.polls);
}

// A turn is handed over by a sequentially consistent change before the
// notify, which wakes nobody when it finds no thread waiting: after a
// weaker one, the processor may look for waiters before the new turn is
// seen, miss a thread that is just going to sleep on the old turn, and
// leave it asleep for good.
bool hand_to_writer(Slot& slot, std::int64_t job, const Block& block) {
  slot.block = block;
  // Only the writer's stop can have changed the turn since this maker was
  // let in; after a stop the part is dropped.
  std::uint32_t expected = free_turn(job);
  if (!slot.turn.compare_exchange_strong(expected, made_turn(job), std::memory_order_seq_cst,
                                         std::memory_order_acquire)) {
    return false;
  }
  slot.turn.notify_all();
  return true;
}

void wait_to_write(const Pipeline& pipe, Slot& slot, std::int64_t job) {
  wait_for_turn(slot.turn, made_turn(job), pipe.polls);
}

void hand_to_maker(Slot& slot, std::int64_t next) {
  slot.turn.store(free_turn(next), std::memory_order_seq_cst);
  slot.turn.notify_all();
}

}  // namespace detail

}  // namespace vinta::pipeline
