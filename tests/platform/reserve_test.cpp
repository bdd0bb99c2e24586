#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/call_faults.h"
#include "platform/units.h"
#include "tests/support/capture.h"

namespace vinta::platform {
namespace {

constexpr int kUnit = 34;
constexpr std::int64_t kReserved = std::int64_t{8} << 20;

std::int64_t allocated_bytes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Space reserved and not written, whether the writes succeeded or failed,
// is not left behind; the file holds what was written.
TEST(ReservedSpace, IsGivenBackAtClose) {
  for (const bool failing : {false, true}) {
    ScopedFaults guard;
    const std::string path = testing::temp_dir() + "/report.txt";
    OpenRequest request;
    request.name = path;
    ASSERT_EQ(open_unit(kUnit, request), 0);
    write_record(kUnit, "head");
    const int reserved = reserve_text_bytes(kUnit, kReserved);
    if (reserved == EOPNOTSUPP) GTEST_SKIP() << "the file system cannot reserve space";
    ASSERT_EQ(reserved, 0);
    if (failing) plan_call_fault(CallFault{Call::Write, 1, CallEffect::Fail, ENOSPC});
    write_record(kUnit, "body");
    EXPECT_EQ(close_unit(kUnit), failing ? ENOSPC : 0);
    EXPECT_EQ(testing::read_file(path), failing ? "" : "head\r\nbody\r\n");
    EXPECT_LT(allocated_bytes(path), kReserved / 2) << (failing ? "failed run" : "short run");
  }
}

}  // namespace
}  // namespace vinta::platform
