// Pointer look-ups by name. An array without storage is reported, never
// given fresh storage by the look-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// The pointer of the named array in `pointer` (left as it was on failure).
// Messages always go to IOUT. ARGTIP (catalogue.h) is the same look-up for
// the main routine, with messages only on units above 5.
void ARPOIN(Words iw, std::string_view name, std::int32_t& pointer, std::int32_t iout, std::int32_t& ierr);

}  // namespace vinta
