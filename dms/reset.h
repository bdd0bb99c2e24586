// Puts DMS back to what a process starts with. DMS keeps its book-keeping
// inside the work array; outside it there is only the report opener's
// memory of the status it used last.
#pragma once

namespace vinta::dms {

void reset_state();

}  // namespace vinta::dms
