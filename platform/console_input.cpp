// Keyboard input: lines read from standard input in blocks.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/state.h"
#include "platform/system_calls.h"
#include "platform/unit_table.h"
#include "platform/units.h"

namespace vinta::platform {

namespace {

bool fill_input() {
  State& st = state();
  Input& in = st.input;
  if (in.ended) return false;
  if (in.pos > 0) {
    in.data.erase(in.data.begin(), in.data.begin() + static_cast<std::ptrdiff_t>(in.pos));
    in.pos = 0;
  }
  char block[4096];
  for (int interruptions = 0;;) {
    ssize_t n = system_calls().read(st.keyboard_fd, block, sizeof block);
    if (n < 0 && errno == EINTR && ++interruptions < detail::kMaxInterruptions) continue;
    if (n <= 0) {
      // End of input, or input that cannot be read: no more lines.
      in.ended = true;
      if (n < 0) in.error = errno;
      return false;
    }
    in.data.insert(in.data.end(), block, block + n);
    return true;
  }
}

}  // namespace

int read_line(int unit, std::string_view what, std::string& line) {
  (void)unit;  // only the keyboard is read
  detail::flush_stream(state().console);
  Input& in = state().input;
  for (;;) {
    auto begin = in.data.begin() + static_cast<std::ptrdiff_t>(in.pos);
    auto newline = std::find(begin, in.data.end(), '\n');
    if (newline != in.data.end()) {
      line.assign(begin, newline);
      in.pos = static_cast<std::size_t>(newline - in.data.begin()) + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return 0;
    }
    if (!fill_input()) break;
  }
  if (in.pos < in.data.size()) {
    // The last line of the input has no line end.
    line.assign(in.data.begin() + static_cast<std::ptrdiff_t>(in.pos), in.data.end());
    in.pos = in.data.size();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 0;
  }
  line.clear();
  if (in.error != 0) {
    // A failing keyboard is not the end of the answers: say so, with the
    // system's number for what went wrong.
    const std::string message = " *** Reading standard input failed (" + error_number_note(in.error) + ")";
    detail::write_stderr(message, kRecordEnd);
  } else {
    detail::write_stderr(" *** End of input while reading ", what);
    detail::write_stderr("", kRecordEnd);
  }
  return kInputEnded;
}

}  // namespace vinta::platform
