// Every test starts from the state a fresh process has: a test program
// installs its reset once, and a listener runs it before and after each test.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/faults.h"

namespace vinta::testing {

// The platform's test hooks back to normal: no injected faults, the real
// clock.
void reset_platform_state();

// Runs `reset` before every test starts and after it ends, in every
// iteration of --gtest_repeat. Call it once per test program, from a
// namespace-scope initialiser; returns true so that it can be one.
bool install_clean_state(std::function<void()> reset);

// An injected fault for the lifetime of the guard: every fault is cleared
// when it ends, also when an assertion leaves the test early.
class ScopedFault {
 public:
  ScopedFault(platform::FaultKind kind, int unit, std::int64_t record, int error_number) {
    platform::inject_fault(kind, unit, record, error_number);
  }
  ~ScopedFault() { platform::clear_faults(); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace vinta::testing
