// Every test of this program starts and ends with the state of a fresh
// process for the file library and everything below it.
#include "tests/support/clean_state.h"
#include "tests/support/raf_state.h"

namespace vinta::testing {
namespace {

[[maybe_unused]] const bool installed = install_clean_state(reset_raf_state);

}  // namespace
}  // namespace vinta::testing
