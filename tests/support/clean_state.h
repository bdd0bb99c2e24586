// Every test starts from the state a fresh process has: a test program
// installs its reset once, and a listener runs it before and after each test.
#pragma once

#include <functional>


namespace vinta::testing {

// The platform back to the state a fresh process has: the real system
// calls and clock, no injected faults, no unit connected.
void reset_platform_state();

// Runs `reset` before every test starts and after it ends, in every
// iteration of --gtest_repeat. Call it once per test program, from a
// namespace-scope initialiser; returns true so that it can be one.
bool install_clean_state(std::function<void()> reset);


}  // namespace vinta::testing
