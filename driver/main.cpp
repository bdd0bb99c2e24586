#include "driver/startup.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  // A reader that leaves is a failed write, and a run that is stopped
  // takes its unfinished report with it.
  vinta::platform::ignore_broken_pipes();
  vinta::platform::remove_temporary_file_on_signals();
  return vinta::driver::run_program(argc, argv);
}
