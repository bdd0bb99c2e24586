// Runs the program as a user does: arguments, answers on standard input, a
// working folder; returns what it printed and its exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vinta::testing {

struct RunResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                    // empty: the current folder
  std::int64_t address_space_limit = 0;  // bytes; 0: no limit
};

RunResult run_vinta(const std::vector<std::string>& args, const std::string& input,
                    const RunOptions& options = {});

}  // namespace vinta::testing
