// rafdump's memory on a directory of a million entries: every output form
// must stay under 64 MiB, however long its output.
//
// The bound is a property of the program, not a speed goal, so it is
// checked here on the child process itself: its peak resident memory, as
// wait4 reports it (ru_maxrss, taken by tools/peak_memory.cpp). That measures what the bound is about
// (memory really used) where an address-space limit would also count the
// libraries mapped and fail by a crash instead of a figure. Builds with
// AddressSanitizer keep freed memory aside and shadow all of it, so there
// the forms run and their output is checked, but the figure is not.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/rafdump/fixtures.h"
#include "tests/rafdump/run.h"
#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"
#include "tests/support/sanitizers.h"

namespace vinta::testing {
namespace {

constexpr std::int32_t kEntries = 1'000'000;
constexpr std::int64_t kBoundKib = 64 * 1024;

// The eigenmode model with MFPMAX = 1,000,000, every entry beyond its own
// arrays allocated and empty, and NP = NR = 0, so that its post array's
// step number is allocated for every step.
std::string million_entry_folder() {
  ResultFile f = byte_model(15, false);
  f.max_arrays = kEntries;
  f.np = 0;
  f.nr = 0;
  const std::string dir = folder_with(f);
  std::string bytes = read_file(dir + "/" + kFile);
  for (std::int32_t n = 1; n <= kEntries; ++n) {
    char* entry = bytes.data() + 2 * kRafRecordBytes + 16 * static_cast<std::size_t>(n - 1);
    std::int32_t address = 0;
    std::memcpy(&address, entry, 4);
    if (address != 0) continue;
    const std::int32_t words[4] = {3, 1, 0, 0};
    std::memcpy(entry, words, sizeof words);
  }
  write_file(dir + "/" + kFile, bytes);
  return dir;
}

bool whole_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return nlohmann::json::accept(in);
}

TEST(RafdumpMemory, AMillionDirectoryEntriesStayUnder64MiBInEveryForm) {
  const std::string dir = million_entry_folder();
  struct Form {
    std::vector<std::string> args;
    bool json;
  };
  const std::vector<Form> forms = {
      {{}, false},
      {{"--json"}, true},
      {{"--modes"}, false},
      {{"--modes", "--csv"}, false},
      {{"--modes", "--json"}, true},
      {{"--modes", "--npy", "m"}, false},
      {{"--array", "EIGMOD"}, false},
      {{"--array", "EIGMOD", "--csv"}, false},
      {{"--array", "EIGMOD", "--json"}, true},
      {{"--array", "EIGMOD", "--npy", "a.npy"}, false},
      {{"--number", "500000", "--json"}, true},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(::testing::PrintToString(form.args));
    std::vector<std::string> args = form.args;
    args.push_back(kFile);
    const std::string out = temp_dir() + "/out";
    const DumpResult r = run_rafdump(dir, args, kFile, DumpOptions{out, {}, true});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (form.json) {
      EXPECT_TRUE(whole_json(out));
    }
    std::cout << "  " << ::testing::PrintToString(form.args) << ": peak " << r.peak_kib << " KiB, output "
              << std::filesystem::file_size(out) << " bytes\n";
    if (!kAddressSanitizer) {
      EXPECT_LT(r.peak_kib, kBoundKib);
    }
    std::filesystem::remove(out);
  }
  // The listing names the post array's file array once, not once a step.
  const std::string out = temp_dir() + "/out";
  ASSERT_EQ(run_rafdump(dir, {kFile}, kFile, DumpOptions{out, {}}).exit_code, 0);
  std::ifstream in(out);
  std::int64_t lines = 0;
  bool listed_once = false;
  for (std::string line; std::getline(in, line); ++lines) {
    if (line == "  DISPL     POST      DP        18      2  112") listed_once = true;
  }
  EXPECT_TRUE(listed_once);
  EXPECT_GT(lines, kEntries);
}

}  // namespace
}  // namespace vinta::testing
