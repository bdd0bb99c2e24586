#include "dms/state.h"

#include "platform/bound_runtime.h"

namespace vinta::dms {

State& state() { return platform::bound_part(&platform::RuntimeParts::dms); }

}  // namespace vinta::dms
