#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "driver/eigpri.h"
#include "platform/words.h"

namespace vinta {

// Prepares the three name slots and calls the main routine; 0 when it
// succeeded, kAnswersEnded (driver/eigpri.h) when the keyboard had no answer
// left, otherwise -1. names: the names the caller supplies, the
// result-file name first and the report-file name second; a missing, empty
// or all-blank one is asked for. console: as for EIGPRI (driver/eigpri.h).
std::int32_t meigpri(Words iw, std::int32_t& nwiwa, std::span<const std::string_view> names = {},
                     std::int32_t console = kConsoleUnit);

}  // namespace vinta
