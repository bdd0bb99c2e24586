// RAFLIB's reset: the file table and the library constants as before the
// first RAFINI. Files are dropped, not closed: a reset must not write to a
// file that a failed run left behind.
#include "raflib/reset.h"

#include "platform/units.h"
#include "raflib/control.h"
#include "raflib/state.h"

namespace vinta::raf {

void reset_state() {
  Library& state = library();
  for (const FileSlot& s : state.slots) {
    if (s.unit != 0) platform::close_unit(s.unit < 0 ? -s.unit : s.unit);
  }
  state = Library{};
  clear_control_buffers();
}

}  // namespace vinta::raf
