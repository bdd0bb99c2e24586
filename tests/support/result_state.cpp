/*
 * Resets the shared state from the top tier down: catalogue, DMS, then RAFLIB.
 */
#include "tests/support/result_state.h"

#include "catalogue/reset.h"
#include "dms/reset.h"
#include "tests/support/raf_state.h"

namespace vinta::testing {

void reset_result_state() {
  catalogue::reset_state();
  dms::reset_state();
  reset_raf_state();
}

}  // namespace vinta::testing
