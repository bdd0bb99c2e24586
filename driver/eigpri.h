// The main routine: the attempt loop from the file-name questions to the
// eigenmode report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/units.h"
#include "platform/words.h"

namespace vinta {

inline constexpr std::size_t kNameSlotLength = 256;

// Units of the run.
inline constexpr std::int32_t kKeyboardUnit = platform::kKeyboard;
inline constexpr std::int32_t kConsoleUnit = platform::kConsole;
inline constexpr std::int32_t kReportUnit = 17;
inline constexpr std::int32_t kResultUnit = 22;
inline constexpr std::int32_t kLibraryMessageUnit = 23;

// What EIGPRI and meigpri return when the keyboard has no answer left: the
// run stops at once, and the input layer has said why.
inline constexpr std::int32_t kAnswersEnded = -2;

// Returns 0 for success, -1 for failure, kAnswersEnded when an answer it
// asked for did not come. A supplied length of 0 means the routine asks the
// user for that name. console: the unit of the dialogue, the title and the
// mode summary, kConsoleUnit or 0 for a run that writes nothing on standard
// output (both names must then be supplied: no question could be seen).
std::int32_t EIGPRI(Words iw, std::int32_t nwiwa, std::int32_t supplied, std::span<char> result_name,
                    std::span<char> spare_name, std::span<char> report_name, std::int32_t result_length,
                    std::int32_t spare_length, std::int32_t report_length, std::int32_t console = kConsoleUnit);

}  // namespace vinta
