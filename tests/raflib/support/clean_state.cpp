// Every test of this program starts and ends with the state of a fresh
// process for the support layer and the platform.
#include "raflib/support/reset.h"
#include "tests/support/clean_state.h"

namespace vinta::testing {
namespace {

[[maybe_unused]] const bool installed = install_clean_state([] {
  raf::support::reset_state();
  reset_platform_state();
});

}  // namespace
}  // namespace vinta::testing
