// The whole program under a limit on its address space, stepped from below
// what the work array needs up to a comfortable size: every memory the run
// takes after the work array either falls back (a smaller buffer, fewer
// workers) and the report is exactly the one of a run without a limit, or
// the run ends with exit 1 and a message. Never a signal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/result_file.h"
#include "tests/support/sanitizers.h"


namespace vinta::testing {
namespace {

constexpr std::int64_t kKiB = 1024, kMiB = 1024 * kKiB;

struct Limited {
  RunResult run;
  std::string report;
};

class MemoryLimit : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef VINTA_TEST_SANITIZER
    GTEST_SKIP() << "a sanitizer needs more address space than the limits leave";
#else
    dir_ = temp_dir();
    // Node lines in three blocks per mode, so that the workers have jobs.
    EigenModel model;
    model.nnp = 20000;
    model.neig = 2;
    ASSERT_EQ(write_result_file(dir_ + "/model.raf", eigen_model(model)), 0);
#endif
  }

  // One run of the report with the address space limited to `limit` bytes
  // (0: no limit).
  Limited run(std::int64_t limit, const std::vector<std::string>& environment) const {
    const std::string report = dir_ + "/report.txt";
    std::remove(report.c_str());
    RunOptions options;
    options.address_space_limit = limit;
    options.environment = environment;
    Limited l;
    l.run = run_vinta({"1", dir_ + "/model.raf", report}, "", options);
    l.report = read_file(report);
    return l;
  }

  // The run at the limit ended as one of the two allowed ways.
  void expect_sound(const Limited& l, const Limited& clean, std::int64_t limit, const std::string& how) const {
    SCOPED_TRACE(how + ", address space of " + std::to_string(limit / kKiB) + " KiB");
    EXPECT_EQ(l.run.signal, 0) << l.run.out << l.run.err;
    if (l.run.exit_code == 0) {
      EXPECT_EQ(l.run.out, clean.run.out);
      EXPECT_EQ(l.run.err, clean.run.err);
      EXPECT_TRUE(l.report == clean.report) << "the report differs from the one without a limit";
      return;
    }
    EXPECT_EQ(l.run.exit_code, 1) << l.run.out << l.run.err;
    EXPECT_NE((l.run.out + l.run.err).find("***"), std::string::npos) << "exit 1 without a message\n"
                                                                      << l.run.out << l.run.err;
  }

  std::string dir_;
};

TEST_F(MemoryLimit, EveryLimitGivesTheReportOrAMessage) {
  const Limited clean = run(0, {});
  ASSERT_EQ(clean.run.exit_code, 0) << clean.run.out << clean.run.err;
  ASSERT_FALSE(clean.report.empty());

  // The smallest limit a run without workers gets through: the work array
  // and everything after it fit just above it.
  const std::vector<std::string> no_workers = {"VINTA_WORKERS=0"};
  std::int64_t fails = 4 * kMiB, passes = 1024 * kMiB;
  ASSERT_EQ(run(passes, no_workers).run.exit_code, 0);
  while (passes - fails > 16 * kKiB) {
    const std::int64_t middle = (fails + passes) / 2 / (16 * kKiB) * (16 * kKiB);
    (run(middle, no_workers).run.exit_code == 0 ? passes : fails) = middle;
  }

  struct Steps {
    const char* how;
    std::vector<std::string> environment;
    std::int64_t from, to, step;
  };
  // Finely across the edge, where the report's buffers and the pipeline's
  // ring are taken or fall back, and coarsely on to where every worker's
  // thread fits.
  const Steps steps[] = {
      {"default workers", {}, passes - 2 * kMiB, passes + 2 * kMiB, 16 * kKiB},
      {"default workers", {}, passes + 2 * kMiB, passes + 64 * kMiB, kMiB},
      {"64 workers", {"VINTA_WORKERS=64"}, passes - 2 * kMiB, passes + 2 * kMiB, 32 * kKiB},
      {"64 workers", {"VINTA_WORKERS=64"}, passes + 2 * kMiB, passes + 640 * kMiB, 8 * kMiB},
  };
  int reports = 0, refusals = 0;
  for (const Steps& s : steps) {
    for (std::int64_t limit = s.from; limit <= s.to; limit += s.step) {
      const Limited l = run(limit, s.environment);
      expect_sound(l, clean, limit, s.how);
      ++(l.run.exit_code == 0 ? reports : refusals);
    }
  }
  // The steps reach from below the work array to room for everything.
  EXPECT_GT(reports, 0);
  EXPECT_GT(refusals, 0);
}

}  // namespace
}  // namespace vinta::testing
