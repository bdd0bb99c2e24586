#include "driver/reset.h"

#include "catalogue/reset.h"
#include "dms/reset.h"
#include "platform/reset.h"
#include "raflib/reset.h"
#include "raflib/support/reset.h"

namespace vinta {

void reset_all_state() {
  // The driver itself keeps nothing between runs.
  catalogue::reset_state();
  dms::reset_state();
  raf::reset_state();
  raf::support::reset_state();
  platform::reset_state();
}

}  // namespace vinta
