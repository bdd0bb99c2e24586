// The reset of the tier with the file library: the library, its support
// layer and the platform.
#pragma once

namespace vinta::testing {

void reset_raf_state();

}  // namespace vinta::testing
