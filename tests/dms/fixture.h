// A work array for DMS, and DMS opened in it the way a test asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dms/dms.h"
#include "platform/words.h"
#include "tests/support/capture.h"

namespace vinta::testing {

// The unit DMS writes its messages on.
inline constexpr int kUnit = 17;

struct Work {
  std::vector<std::int32_t> data;
  Words iw;
  explicit Work(std::int64_t n, std::int32_t fill = 0)
      : data(static_cast<std::size_t>(n), fill), iw{reinterpret_cast<std::byte*>(data.data()), n} {}
  std::int32_t operator()(std::int64_t i) const { return iw.get(i); }
};

// How DMSOPN and DMSANN are called; the defaults open DMS as the program
// does, with the name block made.
struct Opening {
  std::int32_t nla = -38;
  std::int32_t unit = kUnit;
  std::int32_t impl = 0;
  std::int32_t kase = 0;
  std::int64_t nwiwa = 2000;
  std::int32_t fill = 0;  // what the work array holds before DMS is opened
};

inline Work opened(const Opening& how = {}) {
  Work w(how.nwiwa, how.fill);
  std::int32_t ierr = 0;
  DMSOPN(w.iw, static_cast<std::int32_t>(how.nwiwa), how.nla, 0, how.unit, ierr);
  DMSANN(w.iw, how.impl, how.kase, 0);
  return w;
}

}  // namespace vinta::testing
