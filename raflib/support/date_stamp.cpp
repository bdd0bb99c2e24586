// The date-and-time stamp of message headers and file slots.
#include <algorithm>
#include <array>

#include "utilities/text.h"
#include "platform/clock.h"
#include "raflib/support/messages.h"

namespace vinta {

namespace {

constexpr std::size_t kStampArea = 20;
constexpr std::int32_t kCompact = 1;  // yyyymmdd  hhmmss
constexpr std::int32_t kLong = 2;     // yy-mm-dd hh:mm:ss

// The last `digits` decimal digits of value, with leading zeros.
char* put_digits(char* out, int value, int digits) {
  int v = value < 0 ? -value : value;
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out + digits;
}

char* put_char(char* out, char c) {
  *out = c;
  return out + 1;
}

}  // namespace

void RFDATE(std::span<char> field, std::int32_t form) {
  std::array<char, kStampArea> area;
  utilities::fill_blanks(area);
  if (form == kLong || form == kCompact) {
    const platform::DateTime now = platform::local_now();
    char* p = area.data();
    if (form == kLong) {
      p = put_digits(p, now.year % 100, 2);
      p = put_char(p, '-');
      p = put_digits(p, now.month, 2);
      p = put_char(p, '-');
      p = put_digits(p, now.day, 2);
      p = put_char(p, ' ');
      p = put_digits(p, now.hour, 2);
      p = put_char(p, ':');
      p = put_digits(p, now.minute, 2);
      p = put_char(p, ':');
      put_digits(p, now.second, 2);
    } else {
      p = put_digits(p, now.year, 4);
      p = put_digits(p, now.month, 2);
      p = put_digits(p, now.day, 2);
      p += 2;
      p = put_digits(p, now.hour, 2);
      p = put_digits(p, now.minute, 2);
      put_digits(p, now.second, 2);
    }
  }
  utilities::put_text(field, utilities::as_view(area));
}

}  // namespace vinta
