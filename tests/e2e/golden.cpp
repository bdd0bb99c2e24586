#include "tests/e2e/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/support/capture.h"
#include "tests/support/process.h"

namespace vinta::testing {

namespace {

const std::string kGoldenRoot = std::string(VINTA_TEST_DATA) + "/../e2e/golden";

bool updating() {
  const char* v = std::getenv("VINTA_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

// Message headers carry the time of the run ("yy-mm-dd hh:mm:ss");
// everything else must match.
std::string mask_stamps(const std::string& text) {
  static constexpr std::string_view kShape = "dd-dd-dd dd:dd:dd";
  static constexpr std::string_view kMask = "yy-mm-dd hh:mm:ss";
  std::string out = text;
  for (std::size_t at = 0; at + kShape.size() <= out.size(); ++at) {
    bool match = true;
    for (std::size_t k = 0; k < kShape.size() && match; ++k) {
      const char c = out[at + k];
      match = kShape[k] == 'd' ? (c >= '0' && c <= '9') : c == kShape[k];
    }
    if (match) out.replace(at, kShape.size(), kMask);
  }
  return out;
}

std::string first_difference(const std::string& expected, const std::string& got) {
  std::size_t n = 0;
  while (n < expected.size() && n < got.size() && expected[n] == got[n]) ++n;
  std::size_t from = n > 40 ? n - 40 : 0;
  return "first difference at byte " + std::to_string(n) + "\n  expected: ...\"" + expected.substr(from, 100) +
         "\"\n  got:      ...\"" + got.substr(from, 100) + "\"";
}

void compare(const std::string& folder, const std::string& file, const std::string& got) {
  const std::string path = folder + "/" + file;
  if (updating()) {
    std::filesystem::create_directories(folder);
    write_file(path, got);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path;
  const std::string expected = read_file(path);
  EXPECT_TRUE(expected == got) << path << ": " << first_difference(expected, got);
}

}  // namespace

void check_whole_run(const WholeRun& run) {
  SCOPED_TRACE(run.name);
  const std::string dir = temp_dir();
  run.make(dir);
  std::map<std::string, std::string> before;
  for (const std::string& f : run.unchanged) before[f] = read_file(dir + "/" + f);

  RunOptions options;
  options.cwd = dir;
  const RunResult result = run_vinta(run.args, run.input, options);

  const std::string folder = kGoldenRoot + "/" + run.name;
  EXPECT_EQ(result.exit_code, run.exit_code);
  compare(folder, "stdout", result.out);
  compare(folder, "stderr", mask_stamps(result.err));
  for (const std::string& report : run.reports) {
    ASSERT_TRUE(std::filesystem::exists(dir + "/" + report)) << "report " << report << " missing";
    compare(folder, report, read_file(dir + "/" + report));
  }
  for (const std::string& f : run.absent) {
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + f)) << f << " must not exist";
  }
  for (const auto& [f, bytes] : before) {
    EXPECT_TRUE(read_file(dir + "/" + f) == bytes) << "input file " << f << " was changed";
  }
}

}  // namespace vinta::testing
