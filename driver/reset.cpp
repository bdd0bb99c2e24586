#include "driver/reset.h"

#include "catalogue/reset.h"
#include "dms/reset.h"
#include "platform/clock.h"
#include "platform/faults.h"
#include "raflib/reset.h"
#include "raflib/support/reset.h"

namespace vinta {

void reset_all_state() {
  // The driver itself keeps nothing between runs.
  catalogue::reset_state();
  dms::reset_state();
  raf::reset_state();
  raf::support::reset_state();
  // PLATFORM RESET: once the platform layer has platform::reset_state(),
  // call it here in place of these two calls.
  platform::clear_faults();
  platform::set_fixed_clock(nullptr);
}

}  // namespace vinta
