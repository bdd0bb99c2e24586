#include "tests/rafdump/run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/capture.h"

namespace vinta::testing {

DumpResult run_rafdump(const std::string& cwd, const std::vector<std::string>& args, const std::string& watched,
                       const DumpOptions& options) {
  std::vector<std::string> files = options.watched;
  if (!watched.empty()) files.push_back(watched);
  std::vector<std::string> before;
  for (const std::string& f : files) before.push_back(read_file(cwd + "/" + f));
  const std::string dir = temp_dir();
  const std::string out_path = options.stdout_path.empty() ? dir + "/out" : options.stdout_path;
  const std::string err_path = dir + "/err";
  const std::string peak_path = dir + "/peak";
  std::vector<std::string> argv_text = {RAFDUMP_BINARY};
  if (options.measure_memory) argv_text.insert(argv_text.begin(), {PEAK_MEMORY_BINARY, peak_path});
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  DumpResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    int ends[2];
    if (options.reader_gone && (::pipe(ends) != 0 || ::close(ends[0]) != 0 || ::dup2(ends[1], 1) < 0)) ::_exit(127);
    std::vector<std::string> environment = options.environment;
    for (std::string& setting : environment) ::putenv(setting.data());
    if (options.address_space_limit > 0) {
      const auto limit = static_cast<rlim_t>(options.address_space_limit);
      const rlimit both{limit, limit};
      ::setrlimit(RLIMIT_AS, &both);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  if (options.measure_memory) result.peak_kib = std::atoll(read_file(peak_path).c_str());
  if (options.stdout_path.empty()) result.out = read_file(out_path);
  result.err = read_file(err_path);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(read_file(cwd + "/" + files[i]), before[i]) << files[i] << " was changed";
  }
  return result;
}

std::string expected(const std::string& name, const std::string& actual) {
  const std::string path = std::string(RAFDUMP_EXPECTED) + "/" + name;
  // Set when the layout is changed on purpose: the outputs become the new
  // expected files, to be read and committed with the change.
  if (std::getenv("RAFDUMP_WRITE_EXPECTED") != nullptr) write_file(path, actual);
  return read_file(path);
}

}  // namespace vinta::testing
