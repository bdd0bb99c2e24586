// Runs the rafdump program on files in a test folder and checks, on every
// run, that the watched files' bytes are the same afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vinta::testing {

struct DumpResult {
  int exit_code = -1;
  int signal = 0;              // the signal that ended it, 0 when none did
  std::string out;             // empty when standard output went elsewhere
  std::string err;
  std::int64_t peak_kib = 0;   // the run's peak resident memory, when measured
};

struct DumpOptions {
  std::string stdout_path;            // where standard output goes; empty: captured in `out`
  std::vector<std::string> watched;   // more files (relative to cwd) that must not change
  bool measure_memory = false;        // fill in peak_kib
  bool reader_gone = false;           // standard output is a pipe whose reader has left
  std::int64_t address_space_limit = 0;  // bytes; 0: no limit
  std::vector<std::string> environment{};  // NAME=VALUE, added to the test's own
};

// Runs rafdump with the arguments in folder `cwd`; `watched` (relative to
// cwd, may be empty) is the file whose bytes must not change.
DumpResult run_rafdump(const std::string& cwd, const std::vector<std::string>& args, const std::string& watched,
                       const DumpOptions& options = {});

// The expected file of that name in tests/rafdump/expected, for the output
// `actual`.
std::string expected(const std::string& name, const std::string& actual);

}  // namespace vinta::testing
