// The system's own words for an error number, for messages that name the
// reason a file could not be used.
#pragma once

#include <string>

namespace vinta::platform {

// The text the system gives for the error number, for example "No such file
// or directory" for ENOENT.
std::string error_text(int number);

}  // namespace vinta::platform
