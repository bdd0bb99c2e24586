// The reset of the tier with the catalogue: the catalogue, DMS and
// everything below them.
#pragma once

namespace vinta::testing {

void reset_result_state();

}  // namespace vinta::testing
