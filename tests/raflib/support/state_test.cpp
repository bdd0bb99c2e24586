// A runtime after another is as before RAFINI: no conversion pair to refuse
// a write with, and no unit to print on.
#include "raflib/support/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "raflib/support/conversion.h"
#include "raflib/support/messages.h"
#include "runtime/runtime.h"
#include "tests/support/capture.h"

namespace vinta {
namespace {

constexpr int kUnit = 23;

TEST(SupportState, ARuntimeAfterAnotherHasNoFileTypeAndNoMessageUnits) {
  {
    Runtime first;
    const RuntimeScope scope(first);
    raf::init_messages(kUnit);
    raf::conversion() = raf::ConversionState{8, 14};
    std::int32_t status = 0;
    const std::string refused = testing::capture_unit(kUnit, [&] { RFCHKW(status); });
    ASSERT_EQ(status, -1071);
    ASSERT_NE(refused, "");
  }
  std::int32_t status = 0;
  const std::string after = testing::capture_unit(kUnit, [&] {
    RFCHKW(status);
    EXPECT_EQ(status, 0);
    status = 1022;
    RFMESS(status, "RFFINO", IUNDEF, CDUMMY);
    RFTRAC("RFFINO");
  });
  EXPECT_EQ(status, -1022);
  EXPECT_EQ(after, "");
}

}  // namespace
}  // namespace vinta
