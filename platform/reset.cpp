#include "platform/reset.h"

#include "platform/call_faults.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/system_calls.h"
#include "platform/unit_table.h"

namespace vinta::platform {

void reset_state() {
  // The real calls first, so that the files are closed by the system
  // itself and not by a test's replacement.
  clear_call_faults();
  restore_system_calls();
  set_fixed_clock(nullptr);
  detail::reset_units();
  detail::reset_text_units();
  detail::reset_input();
  detail::reset_cpu();
}

}  // namespace vinta::platform
