// Temporary: resets what the layers already let us reach from outside. To be
// replaced by the reset that covers every layer's private state.
#include "driver/reset.h"

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/units.h"
#include "raflib/state.h"
#include "raflib/support/context.h"
#include "raflib/support/conversion.h"

namespace vinta {

void reset_all_state() {
  platform::clear_faults();
  platform::set_fixed_clock(nullptr);
  // Every unit but the keyboard and the console, which stay open.
  for (int unit = 0; unit < 100; ++unit) {
    if (unit != platform::kKeyboard && unit != platform::kConsole) platform::close_unit(unit);
  }
  for (std::int32_t i = 1; i <= raf::kSlots; ++i) raf::clear_slot(i);
  raf::set_current(0);
  raf::context() = {};
  raf::conversion() = {};
  raf::library().iwfile = 0;
}

}  // namespace vinta
