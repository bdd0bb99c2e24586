// Messages and the end of output.
#include "platform/units.h"
#include "rafdump/rafdump.h"

namespace vinta::rafdump {

void report(std::string_view text) {
  std::string line = "rafdump: ";
  line += text;
  platform::write_error_line(line);
}

bool finish_output() {
  if (platform::flush_all() == 0) return true;
  report("cannot write to standard output");
  return false;
}

int RDMAIN(const Options& options) {
  int code = kDone;
  if (options.modes) {
    code = dump_modes(options);
  } else if (!options.array.empty() || options.number != 0) {
    code = dump_array(options);
  } else {
    code = dump_header(options);
  }
  if (!finish_output()) code = kUnreadable;
  return code;
}

}  // namespace vinta::rafdump
