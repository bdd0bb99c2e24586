// The control-record decoder that the library's open and the inspection
// share: the first defect in the order of the checks, with its value.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "raflib/control_record.h"
#include "tests/support/raf_bytes.h"

namespace vinta::testing {
namespace {

using raf::ControlDefect;

std::array<char, raf::format::kKeyChars> record(const RafFileBytes& layout) {
  const std::vector<std::byte> bytes = build_raf_bytes(layout);
  std::array<char, raf::format::kKeyChars> chkey{};
  std::memcpy(chkey.data(), bytes.data(), chkey.size());
  return chkey;
}

TEST(ControlRecord, TheFirstDefectInTheOrderOfTheChecksIsReported) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::int32_t, std::string>> patches;
    ControlDefect defect;
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {"sound", {}, ControlDefect::None, 0},
      {"not raflib", {{1, "RAFLIX"}, {9, "  x "}}, ControlDefect::NotRaflib, 0},
      {"revision", {{13, "  1x"}, {9, "   7"}}, ControlDefect::UndecodableVersion, 13},
      // A version too new is named before fields that cannot be decoded.
      {"too new", {{9, "   3"}, {125, "  12x   "}}, ControlDefect::TooNew, 3},
      {"lock", {{113, "  -x"}, {125, "  12x   "}}, ControlDefect::UndecodableLocks, 113},
      {"directory number", {{141, "    12-3"}, {117, "       1"}}, ControlDefect::UndecodableDirectory, 141},
      {"MFPADR", {{117, "       1"}, {57, "  ab"}}, ControlDefect::DirectoryNumbers, 1},
      {"MFPCUR", {{133, "     999"}}, ControlDefect::DirectoryNumbers, 999},
      // The computer type is judged only once the directory is sound.
      {"computer type", {{57, " 1x4"}}, ControlDefect::UndecodableComputer, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RafFileBytes b;
    b.patches = c.patches;
    raf::ControlNumbers numbers;
    const raf::ControlDecoding d = raf::decode_control_record(record(b), numbers);
    EXPECT_EQ(d.defect, c.defect);
    EXPECT_EQ(d.value, c.value);
    if (c.defect == ControlDefect::None) {
      EXPECT_EQ(numbers.version, 2);
      EXPECT_EQ(numbers.mfpadr, 3);
      EXPECT_EQ(numbers.mfpmax, 64);
      EXPECT_EQ(numbers.computer_type, 14);
    }
  }
}

TEST(ControlRecord, VersionZeroKeptEachPagesLastEntryOnThePageAfter) {
  // MFPMAX 200: pages 1 and 2 lost their last entries to pages 2 and 3.
  EXPECT_EQ(raf::version0_moved_pages(200), 2);
  for (const auto& [n, place] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {1, 1}, {63, 63}, {64, 128}, {128, 192}, {192, 192}, {200, 200}}) {
    EXPECT_EQ(raf::version0_place(n, 200), place) << n;
  }
  EXPECT_EQ(raf::entry_place(64).page, 1);
  EXPECT_EQ(raf::entry_place(64).place, 64);
  EXPECT_EQ(raf::entry_place(65).page, 2);
  EXPECT_EQ(raf::entry_place(65).place, 1);
}

}  // namespace
}  // namespace vinta::testing
