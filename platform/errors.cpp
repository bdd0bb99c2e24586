#include "platform/errors.h"

#include <string.h>

namespace vinta::platform {

std::string error_text(int number) {
  // The reentrant form, since runs on several threads may ask at once; this
  // one (GNU) returns the text, in the buffer or a constant of its own.
  char buffer[256];
  return strerror_r(number, buffer, sizeof buffer);
}

}  // namespace vinta::platform
