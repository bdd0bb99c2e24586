// One reset between runs leaves nothing of a run for the next one.
#include "driver/reset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/units.h"
#include "tests/catalogue/fixture.h"
#include "tests/support/result_file.h"

namespace vinta::testing {
namespace {

TEST(ResetAll, AForeignFileOpenedByOneRunDoesNotReachTheNext) {
  // A run on a big-endian result file: the library keeps its computer type
  // and would refuse to write a file of our own, and unit 22 stays open.
  ResultFile foreign = eigen_model();
  foreign.computer_type = 8;
  foreign.big_endian = true;
  WorkArray first;
  ASSERT_EQ(open_result(first, foreign), 0);
  const std::string path = temp_dir() + "/own.raf";
  ASSERT_EQ(write_result_file(path, eigen_model()), -1071);

  reset_all_state();
  EXPECT_FALSE(platform::is_connected(kResultUnit));
  EXPECT_EQ(write_result_file(path, eigen_model()), 0);
  WorkArray second;
  EXPECT_EQ(open_result(second, eigen_model()), 0);
}

}  // namespace
}  // namespace vinta::testing
