#include "platform/bound_runtime.h"

namespace vinta::platform {

namespace {

constexpr RuntimeParts kNone{};

// The one piece of state outside every runtime: which runtime this thread
// works in.
constinit thread_local const RuntimeParts* bound = nullptr;

}  // namespace

const RuntimeParts& bound_parts() { return bound != nullptr ? *bound : kNone; }

const RuntimeParts* bind_parts(const RuntimeParts* parts) {
  const RuntimeParts* const before = bound;
  bound = parts;
  return before;
}

}  // namespace vinta::platform
