// The process entry: sizes and allocates the work array from the command
// line, runs the main routine and turns its result into the exit code.
#pragma once


namespace vinta {
struct Runtime;
}  // namespace vinta

namespace vinta::driver {

// Runs the whole program in a runtime of its own, from the state of a fresh
// process, and returns the process exit code.
int run_program(int argc, char** argv);
// The same in the given runtime, bound to this thread for the run; what it
// holds before (a test's fixed clock or planned faults) applies to the run.
int run_program(Runtime& runtime, int argc, char** argv);

}  // namespace vinta::driver
