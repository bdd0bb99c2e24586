/*
 * Fetches the catalogue's state from the bound runtime at each call.
 */
#include "catalogue/state.h"

#include "platform/bound_runtime.h"

namespace vinta::catalogue {

State& state() { return platform::bound_part(&platform::RuntimeParts::catalogue); }

}  // namespace vinta::catalogue
