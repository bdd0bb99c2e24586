// Output made in blocks on worker threads and written in order by one.
//
// A run has `jobs` jobs, numbered from 0. A make step turns a job into bytes
// in a slot of a ring; the write step, on the calling thread, gets the jobs'
// bytes in job order. Workers take the jobs in order, and job j is made in
// slot j % slots once the job before it in that slot is written, so the
// workers run at most a ring ahead of the writer. The writer sees the same
// bytes in the same order whatever the number of workers, and with none,
// when the calling thread makes each job itself and writes it.
//
// Slots are never cleared. The make step writes at the start of the room it
// is given and says how many bytes it made. A job whose output does not fit
// says so (`more`): it is written as far as it goes, and the make step is
// called again for the rest in the same room, carrying on from the place it
// left in `resume`. Output of any length therefore passes through a slot of
// any size that holds one item (a line, a row) of it.
//
// A failure ends the run: a non-zero status from the write step, or from a
// make step (after the bytes it made before it failed have been written).
// Every job before the failing one is written and nothing after it. The
// workers are stopped and joined before the run returns, and its status is
// the first failure in job order.
//
// Nothing here throws, ends the process or keeps state outside the caller's
// Pipeline. The ring is its one allocation (beside the threads' own): when
// it cannot be had for the workers asked, it is tried for fewer, then for
// the calling thread alone, and at last that thread uses the small room
// inside the Pipeline; workers that cannot start leave their share to those
// that did, or to the calling thread. Every one of these gives the same output, and none says anything.
//
// The hand-offs are atomic words per slot, waited on with std::atomic wait
// and notify: a hand-off to a thread that is not asleep is a store and a
// load, never a system call.
#pragma once

#include <algorithm>
#include <atomic>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/threads.h"

namespace vinta::pipeline {

// As many as VINTA_WORKERS may ask for.
inline constexpr int kMostWorkers = platform::kMostWorkers;
// Slots in the ring per worker: one being made, one made and waiting.
inline constexpr int kSlotsPerWorker = 2;
// The most slots a ring has.
inline constexpr int kMostSlots = kMostWorkers * kSlotsPerWorker;
// The room of the calling thread when no ring can be had.
inline constexpr std::size_t kFallbackRoomBytes = std::size_t{16} << 10;
// The status of a run whose make step asked to go on without making a byte
// (its room holds none of its items): it could never end.
inline constexpr int kStalled = -1;

// One part of a job, as the make step gets it and the write step sees it.
struct Block {
  // Set by the pipeline.
  std::int64_t job = 0;
  // 0 for the calling thread, 1 to the number of workers for a worker: an
  // index for state the make step keeps per thread (the calling thread
  // makes jobs only when no worker runs).
  int lane = 0;
  std::span<char> room;  // the slot, as the last part left it
  // 0 when a job starts; the make step keeps its place in the job here
  // from one part to the next.
  std::int64_t resume = 0;

  // Set by the make step: the bytes made at the start of room; whether the
  // job has more to make after them; a failure met after those bytes.
  std::size_t bytes = 0;
  bool more = false;
  int status = 0;
};

// The bytes a make step put in the block.
inline std::string_view made_bytes(const Block& block) {
  return std::string_view(block.room.data(), block.bytes);
}

struct Plan {
  std::int64_t jobs = 0;
  // The room a slot should have: enough for a whole job, so that no job
  // needs a second part.
  std::size_t slot_bytes = 0;
  // Worker threads asked for, 0 to kMostWorkers; none start for a run of
  // fewer than two jobs.
  int workers = 0;
  // The fewest slots the ring should have when workers run (it has
  // kSlotsPerWorker per worker, and never more than the pipeline holds):
  // a deeper ring lets the workers run further ahead of the writer, so that
  // a worker slow to get a processor back on a busy machine holds the
  // writer up less. When a ring that deep cannot be had, it has its usual
  // slots.
  int least_slots = 0;
};

struct Pipeline;

namespace detail {

// A slot's turn word: 2j (modulo 2^31) while job j may be made into the
// slot, 2j + 1 once a part of it is made and waits to be written; the top
// bit is set when the run stops.
struct alignas(64) Slot {
  std::atomic<std::uint32_t> turn{0};
  Block block;  // the part made last, for the writer
};

struct Lane {
  Pipeline* pipe = nullptr;
  int number = 0;
};

}  // namespace detail

// The state of one run, owned by the caller; one run at a time. After a run
// it tells how the run went, for tests and benchmarks.
struct Pipeline {
  Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline();

  int workers = 0;              // workers that ran
  std::int64_t failed_job = -1;  // the job whose failure ended the run, or -1
  // The room each job had: the slot's bytes rounded up to whole pages, or
  // the fallback room.
  std::size_t room_bytes = 0;

  // The rest belongs to the pipeline.
  std::int64_t jobs = 0;
  int running = 0;  // workers started and not yet joined
  int polls = 0;    // looks at a turn before sleeping on it
  int slot_count = 0;
  std::byte* ring = nullptr;
  std::size_t slot_stride = 0;
  void* make = nullptr;
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stopping{false};
  std::array<detail::Slot, kMostSlots> slots;
  std::array<detail::Lane, kMostWorkers> lanes;
  std::array<platform::Thread, kMostWorkers> threads;
  alignas(64) std::array<char, kFallbackRoomBytes> fallback_room;
};

namespace detail {

// Takes the ring and starts the workers, running body(&lane) each. With
// `held`, no job may be made yet: the caller lets each of the first ring's
// jobs go with hand_to_maker.
void prepare(Pipeline& pipe, const Plan& plan, void* make, void (*body)(void*), bool held = false);
// Stops and joins the workers and gives the ring back.
void finish(Pipeline& pipe);

std::span<char> room_of(Pipeline& pipe, std::int64_t job);
Slot& slot_of(Pipeline& pipe, std::int64_t job);
// Waits until job's maker may fill the slot; false when the run stops.
bool wait_to_make(const Pipeline& pipe, Slot& slot, std::int64_t job);
// Hands the part in `block` to the writer; false when the run has stopped.
bool hand_to_writer(Slot& slot, std::int64_t job, const Block& block);
// Waits until a part of the job is made in the slot.
void wait_to_write(const Pipeline& pipe, Slot& slot, std::int64_t job);
// Lets job `next` be made into the slot: the same job for its next part, or
// the one a ring further on.
void hand_to_maker(Slot& slot, std::int64_t next);

// Makes one part into the block's room.
template <class Make>
void make_part(Make& make, Block& block) {
  block.bytes = 0;
  block.more = false;
  block.status = 0;
  make(block);
}

// Writes a made part; returns the status that ends the run, or 0.
template <class Write>
int write_part(Write& write, const Block& block) {
  if (block.bytes > 0) {
    if (const int failure = write(block); failure != 0) return failure;
  }
  if (block.status != 0) return block.status;
  return block.more && block.bytes == 0 ? kStalled : 0;
}

template <class Make>
void run_worker(void* argument) {
  const Lane& lane = *static_cast<const Lane*>(argument);
  Pipeline& pipe = *lane.pipe;
  Make& make = *static_cast<Make*>(pipe.make);
  while (!pipe.stopping.load(std::memory_order_relaxed)) {
    const std::int64_t job = pipe.next.fetch_add(1, std::memory_order_relaxed);
    if (job >= pipe.jobs) return;
    Slot& slot = slot_of(pipe, job);
    if (!wait_to_make(pipe, slot, job)) return;
    Block block;
    block.job = job;
    block.lane = lane.number;
    block.room = room_of(pipe, job);
    for (;;) {
      make_part(make, block);
      if (!hand_to_writer(slot, job, block)) return;
      if (block.status != 0) {
        // The run ends at this job: later ones are not worth making.
        pipe.stopping.store(true, std::memory_order_relaxed);
        return;
      }
      if (!block.more) break;
      if (!wait_to_make(pipe, slot, job)) return;
    }
  }
}

}  // namespace detail

namespace detail {

// What a run without a load step loads: nothing.
struct NoLoad {
  int operator()(std::int64_t) const { return 0; }
};

template <bool kLoads, class Make, class Write, class Load>
void run(Pipeline& pipe, const Plan& plan, Make& make, Write& write, Load& load, int& status) {
  prepare(pipe, plan, &make, run_worker<Make>, kLoads);
  int failure = 0;
  // The first job whose load failed, and how: the jobs before it are
  // written, and the run ends there.
  std::int64_t unloaded = pipe.jobs;
  int load_failure = 0;
  auto load_job = [&](std::int64_t job) {
    if constexpr (kLoads) {
      if (job >= unloaded) return false;
      if (const int failed = load(job); failed != 0) {
        unloaded = job;
        load_failure = failed;
        return false;
      }
    }
    return true;
  };
  if (pipe.workers > 0) {
    if constexpr (kLoads) {
      for (std::int64_t job = 0; job < std::min<std::int64_t>(pipe.jobs, pipe.slot_count); ++job) {
        if (!load_job(job)) break;
        hand_to_maker(slot_of(pipe, job), job);
      }
    }
  }
  std::int64_t job = 0;
  for (; job < pipe.jobs && failure == 0; ++job) {
    if (job >= unloaded) {
      failure = load_failure;
      break;
    }
    if (pipe.workers == 0) {
      if (!load_job(job)) {
        failure = load_failure;
        break;
      }
      Block block;
      block.job = job;
      block.room = room_of(pipe, job);
      do {
        make_part(make, block);
        failure = write_part(write, block);
      } while (failure == 0 && block.more);
      if (failure != 0) break;
      continue;
    }
    Slot& slot = slot_of(pipe, job);
    for (;;) {
      wait_to_write(pipe, slot, job);
      failure = write_part(write, slot.block);
      if (failure != 0 || !slot.block.more) break;
      hand_to_maker(slot, job);
    }
    if (failure != 0) break;
    const std::int64_t next = job + pipe.slot_count;
    if constexpr (kLoads) {
      if (next < pipe.jobs && load_job(next)) hand_to_maker(slot, next);
    } else {
      hand_to_maker(slot, next);
    }
  }
  finish(pipe);
  if (failure != 0) {
    status = failure;
    pipe.failed_job = job;
  }
}

}  // namespace detail

// Runs the jobs: make(Block&) makes a part of a job, on a worker or on
// this thread; write(const Block&) gets each part that holds bytes, on this
// thread, in job order, and returns 0 or a failure that ends the run. Both
// must not throw. status is set to the first failure, and left as it was
// when there is none.
template <class Make, class Write>
void run_in_order(Pipeline& pipe, const Plan& plan, Make& make, Write& write, int& status) {
  detail::NoLoad none;
  detail::run<false>(pipe, plan, make, write, none, status);
}

// The same with a load step: load(job), on this thread, in job order, gets
// ready what the job is made from before it may be made (a ring ahead of
// the writer, so that loading, making and writing overlap), and returns 0
// or a failure that ends the run after the jobs before that job are
// written. A job is loaded once its slot's job before it is written, so
// the load may reuse what that job was made from (the run's slot_count
// slots after prepare: job % pipe.slot_count).
template <class Make, class Write, class Load>
void run_in_order(Pipeline& pipe, const Plan& plan, Make& make, Write& write, Load& load, int& status) {
  detail::run<true>(pipe, plan, make, write, load, status);
}

}  // namespace vinta::pipeline
