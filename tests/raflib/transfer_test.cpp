// The block transfer: argument checks, runs of records, failures in a run
// and their messages.
#include "raflib/transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/call_faults.h"
#include "platform/units.h"
#include "raflib/raflib.h"
#include "raflib/state.h"
#include "raflib/support/context.h"
#include "tests/raflib/fixture.h"
#include "tests/support/capture.h"

namespace vinta::testing {
namespace {

constexpr int kUnit = 30;

Words view(std::vector<std::int32_t>& v) {
  return Words{reinterpret_cast<std::byte*>(v.data()), static_cast<std::int64_t>(v.size())};
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RAFINI(kMessages);
    path = testing::temp_dir() + "/direct.raf";
    platform::OpenRequest request{path, platform::OpenStatus::Unknown, true, 512};
    ASSERT_EQ(platform::open_unit(kUnit, request), 0);
  }
  void TearDown() override { platform::close_unit(kUnit); }
  std::string path;
};

TEST_F(TransferTest, ArgumentChecksInOrder) {
  struct Case {
    std::int32_t file, op;
    std::int64_t rec, n, area;
    std::int32_t status;
    std::int64_t rec_after;
  };
  const Case cases[] = {
      {0, 7, -1, 0, 0, 0, -1},                           // nothing to do beats every other check
      {0, 3, 1, -1, 0, kFfileBadCount, 1},               // the count comes first
      {0, 3, 1, 5, 5, kFfileBadFile, 1},                 // then the file number
      {100, 1, 1, 5, 5, kFfileBadFile, 1},
      {10, 3, 1, 5, 5, kFfileBadOperation, 1},           // then the operation
      {10, 1, 0, 5, 5, kFfileBadRecord, 0},              // then the record
      {kUnit, 2, -4, 5, 5, kFfileBadRecord, -4},
      {0, 0, 1, 256, 0, 0, 3},                           // advance: the file plays no part
      {0, 0, 7, 257, 0, 0, 10},
      {kUnit, 2, 1, 6, 5, kFfileShortArea, 1},           // more words than the area holds
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> area(static_cast<std::size_t>(c.area));
    std::int64_t rec = c.rec;
    std::int32_t status = 99;
    FFILE(c.file, c.op, rec, view(area), c.n, status);
    EXPECT_EQ(status, c.status) << c.file << " " << c.op << " " << c.rec << " " << c.n;
    EXPECT_EQ(rec, c.rec_after) << c.file << " " << c.op << " " << c.rec << " " << c.n;
  }
}

TEST_F(TransferTest, RunWithShortLastRecord) {
  std::vector<std::int32_t> out(300);
  std::iota(out.begin(), out.end(), 1);
  std::int64_t rec = 5;
  std::int32_t status = 0;
  FFILE(kUnit, raf::kOpWrite, rec, view(out), 300, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(rec, 8);
  // Records 5 to 7, the last one completed to a whole record.
  EXPECT_EQ(std::filesystem::file_size(path), 7u * 512u);
  const std::string bytes = testing::read_file(path);
  std::int32_t first = 0, last = 0;
  std::memcpy(&first, bytes.data() + 4 * 512, 4);
  std::memcpy(&last, bytes.data() + 6 * 512 + 43 * 4, 4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 300);

  std::vector<std::int32_t> in(300, -1);
  rec = 5;
  FFILE(kUnit, raf::kOpRead, rec, view(in), 300, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(rec, 8);
  EXPECT_EQ(in, out);
}

TEST_F(TransferTest, FailureInTheMiddleOfARun) {
  std::vector<std::int32_t> out(300);
  std::iota(out.begin(), out.end(), 1);
  std::int64_t rec = 5;
  std::int32_t status = 0;
  FFILE(kUnit, raf::kOpWrite, rec, view(out), 300, status);
  ASSERT_EQ(status, 0);

  // The read stops after record 5: the next call for the rest fails.
  const platform::ScopedFaults bad_record;
  platform::plan_call_fault({platform::Call::Pread, 1, platform::CallEffect::Short, 0, false, 512});
  platform::plan_call_fault({platform::Call::Pread, 2, platform::CallEffect::Fail, 36});
  std::vector<std::int32_t> in(300, -1);
  rec = 5;
  FFILE(kUnit, raf::kOpRead, rec, view(in), 300, status);
  EXPECT_EQ(status, -36);
  EXPECT_EQ(rec, 7);  // past the failing record
  EXPECT_EQ(std::vector<std::int32_t>(in.begin(), in.begin() + 128),
            std::vector<std::int32_t>(out.begin(), out.begin() + 128));
  EXPECT_EQ(in[256], -1);  // the third record was never reached

  const platform::DateTime when{2006, 11, 7, 14, 15, 30};
  platform::set_fixed_clock(&when);
  const Lines lines = testing::records(testing::capture_unit(kMessages, [&] { RFIOER(status, "RAFGIN", 2); }));
  EXPECT_EQ(lines, (Lines{pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RAFGIN:", 80),
                          pad(" *** File 0 / Array 0 / Address 0 / Elements 0 / Msg_no 1036:", 80),
                          pad(" *** Cannot read from file - Computer's error flag = 36", 75)}));
  EXPECT_EQ(status, -1036);
}

TEST_F(TransferTest, WriteFailureAfterTheFirstRecord) {
  // The disk fills up after the first record.
  const platform::ScopedFaults disk_full;
  platform::plan_call_fault({platform::Call::Pwritev, 1, platform::CallEffect::Short, 0, false, 512});
  platform::plan_call_fault({platform::Call::Pwritev, 2, platform::CallEffect::Fail, ENOSPC});
  std::vector<std::int32_t> out(256, 7);
  std::int64_t rec = 1;
  std::int32_t status = 0;
  FFILE(kUnit, raf::kOpWrite, rec, view(out), 256, status);
  EXPECT_EQ(status, -28);
  EXPECT_EQ(rec, 3);
  testing::capture_unit(kMessages, [&] { RFIOER(status, "RFPKEY", raf::kOpWrite); });
  EXPECT_EQ(status, -1035);
}

TEST_F(TransferTest, ReadingPastTheEndIsAReadError) {
  std::vector<std::int32_t> out(3 * 128, 5);
  std::int64_t rec = 1;
  std::int32_t status = 0;
  FFILE(kUnit, raf::kOpWrite, rec, view(out), 3 * 128, status);
  ASSERT_EQ(status, 0);
  std::vector<std::int32_t> in(256, -1);
  rec = 3;
  FFILE(kUnit, raf::kOpRead, rec, view(in), 256, status);
  EXPECT_EQ(status, -platform::kReadPastEnd);
  EXPECT_EQ(rec, 5);
  EXPECT_EQ(in[0], 5);
  EXPECT_EQ(in[127], 5);
}

TEST_F(TransferTest, RecordsBeyondFourGibibytes) {
  const std::int64_t far = (std::int64_t{1} << 23) + 3;  // byte offset above 2^32
  std::vector<std::int32_t> out = {11, 12, 13};
  std::int64_t rec = far;
  std::int32_t status = 0;
  FFILE(kUnit, raf::kOpWrite, rec, view(out), 3, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(far) * 512u);
  std::vector<std::int32_t> in(3, 0);
  rec = far;
  FFILE(kUnit, raf::kOpRead, rec, view(in), 3, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(in, out);
}

TEST_F(TransferTest, FfileCodesBecomeMessages1041To1045) {
  struct Case {
    std::int32_t code, message;
  };
  for (const Case& c : {Case{kFfileBadFile, -1041}, Case{kFfileBadOperation, -1042}, Case{kFfileBadRecord, -1043},
                        Case{kFfileBadCount, -1045}}) {
    std::int32_t status = c.code;
    testing::capture_unit(kMessages, [&] { RFIOER(status, "RFSMFP", 0); });
    EXPECT_EQ(status, c.message);
  }
}

}  // namespace
}  // namespace vinta::testing
