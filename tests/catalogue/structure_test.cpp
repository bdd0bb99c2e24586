/*
 * Checks GTSTRU, which finds a named parameter in the MSTRU array, for both layouts of that array:
 * fixed positions, or a registry of identifiers. The tests build MSTRU through model_mstru, may
 * then cut or overwrite words, and pass it to look_up, which returns the value, the error code and
 * the captured message text together. All three matter, because a value of 0 can be a silent miss
 * as well as a reported error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/structure.h"
#include "platform/units.h"
#include "tests/catalogue/fixture.h"

namespace vinta::testing {
namespace {

constexpr std::string_view kMissingNeig =
    "\r\n  *** ERROR IN GTSTRU ***\r\n      PARAMETER NOT FOUND:NEIG    \r\n      LEAVING GTSTRU\r\n\r\n\r\n\r\n";

// The view does not own the words, so the vector must outlive it and must not be resized while it
// is in use.
Words view_of(std::vector<std::int32_t>& words) {
  return Words{reinterpret_cast<std::byte*>(words.data()), static_cast<std::int64_t>(words.size())};
}

std::vector<std::int32_t> model_mstru(const EigenModel& model) {
  ResultFile file = eigen_model(model);
  return find_array(file, "MSTRU")->ints;
}

struct Lookup {
  std::int32_t value;
  std::int32_t ierr;
  std::string out;
};

Lookup look_up(std::vector<std::int32_t>& mstru, std::string_view name) {
  Lookup r{0, 0, {}};
  r.out = capture_unit(kMessageUnit, [&] { r.value = GTSTRU(view_of(mstru), name, kMessageUnit, r.ierr); });
  return r;
}

TEST(FixedLayout, FindsParametersByTheirFirstSixCharacters) {
  std::vector<std::int32_t> mstru = model_mstru({.nnp = 1500, .neig = 20, .mxglpr = 12});
  struct Case {
    std::string_view name;
    std::int32_t value;
  };
  // Six characters decide, so NEIG  XY still finds 20. NAMD has a position, 132, and yet yields 0
  // with no error, which a caller cannot tell from the unknown NOSUCH.
  const std::vector<Case> cases = {
      {"NNP     ", 1500}, {"MXGLPR  ", 12}, {"NEIG    ", 20}, {"NEIG  ", 20}, {"NEIG  XY", 20},
      {"neig    ", 0},    {"NOSUCH  ", 0},  {"NAMD    ", 0},
  };
  for (const Case& c : cases) {
    const Lookup r = look_up(mstru, c.name);
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.ierr, 0) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
  EXPECT_EQ(catalogue::parameter_position("NAMD"), 132);
  EXPECT_EQ(catalogue::parameter_position("MXSTRU"), 110);
}

TEST(FixedLayout, ReportsAPositionBeyondMstru) {
  std::vector<std::int32_t> mstru = model_mstru({});
  // With 72 words left the position of NEIG lies past the end, which is reported, unlike an
  // unknown name. NNP still lies inside and gives its 3.
  mstru.resize(72);
  const Lookup r = look_up(mstru, "NEIG    ");
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.ierr, -1);
  EXPECT_EQ(r.out, kMissingNeig);
  EXPECT_EQ(look_up(mstru, "NNP     ").value, 3);
}

TEST(RegistryLayout, SearchesTheIdentifiers) {
  const std::string illegal_head = "\r\n  *** ERROR IN IDXIST  ***\r\n\r\n    Illegal Identifier : ";
  struct Case {
    std::string_view name;
    std::int32_t case_switch;
    std::int32_t quiet;
    Lookup expected;
  };
  // Trailing blanks do not count towards the length, leading ones do: two blanks and NEIG make six
  // characters and pass, five blanks and NEIG make nine and fail. The quiet switch silences a
  // missing name and its -1, but the message about an illegal identifier is still written.
  const std::vector<Case> cases = {
      {"NEIG    ", 0, 0, {2, 0, ""}},
      {"MXGLPR  ", 0, 0, {12, 0, ""}},
      {"  NEIG  ", 0, 0, {2, 0, ""}},
      {"neig    ", 1, 0, {2, 0, ""}},
      {"neig    ", 0, 0, {0, -1, "\r\n  *** ERROR IN GTSTRU ***\r\n      PARAMETER NOT FOUND:neig    \r\n"
                                 "      LEAVING GTSTRU\r\n\r\n\r\n\r\n"}},
      {"NEIG    ", 0, 1, {2, 0, ""}},
      {"NOPE    ", 0, 1, {0, 0, ""}},
      {"NE IG   ", 0, 1, {0, 0, illegal_head + "NE IG\r\n"}},
      {"ABCDEFGHI", 0, 1, {0, 0, illegal_head + "ABCDEFGHI\r\n"}},
      {"     NEIG ", 0, 1, {0, 0, illegal_head + "NEIG\r\n"}},  // leading blanks count
      {"        ", 0, 1, {0, 0, illegal_head + "\r\n"}},
  };
  for (const Case& c : cases) {
    // The registry's unit is the message unit here, so both go to one file.
    std::vector<std::int32_t> mstru = model_mstru(
        {.registry = true, .registry_unit = kMessageUnit, .registry_case = c.case_switch, .registry_quiet = c.quiet});
    const Lookup r = look_up(mstru, c.name);
    EXPECT_EQ(r.value, c.expected.value) << c.name;
    EXPECT_EQ(r.ierr, c.expected.ierr) << c.name;
    EXPECT_EQ(r.out, c.expected.out) << c.name;
  }
}

TEST(RegistryLayout, SendsIllegalIdentifiersOnlyToATextUnit) {
  // Unit 22 is not open as a text file here: the console gets the message.
  std::vector<std::int32_t> mstru = model_mstru({.registry = true, .registry_unit = kResultUnit});
  ::testing::internal::CaptureStdout();
  const Lookup r = look_up(mstru, "NE IG");
  // Buffered console text has to be flushed before the capture ends, or the comparison could see
  // an incomplete message.
  platform::flush_all();
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "\r\n  *** ERROR IN IDXIST  ***\r\n\r\n    Illegal Identifier : NE IG\r\n");
  EXPECT_EQ(r.ierr, -1);
}

TEST(RegistryLayout, NeverReadsARegistryOutsideMstru) {
  struct Case {
    const char* what;
    std::int32_t word;  // 1-based word of MSTRU to change
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {"negative offset", 2, -3},
      {"header beyond the end", 2, 33},
      {"identifiers beyond the end", 13, 11},
  };
  for (const Case& c : cases) {
    // The quiet switch is on, yet each damaged registry must still give -1 and the message: quiet
    // covers an absent name, not a registry that cannot be read.
    std::vector<std::int32_t> mstru = model_mstru({.registry = true, .registry_quiet = 1});
    mstru[static_cast<std::size_t>(c.word - 1)] = c.value;
    const Lookup r = look_up(mstru, "NEIG    ");
    EXPECT_EQ(r.value, 0) << c.what;
    EXPECT_EQ(r.ierr, -1) << c.what;
    EXPECT_EQ(r.out, kMissingNeig) << c.what;
  }
}

}  // namespace
}  // namespace vinta::testing
