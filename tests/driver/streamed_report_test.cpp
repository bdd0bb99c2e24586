// The mode array read from the file in blocks as the report is written,
// against the same runs with every array read whole into the work array:
// console, standard error and report byte for byte the same, for models of
// either byte order and precision, with or without workers, and when the
// mode array's reads fail part-way or the file ends inside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/recall.h"
#include "driver/report.h"
#include "driver/startup.h"
#include "platform/call_faults.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "runtime/runtime.h"
#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/result_file.h"

namespace vinta::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err, report;
  bool report_exists = false;
  std::int64_t mmaps = 0;  // memory mappings the run asked for
};

// A bad spot on the disk: every read that reaches byte `at` of a file
// fails with EIO. The table's entries are plain functions, so the spot is
// kept in this object of static duration, set afresh before each run.
struct BadSpot {
  std::atomic<std::int64_t> at{-1};
  platform::SystemCalls below;
};
BadSpot& bad_spot() {
  static BadSpot spot;
  return spot;
}

struct RunSetup {
  bool whole = false;   // every array read whole into the work array
  int workers = -1;     // -1: the program's own choice
  std::int64_t bad_spot = -1;
  std::int64_t failing_mmap = 0;  // the mapping that fails, from 1; 0: none
};

// One run of the program in this process on a copy of the result file,
// answering the two file names.
Outcome run(const std::string& model, const RunSetup& setup) {
  const fs::path dir = fs::path(testing::temp_dir()) / ("run" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(std::rand()));
  fs::create_directories(dir);
  fs::copy_file(model, dir / "model.raf");
  testing::write_file((dir / "answers").string(), "model.raf\nreport.txt\n");
  Outcome o;
  {
    const InFolder folder(dir);
    const StandardFiles files((dir / "answers").string(), (dir / "stdout").string(), (dir / "stderr").string());
    Runtime runtime;
    {
      const RuntimeScope setting_up(runtime);
      static const platform::DateTime fixed{2024, 5, 17, 9, 30, 0};
      platform::set_fixed_clock(&fixed);
      catalogue::allow_deferred_data(!setup.whole);
      driver::set_node_line_workers(setup.workers);
      platform::count_calls();
      if (setup.failing_mmap > 0) {
        platform::plan_call_fault({platform::Call::Mmap, setup.failing_mmap, platform::CallEffect::Fail, ENOMEM});
      }
      if (setup.bad_spot >= 0) {
        bad_spot().at = setup.bad_spot;
        bad_spot().below = platform::system_calls().table;
        platform::system_calls().table.pread = [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
          const std::int64_t at = bad_spot().at;
          if (offset <= at && at < offset + static_cast<off_t>(size)) {
            errno = EIO;
            return -1;
          }
          return bad_spot().below.pread(fd, data, size, offset);
        };
      }
    }
    std::vector<std::string> words = {"vinta", "10"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    o.code = driver::run_program(runtime, static_cast<int>(argv.size()), argv.data());
    const RuntimeScope counting(runtime);
    o.mmaps = platform::call_count(platform::Call::Mmap);
  }
  o.out = testing::read_file((dir / "stdout").string());
  o.err = testing::read_file((dir / "stderr").string());
  o.report_exists = fs::exists(dir / "report.txt");
  o.report = testing::read_file((dir / "report.txt").string());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return o;
}

void expect_same(const Outcome& streamed, const Outcome& whole) {
  EXPECT_EQ(streamed.code, whole.code);
  EXPECT_EQ(streamed.out, whole.out);
  EXPECT_EQ(streamed.err, whole.err);
  EXPECT_EQ(streamed.report_exists, whole.report_exists);
  EXPECT_TRUE(streamed.report == whole.report) << "the reports differ: " << streamed.report.size() << " bytes\n" << streamed.report.substr(0, 600);
}

struct Model {
  const char* name;
  std::int32_t nnp, neig;
  const char* eigen_type;
  std::int32_t computer_type;
  bool big_endian;
  bool version_zero = false;  // format version 0, converted by the run
};

// Several blocks per mode and several reads of the array, node counts that
// end blocks and records part-way, both byte orders and precisions.
constexpr Model kModels[] = {
    {"small", 3, 2, "DP", 0, false},
    {"blocks and reads", 30011, 11, "DP", 0, false},
    {"single precision", 20011, 7, "RE", 0, false},
    {"big-endian", 17001, 9, "DP", 12, true},
    {"big-endian single", 9001, 5, "RE", 12, true},
    {"version 0", 12001, 4, "DP", 0, false, true},
};

std::string model_file(const Model& m) {
  EigenModel model;
  model.nnp = m.nnp;
  model.neig = m.neig;
  model.eigen_type = m.eigen_type;
  const std::string path = eigen_model_file(model, m.computer_type, m.big_endian);
  if (m.version_zero) {
    // The version field, characters 9 to 12 of the control record; the
    // directory fits one page, so nothing else of a version-0 file differs.
    std::string bytes = testing::read_file(path);
    bytes.replace(8, 4, "   0");
    testing::write_file(path, bytes);
  }
  return path;
}

TEST(ReportStreamed, SameAsTheWholeRead) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    const std::string file = model_file(m);
    const Outcome whole = run(file, {.whole = true});
    ASSERT_EQ(whole.code, 0) << whole.out << whole.err;
    for (const int workers : {0, 3}) {
      SCOPED_TRACE(workers);
      expect_same(run(file, {.workers = workers}), whole);
    }
  }
}

// The buffers of the blocks are the run's last memory mapping: when it
// cannot be had, the array is read whole after all, and the run is the same.
TEST(ReportStreamed, WithoutRoomForTheBlocksTheArrayIsReadWhole) {
  const std::string file = model_file(kModels[1]);
  const Outcome whole = run(file, {.whole = true});
  for (const int workers : {0, 3}) {
    SCOPED_TRACE(workers);
    const Outcome clean = run(file, {.workers = workers});
    ASSERT_GT(clean.mmaps, 1);
    expect_same(run(file, {.workers = workers, .failing_mmap = clean.mmaps}), whole);
  }
}

// A read that fails inside the mode array, early or late in it, and a file
// that ends inside it: the run fails as it did when the array was read
// whole, with the same messages, and the report holds what it held then;
// whether the workers read the values (this computer's doubles) or the
// writer's thread reads and converts them (big-endian ones).
TEST(ReportStreamed, FailuresInsideTheModeArray) {
  for (const Model& m : {Model{"several reads", 60013, 6, "DP", 0, false},
                         Model{"several big-endian reads", 30011, 5, "DP", 12, true}}) {
    SCOPED_TRACE(m.name);
    const std::string file = model_file(m);
    const auto size = static_cast<std::int64_t>(fs::file_size(file));
    for (const double where : {0.5, 0.97}) {
      SCOPED_TRACE(where);
      const auto at = static_cast<std::int64_t>(where * static_cast<double>(size));
      const Outcome whole = run(file, {.whole = true, .bad_spot = at});
      ASSERT_EQ(whole.code, 1) << whole.out << whole.err;
      ASSERT_NE((whole.err + whole.report).find("Cannot read from file"), std::string::npos) << whole.err;

      for (const int workers : {0, 3}) expect_same(run(file, {.workers = workers, .bad_spot = at}), whole);
    }
    const std::string cut = testing::temp_dir() + "/cut.raf";
    fs::copy_file(file, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, static_cast<std::uintmax_t>(size * 4 / 5));
    const Outcome whole = run(cut, {.whole = true});
    ASSERT_EQ(whole.code, 1) << whole.out << whole.err;
    ASSERT_NE((whole.err + whole.report).find("Cannot read from file"), std::string::npos) << whole.err;
    expect_same(run(cut, {}), whole);
  }
}

}  // namespace
}  // namespace vinta::testing
