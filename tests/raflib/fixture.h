// What the library's tests share: the units they use, the padding of
// message records, and a fixture that starts every test from a freshly
// initialised library.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/units.h"
#include "raflib/raflib.h"
#include "raflib/state.h"
#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"

namespace vinta::testing {

inline constexpr int kMessages = 23;
inline constexpr std::int32_t kFile = 22;

// Message records are blank-filled to a fixed width (80 for the heading
// lines, 75 for the text).
inline std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

inline std::string as_string(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline void write_raf(const std::string& path, const RafFileBytes& layout) {
  write_bytes(path, build_raf_bytes(layout));
}

// Every test runs in a fresh runtime (tests/support/fresh_runtime.cpp), so
// every slot is free and every unit disconnected, whatever a test left.
class RafLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { RAFINI(kMessages); }
  // Every slot free and every unit disconnected, between cases of one test.
  static void release_all() {
    for (std::int32_t i = 1; i <= raf::kSlots; ++i) {
      const std::int32_t unit = raf::slot(i).unit;
      if (unit != 0) platform::close_unit(unit < 0 ? -unit : unit);
      raf::clear_slot(i);
    }
    raf::set_current(0);
  }
  // RAFOLD of `path` on kFile, which the test needs to succeed.
  static void open_old_ok(const std::string& path) {
    std::vector<char> name(path.begin(), path.end());
    std::int32_t status = 0;
    RAFOLD(kFile, name, status);
    ASSERT_EQ(status, 0);
  }
};

// The time that the expected message headings and control records carry.
inline constexpr platform::DateTime kClockTime{2006, 11, 7, 14, 15, 30};

// The same with the clock fixed at that time.
class RafClockedTest : public RafLibraryTest {
 protected:
  void SetUp() override {
    platform::set_fixed_clock(&kClockTime);
    RafLibraryTest::SetUp();
  }
};

}  // namespace vinta::testing
