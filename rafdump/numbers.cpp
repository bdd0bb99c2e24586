// Shortest round-trip text of doubles and floats.
#include <charconv>
#include <cmath>

#include "rafdump/rafdump.h"

namespace vinta::rafdump {

namespace {

template <typename T>
void append_value(std::string& out, T value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace

void append_shortest(std::string& out, double value) { append_value(out, value); }
void append_shortest(std::string& out, float value) { append_value(out, value); }

}  // namespace vinta::rafdump
