#include "platform/errors.h"

#include <string.h>

namespace vinta::platform {

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX
// one fills the buffer and returns 0.
[[maybe_unused]] const char* text_of(const char* gnu, const char*) { return gnu; }
[[maybe_unused]] const char* text_of(int posix, const char* buffer) {
  return posix == 0 ? buffer : "Unknown error";
}

}  // namespace

// strerror_r, not strerror: messages may be made on several threads at once.
std::string error_text(int number) {
  char buffer[256] = {};
  return text_of(strerror_r(number, buffer, sizeof buffer), buffer);
}

}  // namespace vinta::platform
