// Puts every piece of process-wide state of the program back to how it is at
// process start, so that a second run in the same process behaves exactly as
// the first.
#pragma once

namespace vinta { void reset_all_state(); }
