// The ordered pipeline: jobs of variable-length items made on workers and
// written in order, against the same items written one after another.
#include "utilities/pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/call_faults.h"
#include "platform/threads.h"

namespace vinta {
namespace {

using pipeline::Block;
using pipeline::Pipeline;
using pipeline::Plan;

// Job j has items_of(j) items (0 to 230, up to 10 KiB); item k of it is its
// numbers and a tail whose length varies from 0 to 40, so that parts end
// anywhere.
std::int64_t items_of(std::int64_t job) { return (job * 7919) % 230 + (job % 9 == 4 ? 0 : 1); }

std::string item(std::int64_t job, std::int64_t k) {
  std::string text = std::to_string(job) + "." + std::to_string(k) + ":";
  text.append(static_cast<std::size_t>((job * 31 + k * 17) % 41), static_cast<char>('a' + (job + k) % 26));
  return text + "\n";
}

std::string job_text(std::int64_t job) {
  std::string text;
  for (std::int64_t k = 0; k < items_of(job); ++k) text += item(job, k);
  return text;
}

// The make step: as many whole items as the room holds, from where the job's
// last part ended. A job may fail after `fail_after` of its items.
struct Items {
  std::array<std::int64_t, 3> fail_jobs{-1, -1, -1};
  std::int64_t fail_after = 0;
  // Parts made per lane, counted without atomics: a lane shared by two
  // threads is a data race the thread sanitizer build reports.
  std::array<std::int64_t, pipeline::kMostWorkers + 1>* parts = nullptr;

  void operator()(Block& block) const {
    ++(*parts)[static_cast<std::size_t>(block.lane)];
    std::int64_t end = items_of(block.job);
    int failure = 0;
    for (std::size_t f = 0; f < fail_jobs.size(); ++f) {
      if (fail_jobs[f] == block.job && fail_after < end) {
        end = fail_after;
        failure = 100 + static_cast<int>(f);
      }
    }
    std::size_t used = 0;
    std::int64_t k = block.resume;
    for (; k < end; ++k) {
      const std::string text = item(block.job, k);
      if (used + text.size() > block.room.size()) break;
      std::memcpy(block.room.data() + used, text.data(), text.size());
      used += text.size();
    }
    block.resume = k;
    block.bytes = used;
    block.more = k < end;
    if (!block.more) block.status = failure;
  }
};

// What the write step received, and a write that may fail at its nth call.
struct Written {
  std::string text;
  std::int64_t calls = 0;
  std::int64_t fail_at = 0;
  std::int64_t last_job = -1;
  bool in_order = true;

  int operator()(const Block& block) {
    in_order = in_order && block.job >= last_job;
    last_job = block.job;
    if (++calls == fail_at) return ENOSPC;
    text += pipeline::made_bytes(block);
    return 0;
  }
};

struct Outcome {
  std::string text;
  int status = 0;
  int workers = 0;
  std::size_t room = 0;
  int slots = 0;
  std::int64_t writes = 0;
  std::int64_t parts = 0;
  std::int64_t failed_job = -1;  // as the pipeline tells it
  std::int64_t last_written = -1;  // the job of the last write asked for
};

Outcome run(const Plan& plan, Items items = {}, std::int64_t fail_write = 0) {
  std::array<std::int64_t, pipeline::kMostWorkers + 1> parts{};
  items.parts = &parts;
  Written written;
  written.fail_at = fail_write;
  Pipeline pipe;
  Outcome r;
  pipeline::run_in_order(pipe, plan, items, written, r.status);
  EXPECT_TRUE(written.in_order);
  for (std::size_t lane = 0; lane < parts.size(); ++lane) {
    r.parts += parts[lane];
    // The calling thread makes jobs only when no worker runs.
    if (parts[lane] > 0) {
      EXPECT_TRUE(pipe.workers == 0 ? lane == 0 : lane >= 1 && lane <= std::size_t(pipe.workers));
    }
  }
  r.text = written.text;
  r.workers = pipe.workers;
  r.room = pipe.room_bytes;
  r.slots = pipe.slot_count;
  r.writes = written.calls;
  r.failed_job = pipe.failed_job;
  r.last_written = written.last_job;
  return r;
}

std::string jobs_text(std::int64_t first, std::int64_t end) {
  std::string text;
  for (std::int64_t j = first; j < end; ++j) text += job_text(j);
  return text;
}

std::string describe(const Plan& p) {
  return std::to_string(p.jobs) + " jobs, " + std::to_string(p.workers) + " workers, " +
         std::to_string(p.slot_bytes) + "-byte slots";
}

TEST(Pipeline, WritesEveryJobInOrderWithAnyWorkersAndRoom) {
  // Slots asked of 1 byte get a page, or the calling thread's own room,
  // which the longer jobs take in parts; slots of 12,000 bytes hold every
  // job whole.
  for (const std::int64_t jobs : {0, 1, 2, 5, 1000}) {
    const std::string expected = jobs_text(0, jobs);
    for (const int workers : {0, 1, 3, 8}) {
      for (const std::size_t slot_bytes : {std::size_t{1}, std::size_t{12000}}) {
        const Plan plan{jobs, slot_bytes, workers};
        const Outcome r = run(plan);
        EXPECT_EQ(r.status, 0) << describe(plan);
        EXPECT_EQ(r.failed_job, -1) << describe(plan);
        EXPECT_TRUE(r.text == expected) << describe(plan);
        EXPECT_EQ(r.workers, jobs >= 2 ? workers : 0) << describe(plan);
      }
    }
  }
}

TEST(Pipeline, AMakeStepThatFailsEndsTheRunAfterTheBytesBeforeIt) {
  // Job 40 fails after 3 of its items; a later job fails too and may fail
  // first in time, but the run ends with the first failure in job order.
  Items items;
  items.fail_jobs = {43, 40, 41};
  items.fail_after = 3;
  const std::string expected = jobs_text(0, 40) + item(40, 0) + item(40, 1) + item(40, 2);
  for (const int workers : {0, 1, 4}) {
    for (const std::size_t slot_bytes : {std::size_t{1}, std::size_t{12000}}) {
      const Plan plan{200, slot_bytes, workers};
      const Outcome r = run(plan, items);
      EXPECT_EQ(r.status, 101) << describe(plan);
      EXPECT_EQ(r.failed_job, 40) << describe(plan);
      EXPECT_TRUE(r.text == expected) << describe(plan);
    }
  }
}

TEST(Pipeline, AWriteThatFailsEndsTheRunAtOnce) {
  for (const int workers : {0, 3}) {
    for (const std::int64_t fail_at : {1, 2, 77}) {
      const Plan plan{500, 64, workers};
      const Outcome r = run(plan, {}, fail_at);
      EXPECT_EQ(r.status, ENOSPC) << describe(plan);
      EXPECT_EQ(r.writes, fail_at) << describe(plan);
      EXPECT_EQ(r.failed_job, r.last_written) << describe(plan);
      EXPECT_TRUE(jobs_text(0, 500).starts_with(r.text)) << describe(plan);
    }
  }
}

TEST(Pipeline, AJobThatNeverFitsItsRoomStopsTheRun) {
  // A make step that asks to go on without making a byte.
  struct Stuck {
    void operator()(Block& block) const { block.more = block.job == 3; }
  };
  for (const int workers : {0, 2}) {
    Stuck stuck;
    Written written;
    Pipeline pipe;
    int status = 0;
    pipeline::run_in_order(pipe, Plan{10, 100, workers}, stuck, written, status);
    EXPECT_EQ(status, pipeline::kStalled);
  }
}

// A load step readies each job on the writer's thread, a ring ahead: the
// jobs are made from what it loaded into their slot, and a load that fails
// ends the run after every job before it is written.
TEST(Pipeline, JobsAreMadeFromWhatTheLoadStepReadied) {
  // Job j is made from the text loaded into slot j % slots.
  struct FromSlots {
    const std::vector<std::string>* slots = nullptr;
    void operator()(Block& block) const {
      const std::string& text = (*slots)[static_cast<std::size_t>(block.job) % slots->size()];
      block.bytes = std::min(text.size(), block.room.size());
      std::copy_n(text.begin(), block.bytes, block.room.begin());
    }
  };
  for (const std::int64_t fail_at : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{5}, std::int64_t{300}}) {
    for (const int workers : {0, 1, 3}) {
      const Plan plan{400, 12000, workers};
      SCOPED_TRACE(describe(plan) + ", load " + std::to_string(fail_at) + " fails");
      Pipeline pipe;
      std::vector<std::string> slots;
      FromSlots make;
      std::int64_t next_load = 0;
      bool in_order = true;
      auto load = [&](std::int64_t job) {
        in_order = in_order && job == next_load++;
        if (job == fail_at) return 300;
        if (slots.empty()) {
          slots.resize(static_cast<std::size_t>(std::max(pipe.slot_count, 1)));
          make.slots = &slots;
        }
        slots[static_cast<std::size_t>(job) % slots.size()] = job_text(job);
        return 0;
      };
      Written written;
      int status = 0;
      pipeline::run_in_order(pipe, plan, make, written, load, status);
      EXPECT_TRUE(in_order);
      EXPECT_EQ(status, fail_at >= 0 ? 300 : 0);
      EXPECT_EQ(pipe.failed_job, fail_at);
      EXPECT_TRUE(written.text == jobs_text(0, fail_at >= 0 ? fail_at : plan.jobs));
    }
  }
}

// A plan may ask for a ring deeper than its workers' slots; it gets the
// depth, up to what the pipeline holds, and the same output; when that
// ring cannot be had, the usual one.
TEST(Pipeline, ARingAskedDeeperIsDeeperAndWritesTheSame) {
  const std::string expected = jobs_text(0, 300);
  struct Case {
    int workers;
    int least_slots;
    bool refuse_first_ring;
    int slots;
  };
  const Case cases[] = {
      {3, 12, false, 12},
      {3, 4, false, 6},  // fewer than the workers' own
      {8, 12, false, 16},
      {3, pipeline::kMostSlots + 5, false, pipeline::kMostSlots},
      {0, 12, false, 1},  // no workers: the calling thread's one slot
      {3, 12, true, 6},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.workers) + " workers, at least " + std::to_string(c.least_slots) +
                             " slots" + (c.refuse_first_ring ? ", the deep ring refused" : "");
    platform::ScopedFaults guard;
    if (c.refuse_first_ring) platform::plan_call_fault({platform::Call::Mmap, 1, platform::CallEffect::Fail, ENOMEM});
    Plan plan{300, 3000, c.workers};
    plan.least_slots = c.least_slots;
    const Outcome r = run(plan);
    EXPECT_EQ(r.workers, c.workers) << name;
    EXPECT_EQ(r.slots, c.slots) << name;
    EXPECT_TRUE(r.text == expected) << name;
  }
}

// Fewer threads, or no ring, make the same output.
TEST(Pipeline, ThreadsOrMemoryThatCannotBeHadLeaveTheOutputAsItIs) {
  const Plan plan{300, 3000, 4};
  const std::string expected = jobs_text(0, 300);
  for (const int allowed : {0, 1, 3}) {
    platform::limit_thread_starts(allowed);
    const Outcome r = run(plan);
    platform::clear_call_faults();
    EXPECT_EQ(r.workers, allowed) << allowed << " thread starts allowed";
    EXPECT_TRUE(r.text == expected) << allowed << " thread starts allowed";
  }
  struct Refusal {
    const char* name;
    platform::CallFault fault;
    int workers;
    std::size_t room;
  };
  const Refusal refusals[] = {
      {"the ring for four workers", {platform::Call::Mmap, 1, platform::CallEffect::Fail, ENOMEM}, 2, 4096},
      {"every ring", {platform::Call::Mmap, 1, platform::CallEffect::Fail, ENOMEM, true}, 0,
       pipeline::kFallbackRoomBytes},
  };
  for (const Refusal& refusal : refusals) {
    platform::ScopedFaults guard;
    platform::plan_call_fault(refusal.fault);
    const Outcome r = run(plan);
    EXPECT_EQ(r.workers, refusal.workers) << refusal.name;
    EXPECT_EQ(r.room, refusal.room) << refusal.name;
    EXPECT_TRUE(r.text == expected) << refusal.name;
  }
}


// Many hand-overs to threads that have just gone to sleep: the writer takes
// as long as a waiting thread looks for its turn before sleeping, so that
// the turns are handed over as they fall asleep. A thread that slept
// through its turn would hang the run, so the runs must end within a
// generous time, or the test fails (and ends the process, which cannot get
// its threads back).
TEST(Pipeline, NoThreadSleepsThroughItsTurn) {
  // Each block takes 100 to 400 microseconds to make, busy.
  struct Tiny {
    void operator()(Block& block) const {
      const auto spin = std::chrono::microseconds(100 + (block.job * 7919) % 300);
      const auto until = std::chrono::steady_clock::now() + spin;
      while (std::chrono::steady_clock::now() < until) {
      }
      block.room[0] = static_cast<char>('a' + block.job % 26);
      block.bytes = 1;
    }
  };
  std::atomic<bool> done{false};
  std::thread watch([&done] {
    for (int tenth = 0; tenth < 600 && !done.load(); ++tenth) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!done.load()) {
      ADD_FAILURE() << "a run of the pipeline did not end within a minute";
      std::abort();
    }
  });
  std::uint64_t seed = 7;
  for (int run = 0; run < 40; ++run) {
    Tiny tiny;
    std::string text;
    auto write = [&](const Block& block) {
      // 20 to 80 microseconds, busy, as a write into the page cache is.
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20 + (seed >> 33) % 60);
      while (std::chrono::steady_clock::now() < until) {
      }
      text += pipeline::made_bytes(block);
      return 0;
    };
    Pipeline pipe;
    int status = 0;
    pipeline::run_in_order(pipe, Plan{400, 1, 8}, tiny, write, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(text.size(), 400u);
  }
  done = true;
  watch.join();
}
}  // namespace
}  // namespace vinta
