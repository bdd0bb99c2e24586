// Names of files in the file system: giving a finished file its final name
// in one step, and removing a name.
#pragma once

#include <string_view>

namespace vinta::platform {

// Gives the file `from` the name `to` in one step: a file of that name is
// replaced, and a reader sees either the old file or the new one, never a
// part of it. Both names must lie in the same file system (the same folder
// does). Returns 0 or the system's error number.
int rename_file(std::string_view from, std::string_view to);

// Removes the name. Returns 0 or the system's error number.
int remove_file(std::string_view name);

}  // namespace vinta::platform
