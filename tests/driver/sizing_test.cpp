#include "driver/sizing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "driver/startup.h"

namespace vinta {
namespace {

TEST(Sizing, TheMemoryArgumentIsRoundedUpToATenth) {
  struct Case {
    std::int64_t words;
    std::string argument;
  };
  const Case cases[] = {
      {1, "0.1"},          {100'000, "0.1"},     {100'001, "0.2"},     {12'000'000, "12.0"},
      {12'000'001, "12.1"}, {12'058'301, "12.1"}, {12'100'000, "12.1"}, {2'147'483'647, "2147.5"},
  };
  for (const Case& c : cases) {
    const std::string argument = memory_argument_for(c.words);
    EXPECT_EQ(argument, c.argument) << c.words;
    // The start-up turns the argument into at least the words asked for.
    EXPECT_GE(std::trunc(leading_number(argument) * 1e6), static_cast<double>(c.words)) << c.words;
  }
}

}  // namespace
}  // namespace vinta
