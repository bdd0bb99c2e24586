// How large a work array the whole run needs, told to the user when an array
// does not fit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// The words the run needs once DMS and the catalogue are set up: the words
// already handed out plus every array of the categories the run's recalls
// (ARRECL instructions, in their order) bring in that has no storage yet,
// placed as DMS would place them. 0 when DMS holds no catalogue.
std::int64_t words_for_run(Words iw, std::span<const std::string_view> recalls);

// The memory argument, in millions of words with one decimal, rounded up so
// that the start-up turns it into at least `words` words.
std::string memory_argument_for(std::int64_t words);

}  // namespace vinta
