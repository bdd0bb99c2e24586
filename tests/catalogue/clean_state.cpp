// Every test of this program starts and ends with the state of a fresh
// process for the catalogue and everything below it.
#include "tests/support/clean_state.h"
#include "tests/support/result_state.h"

namespace vinta::testing {
namespace {

[[maybe_unused]] const bool installed = install_clean_state(reset_result_state);

}  // namespace
}  // namespace vinta::testing
