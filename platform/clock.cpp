#include "platform/clock.h"

#include <ctime>

#include "platform/state.h"

namespace vinta::platform {

DateTime local_now() {
  if (const std::optional<DateTime>& fixed = state().fixed_clock) return *fixed;
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void set_fixed_clock(const DateTime* fixed) {
  if (fixed) {
    state().fixed_clock = *fixed;
  } else {
    state().fixed_clock.reset();
  }
}

}  // namespace vinta::platform
