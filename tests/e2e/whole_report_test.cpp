// The report as other processes see it while the program runs: a run that
// is killed, two runs on one name, a report that is where the console
// goes, and readers that leave. Each run is a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/result_file.h"

namespace vinta::testing {
namespace {

namespace fs = std::filesystem;

// A started program: its process and the file of its standard error.
struct Child {
  pid_t pid = -1;
  std::string err_path;
};

// Starts the program in `dir` with the given descriptors as its standard
// input and output (-1: /dev/null) and error (-1: a file of its own), with
// the signal `ignored` (0: none) ignored from the start.
Child start(const std::string& dir, const std::vector<std::string>& args, int in, int out, int error = -1,
            int ignored = 0) {
  Child child;
  child.err_path = dir + "/stderr." + std::to_string(::getpid()) + "." + std::to_string(std::rand());
  child.pid = ::fork();
  if (child.pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || err < 0 || ::chdir(dir.c_str()) != 0) _exit(127);
    ::dup2(in >= 0 ? in : null, 0);
    ::dup2(out >= 0 ? out : null, 1);
    ::dup2(error >= 0 ? error : err, 2);
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    std::vector<std::string> words = {VINTA_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// The wait status of the child; one that has not ended within a minute
// is killed, so that a run that hangs fails the test instead of stopping it.
int finish(const Child& child) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (::waitpid(child.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the run did not end";
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

std::string error_text(const Child& child) {
  const std::string text = read_file(child.err_path);
  fs::remove(child.err_path);
  return text;
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A model whose report takes a while: some 30 MB of node lines.
std::string big_model(const std::string& dir, std::int32_t nnp = 100'000, std::int32_t neig = 4) {
  EigenModel model;
  model.nnp = nnp;
  model.neig = neig;
  const std::string path = dir + "/model.raf";
  EXPECT_EQ(write_result_file(path, eigen_model(model)), 0);
  return path;
}

// The report a run without disturbance writes, made in a folder of its own.
std::string normal_report(const std::string& model) {
  const std::string dir = temp_dir();
  fs::copy_file(model, dir + "/model.raf");
  const Child child = start(dir, {"10", "model.raf", "report.txt"}, -1, -1);
  EXPECT_EQ(finish(child), 0) << error_text(child);
  return read_file(dir + "/report.txt");
}

// The size of the report's temporary file in the folder, -1 while there is
// none.
std::int64_t temporary_bytes(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".report.txt.") && name.ends_with(".partial")) {
      std::error_code ec;
      const auto bytes = fs::file_size(entry.path(), ec);
      return ec ? -1 : static_cast<std::int64_t>(bytes);
    }
  }
  return -1;
}

// A run ended by a signal while its report is half written leaves nothing
// under the report's name and no temporary file, and ends by that signal; a
// signal ignored from the start stays ignored and the run goes on. A run
// that ends before the signal reaches it is tried again.
TEST(WholeReport, ASignalPartWayLeavesNoReportAndEndsByTheSignal) {
  const std::string dir = temp_dir();
  big_model(dir);
  struct Case {
    int signal_number;
    bool ignored;
  };
  const std::string whole = normal_report(dir + "/model.raf");
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGHUP, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.ignored ? ", ignored" : ""));
    int status = 0;
    std::string err;
    bool struck = false;
    for (int attempt = 0; attempt < 10 && !struck; ++attempt) {
      const Child child = start(dir, {"10", "model.raf", "report.txt"}, -1, -1, -1, c.ignored ? c.signal_number : 0);
      // The signal goes when the temporary file has grown.
      bool ended = false;
      while (temporary_bytes(dir) <= 0 && !ended) {
        ended = ::waitpid(child.pid, &status, WNOHANG) == child.pid;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (!ended) {
        ::kill(child.pid, c.signal_number);
        status = finish(child);
      }
      err = error_text(child);
      // Too late: the run was done before the signal.
      struck = !ended && (c.ignored || !WIFEXITED(status));
      if (!struck) fs::remove(dir + "/report.txt");
    }
    ASSERT_TRUE(struck) << "no run was caught writing its report";
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
      EXPECT_TRUE(read_file(dir + "/report.txt") == whole);
      fs::remove(dir + "/report.txt");
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status << "\n" << err;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
    EXPECT_EQ(names_in(dir), std::set<std::string>{"model.raf"});
  }
}

// Two runs that write one report name at the same time both succeed, and
// the name holds one whole report, as a run alone writes it.
TEST(WholeReport, TwoRunsOnOneNameLeaveOneWholeReport) {
  const std::string dir = temp_dir();
  big_model(dir, 50'000, 2);
  const std::string whole = normal_report(dir + "/model.raf");
  for (int round = 0; round < 3; ++round) {
    const Child first = start(dir, {"10", "model.raf", "report.txt"}, -1, -1);
    const Child second = start(dir, {"10", "model.raf", "report.txt"}, -1, -1);
    EXPECT_EQ(finish(first), 0) << error_text(first);
    EXPECT_EQ(finish(second), 0) << error_text(second);
    error_text(first);
    error_text(second);
    EXPECT_TRUE(read_file(dir + "/report.txt") == whole);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"model.raf", "report.txt"}));
  }
}

// A report named like the file standard input, output or error is
// connected to is refused before anything is written: exit 1, the message,
// and the file and the result file as they were (standard output keeps
// what the console wrote into it).
TEST(WholeReport, AReportThatIsAStandardFileIsRefused) {
  const std::string refusal =
      "  *** The report file is standard input, output or error and is not written over: ";
  struct Case {
    const char* name;
    int fd;  // which standard file is the report
    std::vector<std::string> args;
    std::string report;  // its name
  };
  const Case cases[] = {
      {"standard output", 1, {"10", "model.raf", "out.txt"}, "out.txt"},
      {"standard output, named through a link", 1, {"10", "model.raf", "link.txt"}, "link.txt"},
      {"standard input, the answers", 0, {"10", "model.raf"}, "answers.txt"},
      {"standard error", 2, {"10", "model.raf", "err.txt"}, "err.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = temp_dir();
    const std::string model = big_model(dir, 3, 2);
    const std::string model_bytes = read_file(model);
    const std::string file = dir + "/" + (c.report == "link.txt" ? "out.txt" : c.report);
    if (c.report == "link.txt") {
      ASSERT_EQ(::symlink("out.txt", (dir + "/link.txt").c_str()), 0);
    }
    write_file(file, c.fd == 0 ? c.report + "\n" : "");
    const int fd = ::open(file.c_str(), (c.fd == 0 ? O_RDONLY : O_WRONLY | O_APPEND) | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Child child = start(dir, c.args, c.fd == 0 ? fd : -1, c.fd == 1 ? fd : -1, c.fd == 2 ? fd : -1);
    const int status = finish(child);
    ::close(fd);
    const std::string err = error_text(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << err;
    EXPECT_TRUE(read_file(model) == model_bytes);
    if (c.fd == 0) {
      EXPECT_EQ(read_file(file), c.report + "\n");
    } else if (c.fd == 1) {
      EXPECT_TRUE(read_file(file).starts_with("\n\n 10 million words successfully allocated")) << read_file(file);
    }
    // Standard error may be the report's file itself: the refusal is in it.
    const std::string said = c.fd == 2 ? read_file(file) : err;
    EXPECT_NE(said.find(refusal + c.report + "\r\n"), std::string::npos) << said;
  }
}

// A reader that leaves: the report going into a FIFO fails like any
// failed write, with its message; standard output into a pipe ends the run
// with exit 1 and nothing said, and the report is written whole all the
// same. Neither ends the run by SIGPIPE.
TEST(WholeReport, AReaderThatLeavesIsAFailedWrite) {
  const std::string dir = temp_dir();
  big_model(dir, 20'000, 2);  // a report much longer than a pipe holds
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
  const int reader = ::open((dir + "/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Child into_fifo = start(dir, {"10", "model.raf", "pipe"}, -1, -1);
  pollfd ready{reader, POLLIN, 0};
  char some[512];
  ASSERT_EQ(::poll(&ready, 1, 20'000), 1);
  EXPECT_GT(::read(reader, some, sizeof some), 0);
  ::close(reader);
  int status = finish(into_fifo);
  std::string err = error_text(into_fifo);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << err;
  EXPECT_NE(err.find("  *** The report file could not be written completely (system error 32)\r\n"),
            std::string::npos)
      << err;

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const Child into_pipe = start(dir, {"10", "model.raf", "report.txt"}, -1, ends[1]);
  ::close(ends[1]);
  status = finish(into_pipe);
  err = error_text(into_pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << err;
  EXPECT_EQ(err, "");
  EXPECT_TRUE(read_file(dir + "/report.txt") == normal_report(dir + "/model.raf"));
}

}  // namespace
}  // namespace vinta::testing
