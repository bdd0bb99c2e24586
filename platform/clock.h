// Local date and time, replaceable by a fixed clock in tests.
#pragma once

namespace vinta::platform {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

DateTime local_now();
// Makes local_now return `fixed` from now on; nullptr restores the system clock.
void set_fixed_clock(const DateTime* fixed);

}  // namespace vinta::platform
