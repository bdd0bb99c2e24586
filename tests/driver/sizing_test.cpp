#include "driver/sizing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver/meigpri.h"
#include "platform/units.h"
#include "runtime/runtime.h"
#include "tests/support/capture.h"
#include "tests/support/result_file.h"
#include "utilities/text.h"

namespace vinta {
namespace {

using testing::EigenModel;
using testing::ResultArray;
using testing::ResultFile;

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
    const std::string argument = driver::memory_argument_for(c.words);
    EXPECT_EQ(argument, c.argument) << c.words;
    // The start-up turns the argument into at least the words asked for.
    EXPECT_GE(std::trunc(utilities::leading_number(argument) * 1e6), static_cast<double>(c.words)) << c.words;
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
  for (const Case& c : cases) EXPECT_EQ(driver::words_for_arrays(c.next_free, c.arrays), c.words) << c.next_free;
}

// A whole run on a work array of exactly `words` words, with nothing on the
// console and standard error into a file, in a runtime of its own; the
// main routine's result.
std::int32_t run_with(std::int64_t words, const std::string& dir) {
  Runtime runtime;
  const RuntimeScope scope(runtime);
  const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  runtime.platform.error_fd = err;
  std::vector<std::int32_t> memory(static_cast<std::size_t>(words), -7);
  auto nwiwa = static_cast<std::int32_t>(words);
  const std::string model = dir + "/model.raf";
  const std::string report = dir + "/report.txt";
  const std::array<std::string_view, 2> names{model, report};
  const std::int32_t result = meigpri(Words{reinterpret_cast<std::byte*>(memory.data()), words}, nwiwa, names, 0);
  platform::close_all_units();
  ::close(err);
  return result;
}

ResultFile model_with(const std::function<void(ResultFile&)>& change, const EigenModel& model = {}) {
  ResultFile file = testing::eigen_model(model);
  change(file);
  return file;
}

// The words found from the file alone are exactly what its run needs: a
// work array of that many words runs, one word fewer does not.
TEST(Sizing, AResultFileIsSizedToExactlyTheWordsItsRunNeeds) {
  struct Case {
    const char* what;
    ResultFile file;
  };
  const auto same = [](ResultFile&) {};
  const Case cases[] = {
      {"small model", model_with(same)},
      {"4 modes of 2,000 nodes", model_with(same, {.nnp = 2000, .neig = 4})},
      {"single-precision modes", model_with(same, {.nnp = 500, .neig = 3, .eigen_type = "RE"})},
      {"three step blocks", model_with([](ResultFile& f) { f.steps = 3; })},
      // The merge's scratch array, 12 words a record, outgrows every array
      // of the run.
      {"a catalogue of 9,000 records", model_with([](ResultFile& f) { f.highest_number = 9000; })},
      // Renumbered, duplicated and unknown names: each name of the table
      // takes the record of its lowest writer number.
      {"renumbered names",
       model_with([](ResultFile& f) {
         ResultArray second = *find_array(f, "MSTRU");
         second.ints.resize(3000);
         second.writer_number = 25;
         find_array(f, "MSTRU")->writer_number = 31;
         find_array(f, "EIGPER")->writer_number = 40;
         f.arrays.push_back(second);
         f.arrays.push_back({.name = "UNKNOWN", .category = "STRU", .type = "IN", .ints = std::vector(5000, 1)});
       })},
      // The merge's scratch array gives its record up: a file's own MSCRA
      // is never recalled.
      {"a file array named MSCRA",
       model_with([](ResultFile& f) {
         f.arrays.push_back({.name = "MSCRA", .category = "STRU", .type = "IN", .ints = std::vector(5000, 1)});
       })},
  };
  for (const Case& c : cases) {
    const std::string dir = testing::temp_dir();
    ASSERT_EQ(write_result_file(dir + "/model.raf", c.file), 0) << c.what;
    const std::int64_t words = driver::words_for_result_file(dir + "/model.raf");
    ASSERT_GT(words, 0) << c.what;
    EXPECT_EQ(run_with(words, dir), 0) << c.what << ": " << testing::read_file(dir + "/err");
    EXPECT_EQ(run_with(words - 1, dir), -1) << c.what;
  }
}

// The sizing reads the file only: a file of format version 0, which the
// run converts in place, is sized as it will be once converted, and left
// as it is.
TEST(Sizing, AFileOfVersionZeroIsSizedUnchanged) {
  const std::string dir = testing::temp_dir();
  const std::string path = dir + "/model.raf";
  ASSERT_EQ(write_result_file(path, testing::eigen_model({.nnp = 200, .neig = 3})), 0);
  const std::int64_t words = driver::words_for_result_file(path);
  std::string bytes = testing::read_file(path);
  // The version field, characters 9 to 12 of the control record; the
  // directory fits one page, so nothing else of a version-0 file differs.
  bytes.replace(8, 4, "   0");
  testing::write_file(path, bytes);
  EXPECT_EQ(driver::words_for_result_file(path), words);
  EXPECT_EQ(testing::read_file(path), bytes);
}

TEST(Sizing, AFileThatCannotBeSizedGivesNothing) {
  const std::string dir = testing::temp_dir();
  testing::write_file(dir + "/text.raf", std::string(4096, 'x'));
  ResultFile no_catalogue = model_with([](ResultFile& f) { f.base = 99; });
  ASSERT_EQ(write_result_file(dir + "/base.raf", no_catalogue), 0);
  for (const std::string name : {"missing.raf", "text.raf", "base.raf", ""}) {
    EXPECT_EQ(driver::words_for_result_file(dir + "/" + name), 0) << name;
  }
}

}  // namespace
}  // namespace vinta
