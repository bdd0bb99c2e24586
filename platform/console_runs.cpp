// Long runs of bytes on standard output, straight from the caller's bytes.
#include <string_view>

#include "platform/state.h"
#include "platform/unit_table.h"
#include "platform/units.h"

namespace vinta::platform {

int write_console_run(std::string_view bytes) {
  detail::Stream& console = state().console;
  detail::flush_stream(console);
  detail::write_out(console, bytes.data(), bytes.size());
  return console.error;
}

}  // namespace vinta::platform
