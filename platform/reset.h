// Back to the start of the process, for tests that must not inherit
// anything from the tests before them.
#pragma once

namespace vinta::platform {

// Puts every piece of process-wide platform state back to where it was at
// start-up: the operating system's calls in the system-call table, no call
// faults armed, the system clock, every unit disconnected
// (its file closed, buffered output dropped unwritten), the console's
// buffer and first error dropped, the keyboard's buffered input forgotten,
// and the processor features decided again from the environment.
void reset_state();

}  // namespace vinta::platform
