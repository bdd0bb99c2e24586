// rafdump --modes --csv under a limit on its address space, stepped from
// the least that lets a run without workers through up to room for every
// worker: each run writes exactly the rows of a run without a limit, or
// ends with exit 1 and a message. Never a signal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/rafdump/fixtures.h"
#include "tests/rafdump/run.h"
#include "tests/support/result_file.h"
#include "tests/support/sanitizers.h"


namespace vinta::testing {
namespace {

constexpr std::int64_t kKiB = 1024, kMiB = 1024 * kKiB;

TEST(RafdumpMemoryLimit, EveryLimitGivesTheRowsOrAMessage) {
#ifdef VINTA_TEST_SANITIZER
  GTEST_SKIP() << "a sanitizer needs more address space than the limits leave";
#else
  // Rows for several jobs, so that the workers have work.
  EigenModel model;
  model.nnp = 20000;
  model.neig = 2;
  const std::string dir = folder_with(eigen_model(model));
  auto run = [&](std::int64_t limit, const std::vector<std::string>& environment) {
    DumpOptions options;
    options.address_space_limit = limit;
    options.environment = environment;
    return run_rafdump(dir, {"--modes", "--csv", kFile}, kFile, options);
  };
  const DumpResult clean = run(0, {});
  ASSERT_EQ(clean.exit_code, 0) << clean.err;

  const std::vector<std::string> no_workers = {"VINTA_WORKERS=0"};
  std::int64_t fails = 0, passes = 1024 * kMiB;
  ASSERT_EQ(run(passes, no_workers).exit_code, 0);
  while (passes - fails > 16 * kKiB) {
    const std::int64_t middle = (fails + passes) / 2 / (16 * kKiB) * (16 * kKiB);
    (run(middle, no_workers).exit_code == 0 ? passes : fails) = middle;
  }
  struct Steps {
    std::vector<std::string> environment;
    std::int64_t to, step;
  };
  const Steps steps[] = {{{}, 64 * kMiB, 512 * kKiB}, {{"VINTA_WORKERS=64"}, 640 * kMiB, 8 * kMiB}};
  int rows = 0, refusals = 0;
  for (const Steps& s : steps) {
    for (std::int64_t limit = passes; limit <= passes + s.to; limit += limit < passes + 2 * kMiB ? 32 * kKiB : s.step) {
      SCOPED_TRACE((s.environment.empty() ? std::string("default workers") : s.environment.front()) +
                   ", address space of " + std::to_string(limit / kKiB) + " KiB");
      const DumpResult r = run(limit, s.environment);
      EXPECT_EQ(r.signal, 0) << r.err;
      if (r.exit_code == 0) {
        EXPECT_TRUE(r.out == clean.out) << "the rows differ from those without a limit";
        EXPECT_EQ(r.err, "");
        ++rows;
        continue;
      }
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_TRUE(r.err.starts_with("rafdump: ")) << r.err;
      ++refusals;
    }
  }
  EXPECT_GT(rows, 0);
  EXPECT_GT(refusals, 0);
#endif
}

}  // namespace
}  // namespace vinta::testing
