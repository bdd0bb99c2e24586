/*
 * Resets the file library first, then its support layer, and the platform last.
 */
#include "tests/support/raf_state.h"

#include "raflib/reset.h"
#include "raflib/support/reset.h"
#include "tests/support/clean_state.h"

namespace vinta::testing {

void reset_raf_state() {
  raf::reset_state();
  raf::support::reset_state();
  reset_platform_state();
}

}  // namespace vinta::testing
