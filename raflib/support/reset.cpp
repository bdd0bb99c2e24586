// The support layer's reset: every library-wide value it keeps, back to the
// value it has before RAFINI is first called.
#include "raflib/support/reset.h"

#include "raflib/support/context.h"
#include "raflib/support/conversion.h"
#include "raflib/support/machine.h"
#include "raflib/support/messages.h"

namespace vinta::raf::support {

void reset_state() {
  conversion() = ConversionState{};
  machine() = MachineIdentity{};
  clear_messages();
  context() = CurrentContext{};
}

}  // namespace vinta::raf::support
