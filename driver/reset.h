// One call that puts every layer back to what a process starts with, so
// that the whole program (meigpri) can run many times in one process.
#pragma once

namespace vinta {

// Resets the layers from the top down: each one first lets go of what it
// holds in the layer below (RAFLIB disconnects its files), then the ground
// is reset last. Needs no work array; call it between runs.
void reset_all_state();

}  // namespace vinta
