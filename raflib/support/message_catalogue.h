// Internal: the catalogue look-up for any message number, also one beyond
// the range of a 32-bit status (the absolute value of the most negative one).
#pragma once

#include <cstdint>
#include <span>

namespace vinta::raf {

inline constexpr std::int32_t kFirstMessage = 1000;
inline constexpr std::int32_t kLastMessage = 1079;
inline constexpr std::size_t kMessageTextLength = 70;

// Severity classes.
inline constexpr std::int32_t kInfo = 1;
inline constexpr std::int32_t kWarning = 2;
inline constexpr std::int32_t kError = 3;
inline constexpr std::int32_t kFatalError = 4;

void look_up_message(std::int64_t number, std::span<char> text, std::int32_t& klass, std::int32_t& kind);

}  // namespace vinta::raf
