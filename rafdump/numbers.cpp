// Shortest round-trip text of doubles and floats.
#include <cmath>

#include "rafdump/rafdump.h"
#include "utilities/shortest.h"

namespace vinta::rafdump {

namespace {

// Every NaN is "nan", whatever its sign bit.
template <typename T>
void append_value(std::string& out, T value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char text[utilities::kMaxShortestLength];
  out.append(text, utilities::put_shortest(text, value));
}

}  // namespace

void append_shortest(std::string& out, double value) { append_value(out, value); }
void append_shortest(std::string& out, float value) { append_value(out, value); }

}  // namespace vinta::rafdump
