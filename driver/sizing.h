// How large a work array the whole run needs, told to the user when an array
// does not fit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/recall.h"
#include "platform/words.h"

namespace vinta::driver {

// The words a work array needs for the arrays a run loads: storage from
// next_free on (the first word not handed out yet), taking the arrays in
// turn as DMS places them; the last word they take.
std::int64_t words_for_arrays(std::int64_t next_free, std::span<const catalogue::RecalledArray> arrays);

// The words the run needs once DMS and the catalogue are set up: the words
// already handed out, and the arrays the run's recalls (ARRECL
// instructions, in their order) would book as the catalogue lists them. 0
// when DMS holds no catalogue.
std::int64_t words_for_run(Words iw, std::span<const std::string_view> recalls);

// The words a whole run on the result file `name` needs, found before any
// work array is allocated and without opening the file for the run: its
// catalogue is read through a read-only inspection (a file of format
// version 0 is not converted), DMS and the catalogue are set up from it in
// a small scratch array of their own, and the need is then counted as for
// words_for_run, or as the merge of the file's catalogue needs it when that
// is more. 0 when the file cannot be sized: it cannot be opened or read, or
// holds no catalogue that a run could take.
std::int64_t words_for_result_file(std::string_view name);

// The memory argument, in millions of words with one decimal, rounded up so
// that the start-up turns it into at least `words` words.
std::string memory_argument_for(std::int64_t words);

}  // namespace vinta::driver
