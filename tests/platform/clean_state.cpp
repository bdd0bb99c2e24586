// Every test of this program starts and ends with the state of a fresh
// process for the platform.
#include "tests/support/clean_state.h"

namespace vinta::testing {
namespace {

[[maybe_unused]] const bool installed = install_clean_state(reset_platform_state);

}  // namespace
}  // namespace vinta::testing
