// Puts RAFLIB's own state back to what a process starts with.
#pragma once

namespace vinta::raf {

// Disconnects the unit of every slot in use (without writing anything back),
// empties the file table, sets the write counter, version and revision to 0
// and zeroes the control-record scratch buffers. The support layer below
// has its own reset.
void reset_state();

}  // namespace vinta::raf
