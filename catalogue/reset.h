// Puts the catalogue back to what a process starts with. Its tables live in
// DMS arrays inside the work array; outside it there is only the name of the
// array the last recall handled.
#pragma once

namespace vinta::catalogue {

void reset_state();

}  // namespace vinta::catalogue
