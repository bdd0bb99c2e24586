#include "platform/state.h"

#include "platform/bound_runtime.h"

namespace vinta::platform {

State::~State() {
  for (const detail::Unit& u : units) {
    if (u.out.fd >= 0) real_system_calls().close(u.out.fd);
  }
}

Calls& calls() { return bound_part(&RuntimeParts::calls); }

State& state() { return bound_part(&RuntimeParts::platform); }

}  // namespace vinta::platform
