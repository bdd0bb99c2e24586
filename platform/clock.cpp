#include "platform/clock.h"

#include <ctime>
#include <optional>

namespace vinta::platform {

namespace {
std::optional<DateTime>& fixed_clock() {
  static std::optional<DateTime> fixed;
  return fixed;
}
}  // namespace

DateTime local_now() {
  if (fixed_clock()) return *fixed_clock();
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void set_fixed_clock(const DateTime* fixed) {
  if (fixed) {
    fixed_clock() = *fixed;
  } else {
    fixed_clock().reset();
  }
}

}  // namespace vinta::platform
