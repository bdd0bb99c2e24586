// The system-call table as tests use it: planned faults reach callers as
// their status, interrupted and partial transfers still move every byte,
// and the guards and a fresh runtime give the real calls back.
#include "platform/env.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/call_faults.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "platform/units.h"
#include "runtime/runtime.h"
#include "tests/support/capture.h"

namespace vinta::platform {
namespace {

using vinta::testing::read_file;
using vinta::testing::temp_dir;

constexpr int kRecords = 41;
constexpr int kText = 42;

bool same_calls(const SystemCalls& a, const SystemCalls& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

OpenRequest record_file(const std::string& path) {
  OpenRequest r;
  r.name = path;
  r.direct = true;
  r.record_bytes = 512;
  return r;
}

OpenRequest text_file(const std::string& path) {
  OpenRequest r;
  r.name = path;
  return r;
}

std::vector<std::byte> pattern(std::size_t n) {
  std::vector<std::byte> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::byte>((i * 13 + 5) & 0xff);
  return v;
}

// What a run of the program does to the system, in small: a record file
// written and read back, a text file written, both closed. Returns the
// first status that is not 0, and leaves every unit closed.
int workload(const std::string& dir) {
  const std::vector<std::byte> data = pattern(3 * 512 + 40);
  std::vector<std::byte> back(data.size());
  std::int64_t done = 0;
  int status = open_unit(kRecords, record_file(dir + "/data.raf"));
  if (status == 0) status = write_records(kRecords, 1, data, done);
  if (status == 0) status = read_records(kRecords, 1, back, done);
  if (status == 0 && back != data) status = -1;
  const int closed = close_unit(kRecords);
  if (status == 0) status = closed;
  if (status == 0) status = open_unit(kText, text_file(dir + "/report.txt"));
  if (status == 0) {
    write_record(kText, "first line");
    write_record(kText, std::string(1000, 'x'));
  }
  const int text_closed = close_unit(kText);
  if (status == 0) status = text_closed;
  return status;
}

// Each call of the workload that can fail, failed in turn, reaches the
// workload as that call's error number.
TEST(SystemCalls, EachFailingCallReachesTheCallerAsItsErrorNumber) {
  ScopedFaults guard;
  const std::string dir = temp_dir();
  count_calls();
  ASSERT_EQ(workload(dir), 0);
  const Call kinds[] = {Call::Open, Call::Close, Call::Write, Call::Pread, Call::Pwritev, Call::Mkstemp};
  std::vector<std::int64_t> counts;
  for (const Call kind : kinds) counts.push_back(call_count(kind));
  clear_call_faults();
  EXPECT_EQ(counts[0], 2);  // opens
  EXPECT_EQ(counts[5], 0);  // no scratch file

  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    for (std::int64_t n = 1; n <= counts[k]; ++n) {
      const int error = 100 + static_cast<int>(n);  // distinct, so that the right call is seen
      plan_call_fault(CallFault{kinds[k], n, CallEffect::Fail, error});
      EXPECT_EQ(workload(dir), error) << "kind " << k << " call " << n;
      clear_call_faults();
    }
  }
  EXPECT_TRUE(same_calls(system_calls().table, real_system_calls()));
}

TEST(SystemCalls, ARunStoppedByAFailingCallCountsTheRecordsBeforeIt) {
  ScopedFaults guard;
  ASSERT_EQ(open_unit(kRecords, record_file(temp_dir() + "/stop.raf")), 0);
  const std::vector<std::byte> data = pattern(4 * 512);
  std::int64_t done = -1;
  // The first write moves a record and a half, the second fails.
  plan_call_fault(CallFault{Call::Pwritev, 1, CallEffect::Short, 0, false, 768});
  plan_call_fault(CallFault{Call::Pwritev, 2, CallEffect::Fail, ENOSPC});
  EXPECT_EQ(write_records(kRecords, 1, data, done), ENOSPC);
  EXPECT_EQ(done, 1);
  clear_call_faults();
  ASSERT_EQ(write_records(kRecords, 1, data, done), 0);

  std::vector<std::byte> back(data.size());
  plan_call_fault(CallFault{Call::Pread, 1, CallEffect::Short, 0, false, 1100});
  plan_call_fault(CallFault{Call::Pread, 2, CallEffect::Fail, EIO});
  EXPECT_EQ(read_records(kRecords, 1, back, done), EIO);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(close_unit(kRecords), 0);
}

TEST(SystemCalls, AFailedAllocationIsNoBlock) {
  ScopedFaults guard;
  plan_call_fault(CallFault{Call::Mmap, 1, CallEffect::Fail, ENOMEM});
  EXPECT_EQ(allocate_block(4096), nullptr);
  std::byte* block = allocate_block(4096);  // the next one is not struck
  ASSERT_NE(block, nullptr);
  block[4095] = std::byte{1};
  release_block(block);
  EXPECT_EQ(call_count(Call::Mmap), 2);
  EXPECT_EQ(call_count(Call::Munmap), 1);
}

// Blocks of every size are aligned for cache lines and usable to their
// last byte, and those that could hold a large page refuse them: a large
// page is cleared whole at its first touch, which after an idle moment
// costs more than the page faults it spares.
TEST(SystemCalls, BlocksRefuseLargePages) {
  ScopedFaults guard;
  struct Case {
    std::int64_t bytes;
    int advice;  // the one advice given, or 0 for none
  };
  constexpr int kNone = 0;
  static int given = kNone;
  system_calls().table.madvise = [](void*, std::size_t, int advice) {
    given = advice;
    return 0;
  };
  for (const Case c : {Case{4096, kNone}, Case{std::int64_t{2} << 20, MADV_NOHUGEPAGE},
                       Case{(std::int64_t{10} << 20) + 1, MADV_NOHUGEPAGE},
                       Case{std::int64_t{64} << 20, MADV_NOHUGEPAGE}}) {
    given = kNone;
    std::byte* block = allocate_block(c.bytes);
    ASSERT_NE(block, nullptr) << c.bytes;
    EXPECT_EQ(given, c.advice) << c.bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u) << c.bytes;
    block[0] = std::byte{1};
    block[c.bytes - 1] = std::byte{2};
    release_block(block);
  }
}

// Interruptions and partial transfers, once or on every call, leave the
// same bytes in the files as an undisturbed run.
TEST(SystemCalls, InterruptedAndShortTransfersMoveEveryByte) {
  struct Case {
    const char* name;
    CallEffect effect;
    bool persistent;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"one interruption", CallEffect::Interrupt, false, 0},
      {"one short transfer", CallEffect::Short, false, 700},
      {"every transfer short", CallEffect::Short, true, 300},
      {"every transfer one byte", CallEffect::Short, true, 1},
  };
  const std::string reference = temp_dir();
  ASSERT_EQ(workload(reference), 0);
  const std::string expected_records = read_file(reference + "/data.raf");
  ASSERT_EQ(read_file(reference + "/report.txt"), "first line\r\n" + std::string(1000, 'x') + "\r\n");

  for (const Case& c : cases) {
    ScopedFaults guard;
    for (const Call kind : {Call::Pwritev, Call::Pread, Call::Write}) {
      plan_call_fault(CallFault{kind, 1, c.effect, 0, c.persistent, c.bytes});
    }
    const std::string dir = temp_dir();
    EXPECT_EQ(workload(dir), 0) << c.name;
    EXPECT_TRUE(read_file(dir + "/data.raf") == expected_records) << c.name;
    EXPECT_EQ(read_file(dir + "/report.txt"), read_file(reference + "/report.txt")) << c.name;
    // The fault struck: more calls than the one a quiet run needs.
    EXPECT_GT(call_count(Call::Pwritev), 1) << c.name;
    EXPECT_GT(call_count(Call::Write), 1) << c.name;
  }
}

// A call that makes no progress, or is interrupted for ever, fails instead
// of being tried for ever.
TEST(SystemCalls, TransfersThatNeverProgressFail) {
  struct Case {
    const char* name;
    Call call;
    CallEffect effect;
    int expected;
  };
  const Case cases[] = {
      {"record write takes nothing", Call::Pwritev, CallEffect::NoProgress, kNoProgress},
      {"text write takes nothing", Call::Write, CallEffect::NoProgress, kNoProgress},
      {"record read finds nothing", Call::Pread, CallEffect::NoProgress, kReadPastEnd},
      {"record write always interrupted", Call::Pwritev, CallEffect::Interrupt, EINTR},
      {"text write always interrupted", Call::Write, CallEffect::Interrupt, EINTR},
      {"record read always interrupted", Call::Pread, CallEffect::Interrupt, EINTR},
  };
  for (const Case& c : cases) {
    ScopedFaults guard;
    plan_call_fault(CallFault{c.call, 1, c.effect, 0, true});
    EXPECT_EQ(workload(temp_dir()), c.expected) << c.name;
    EXPECT_FALSE(is_connected(kRecords) || is_connected(kText)) << c.name;
  }
}

ssize_t refuse_write(int, const void*, std::size_t) {
  errno = EROFS;
  return -1;
}

int refuse_open(const char*, int, mode_t) {
  errno = EMFILE;
  return -1;
}

TEST(SystemCalls, AReplacedEntryIsCalledAndTheGuardGivesTheRealOneBack) {
  const std::string dir = temp_dir();
  {
    ScopedFaults guard;
    system_calls().table.open = refuse_open;
    EXPECT_EQ(open_unit(kText, text_file(dir + "/never.txt")), EMFILE);
    count_calls();  // counting passes calls on to the replaced entry
    EXPECT_EQ(open_unit(kText, text_file(dir + "/never.txt")), EMFILE);
    EXPECT_EQ(call_count(Call::Open), 1);
    plan_call_fault(CallFault{Call::Close, 1, CallEffect::Fail, EIO});
  }
  EXPECT_TRUE(same_calls(system_calls().table, real_system_calls()));
  EXPECT_EQ(call_count(Call::Open), 0);
  ASSERT_EQ(open_unit(kText, text_file(dir + "/real.txt")), 0);
  EXPECT_EQ(close_unit(kText), 0);  // the planned fault went with the guard
}

// The descriptors this process has open.
int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.is_symlink() ? 1 : 0;
  return count;
}

// A failing close is reported, and still lets go of the descriptor, as the
// system's close does: a workload failed in turn in one process runs out of
// none.
TEST(SystemCalls, AFailingCloseReleasesTheDescriptor) {
  ScopedFaults guard;
  const int before = open_descriptors();
  ASSERT_EQ(open_unit(kText, text_file(temp_dir() + "/closed.txt")), 0);
  plan_call_fault(CallFault{Call::Close, 1, CallEffect::Fail, EIO});
  EXPECT_EQ(close_unit(kText), EIO);
  EXPECT_FALSE(is_connected(kText));
  EXPECT_EQ(open_descriptors(), before);
}

// A runtime that ends leaves nothing behind: its files are closed and what
// they had buffered dropped, and the next runtime has the system's calls,
// no counts, the system clock, no unit connected, a console without error,
// threads allowed, and the environment's choices of paths and workers.
TEST(SystemCalls, ARuntimeAfterAnotherHasNoneOfItsPlatformState) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/dropped.txt";
  const int descriptors = open_descriptors();
  const bool portable_at_start = portable_paths_forced();
  const int workers_at_start = requested_workers();
  {
    Runtime first;
    const RuntimeScope scope(first);
    ASSERT_EQ(open_unit(kText, text_file(path)), 0);
    write_record(kText, "buffered, never written");
    system_calls().table.write = refuse_write;
    write_stdout_raw("console output that fails");
    EXPECT_EQ(flush_all(), EROFS);  // the console keeps its first error
    plan_call_fault(CallFault{Call::Open, 1, CallEffect::Fail, EACCES, true});
    const DateTime fixed{1901, 2, 3, 4, 5, 6};
    set_fixed_clock(&fixed);
    force_portable_paths(!portable_at_start);
    request_workers(7);
    limit_thread_starts(0);
    Thread refused;
    EXPECT_EQ(start_thread(refused, [](void*) {}, nullptr), EAGAIN);
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(read_file(path), "");

  Runtime second;
  const RuntimeScope scope(second);
  EXPECT_TRUE(same_calls(system_calls().table, real_system_calls()));
  EXPECT_EQ(call_count(Call::Open), 0);
  EXPECT_FALSE(is_connected(kText));
  EXPECT_EQ(flush_all(), 0);
  EXPECT_NE(local_now().year, 1901);
  EXPECT_EQ(portable_paths_forced(), portable_at_start);
  EXPECT_EQ(requested_workers(), workers_at_start);
  Thread started;
  EXPECT_EQ(start_thread(started, [](void*) {}, nullptr), 0);
  join_thread(started);
  EXPECT_EQ(workload(dir), 0);
}

}  // namespace
}  // namespace vinta::platform
