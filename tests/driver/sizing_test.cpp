#include "driver/sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "utilities/text.h"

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

// Arrays are added up as DMS places them: each at the first word that suits
// its element size, one word for an array without elements.
TEST(Sizing, ArraysTakeTheWordsDmsPlacesThemIn) {
  struct Case {
    std::int64_t next_free;
    std::vector<catalogue::RecalledArray> arrays;
    std::int64_t words;
  };
  const Case cases[] = {
      {1, {}, 0},
      {41, {}, 40},
      {1, {{2, 3}}, 6},
      {2, {{2, 3}}, 8},                    // doubles start at an odd word
      {7, {{1, 0}}, 7},                    // no elements: one word
      {1, {{2, 3}, {1, 0}, {2, 1}}, 10},   // 1-6, 7, then 9-10
      {1, {{1, 2'000'000'000}, {2, 1'000'000'000}}, 4'000'000'000},  // beyond 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(words_for_arrays(c.next_free, c.arrays), c.words) << c.next_free;
}

}  // namespace
}  // namespace vinta
