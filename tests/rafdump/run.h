// Runs the rafdump program on a file in a test folder and checks, on every
// run, that the file's bytes are the same afterwards.
#pragma once

#include <string>
#include <vector>

namespace vinta::testing {

struct DumpResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs rafdump with the arguments in folder `cwd`; `watched` (relative to
// cwd, may be empty) is the file whose bytes must not change.
DumpResult run_rafdump(const std::string& cwd, const std::vector<std::string>& args,
                       const std::string& watched);

// The expected file of that name in tests/rafdump/expected, for the output
// `actual`.
std::string expected(const std::string& name, const std::string& actual);

}  // namespace vinta::testing
