// Puts the library's support state back to what a process starts with.
#pragma once

namespace vinta::raf::support {

// Clears the conversion pair, the machine identity, the message setup (no
// class words, no output units) and the current context.
void reset_state();

}  // namespace vinta::raf::support
