// Every test of the program that has this file starts in a runtime of its
// own, made before its fixture and ended after it: the state of a fresh
// process, whatever the tests before it did and in whatever order they run.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/runtime.h"

namespace vinta::testing {
namespace {

class FreshRuntime : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    runtime_ = std::make_unique<Runtime>();
    scope_ = std::make_unique<RuntimeScope>(*runtime_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    scope_.reset();
    runtime_.reset();
  }

 private:
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<RuntimeScope> scope_;
};

[[maybe_unused]] const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntime);
  return true;
}();

}  // namespace
}  // namespace vinta::testing
