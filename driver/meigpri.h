#pragma once

#include <cstdint>

#include "platform/words.h"

namespace vinta {

// Prepares the three blank name slots and calls the main routine; 0 when it
// succeeded, otherwise -1.
std::int32_t meigpri(Words iw, std::int32_t& nwiwa);

}  // namespace vinta
