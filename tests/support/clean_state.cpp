/*
 * Hooks a caller's reset into GoogleTest through a listener that calls it as each test starts and
 * again as it ends.
 */
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/reset.h"

namespace vinta::testing {

namespace {

class CleanState : public ::testing::EmptyTestEventListener {
 public:
  explicit CleanState(std::function<void()> reset) : reset_(std::move(reset)) {}
  // Before the fixture is built, and after it is gone.
  void OnTestStart(const ::testing::TestInfo&) override { reset_(); }
  void OnTestEnd(const ::testing::TestInfo&) override { reset_(); }

 private:
  std::function<void()> reset_;
};

}  // namespace

void reset_platform_state() { platform::reset_state(); }

// GoogleTest takes ownership of an appended listener and deletes it, so no pointer is kept here.
bool install_clean_state(std::function<void()> reset) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanState(std::move(reset)));
  return true;
}

}  // namespace vinta::testing
