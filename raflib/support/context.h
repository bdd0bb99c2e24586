// The library's current context: what RAFLIB is working on at the moment.
// The file and directory code keeps it up to date; the message writer prints
// from it.
#pragma once

#include <cstdint>

namespace vinta::raf {

struct CurrentContext {
  std::int32_t slot = 0;         // current file slot 1 to 10; 0 when none
  std::int32_t file = 0;         // the unit field of the current slot (0 when none);
                                 // negative while the slot is opened but not accepted
  std::int32_t page = 0;         // directory page being fetched
  std::int32_t buffer = 0;       // page buffer 1 to 10 holding it
  std::int32_t array = 0;        // array number of the current entry
  std::int32_t place = 0;        // position 1 to 64 of the entry in its page
  std::int32_t address = 0;      // entry word 1: first record of the array's data
  std::int32_t type = 0;         // entry word 2: data type
  std::int32_t allocated = 0;    // entry word 3: allocated elements
  std::int32_t elements = 0;     // entry word 4: current elements
};

// The current context of the runtime bound to this thread.
CurrentContext& context();

}  // namespace vinta::raf
