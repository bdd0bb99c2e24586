#include "platform/errors.h"

#include <cstring>

namespace vinta::platform {

// The program is single-threaded, so the shared buffer of strerror is safe.
std::string error_text(int number) { return std::strerror(number); }

}  // namespace vinta::platform
