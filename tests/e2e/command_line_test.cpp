// The program as a script runs it: file names on the command line, names
// that do not fit, the reasons a run gives on standard error, and the help
// and version texts. Compared with the golden outputs kept beside this test.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/golden.h"
#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/result_file.h"

namespace vinta::testing {
namespace {

std::function<void(const std::string&)> model_file(const ResultFile& file, const std::string& name = "model.raf") {
  return [file, name](const std::string& dir) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    ASSERT_EQ(write_result_file(dir + "/" + name, file), 0);
  };
}

WholeRun named_run(const std::string& name, const std::vector<std::string>& args, const std::string& input,
                   int exit_code, const ResultFile& file = eigen_model()) {
  WholeRun run;
  run.name = name;
  run.make = model_file(file);
  run.args = args;
  run.input = input;
  run.exit_code = exit_code;
  run.unchanged = {"model.raf"};
  return run;
}

TEST(CommandLine, NamesGivenAreNotAskedFor) {
  WholeRun both = named_run("names-on-the-command-line", {"10", "model.raf", "report.txt", "ignored"}, "", 0);
  both.reports = {"report.txt"};
  check_whole_run(both);

  WholeRun result_only = named_run("result-name-on-the-command-line", {"10", "model.raf"}, "report.txt\n", 0);
  result_only.reports = {"report.txt"};
  check_whole_run(result_only);

  // A given result file without eigenmodes cannot be replaced by another
  // answer: the run fails instead of opening the same file again.
  EigenModel no_modes;
  no_modes.neig = 0;
  WholeRun empty = named_run("given-result-file-without-eigenmodes", {"10", "model.raf", "report.txt"}, "", 1,
                             eigen_model(no_modes));
  empty.reports = {"report.txt"};
  check_whole_run(empty);

  // A file name given first is taken for the memory argument.
  WholeRun swapped = named_run("file-name-given-first", {"model.raf", "report.txt"}, "", 1);
  swapped.absent = {"report.txt"};
  check_whole_run(swapped);
}

TEST(CommandLine, NamesThatDoNotFitAreRefused) {
  // Cut to their fields these names would be valid: the result name to a
  // model that exists, the report names to files in an existing folder.
  const std::string result_name = "./" + std::string(250, 'm') + ".raf";  // 256 characters
  const std::string cut_result = result_name.substr(0, 255);
  const std::string report_name = "out/" + std::string(249, 'r') + ".txt";  // 257 characters
  const std::string cut_report = report_name.substr(0, 256);
  const auto make = [&](const std::string& dir) {
    model_file(eigen_model())(dir);
    model_file(eigen_model(), cut_result)(dir);
    std::filesystem::create_directories(dir + "/out");
  };
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"result-name-too-long-given", {"10", result_name, "report.txt"}, ""},
      {"result-name-too-long-typed", {}, result_name + "\nreport.txt\n"},
      {"report-name-too-long-given", {"10", "model.raf", report_name}, ""},
      {"report-name-too-long-typed", {}, "model.raf\n" + report_name + "\n"},
  };
  for (const Case& c : cases) {
    WholeRun run = named_run(c.name, c.args, c.input, 1);
    run.make = make;
    run.absent = {"report.txt", report_name, cut_report};
    run.unchanged = {"model.raf", cut_result};
    check_whole_run(run);
  }

  // A name that fits exactly is used whole.
  const std::string dir = temp_dir();
  make(dir);
  RunOptions options;
  options.cwd = dir;
  const RunResult fits = run_vinta({"10", "model.raf", cut_report}, "", options);
  EXPECT_EQ(fits.exit_code, 0);
  EXPECT_EQ(fits.err, "");
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + cut_report));
}

TEST(CommandLine, AReportThatCannotBeOpenedSaysWhy) {
  WholeRun no_folder = named_run("report-in-a-missing-folder", {"10", "model.raf", "none/r.txt"}, "", 1);
  check_whole_run(no_folder);
  WholeRun folder = named_run("report-named-like-a-folder", {"10", "model.raf", "out"}, "", 1);
  folder.make = [](const std::string& dir) {
    model_file(eigen_model())(dir);
    std::filesystem::create_directories(dir + "/out");
  };
  check_whole_run(folder);
}

// The model of the end-to-end benchmark, 20 modes of 50,000 nodes, does not
// fit into the default work array; the size the run suggests then does.
TEST(CommandLine, TheSuggestedMemoryArgumentIsEnough) {
  EigenModel big;
  big.nnp = 50'000;
  big.neig = 20;
  big.title = {"20 modes of 50,000 nodes"};
  const ResultFile file = eigen_model(big);
  WholeRun small = named_run("work-array-too-small-for-the-modes", {}, "model.raf\nreport.txt\n", 1, file);
  small.reports = {"report.txt"};
  small.unchanged = {};
  check_whole_run(small);

  const std::string dir = temp_dir();
  model_file(file)(dir);
  RunOptions options;
  options.cwd = dir;
  const RunResult result = run_vinta({"12.1", "model.raf", "report.txt"}, "", options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_GT(std::filesystem::file_size(dir + "/report.txt"), 80'000'000u);
}

// The texts come before the work array is allocated: standard output holds
// no allocation line.
TEST(CommandLine, HelpAndVersion) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"help", {"--help"}}, {"help-short", {"-h", "model.raf"}}, {"version", {"--version"}}};
  for (const Case& c : cases) {
    WholeRun run = named_run(c.name, c.args, "", 0);
    run.unchanged = {};
    check_whole_run(run);
  }
}

}  // namespace
}  // namespace vinta::testing
