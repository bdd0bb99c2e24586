#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/messages.h"
#include "catalogue/model.h"
#include "tests/catalogue/fixture.h"

namespace vinta::testing {
namespace {

using namespace vinta::catalogue;

TEST(FileArrayNumber, FollowsTheStaticBlockAndTheStepBlocks) {
  struct Case {
    std::int32_t category, q1, q2, q3, step;
    std::int64_t number;
  };
  // NS = 12, NP = 4, NR = 3.
  const std::vector<Case> cases = {
      {kStructurePost, 7, 2, 0, 1, 114}, {kStructurePost, 7, 2, 0, 2, 121}, {kStructurePost, 7, 2, 0, 0, 107},
      {kRestart, 0, 0, 1, 1, 117},       {kRestart, 0, 0, 1, 0, 0},         {kRestart, 0, 0, 1, 2, 124},
      {kStructureRestart, 5, 0, 2, 1, 118}, {kStructureRestart, 5, 0, 2, -1, 105},
      {kPost, 0, 2, 0, 1, 114},          {kPost, 0, 2, 0, 0, 0},
      {kStructure, 9, 0, 0, 0, 109},     {kStructure, 9, 0, 0, 1, 109},     {kStructure, 9, 0, 0, 5, 109},
      {kControl, 3, 0, 0, 1, 103},       {kGlobal, 4, 0, 0, 1, 104},        {kExclusive, 11, 0, 0, 1, 111},
      {kCatalogueArrays, 2, 0, 0, 1, 102}, {kSkip, 1, 1, 1, 1, 0},          {7, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_array_number(c.category, c.q1, c.q2, c.q3, 12, 4, 3, 100, c.step), c.number)
        << c.category << " step " << c.step;
  }
  EXPECT_EQ(file_array_number(kStructure, 9, 0, 0, 0, 0, 0, 100, 1), 0);
  // Counts from a file cannot overflow the arithmetic.
  EXPECT_EQ(file_array_number(kPost, 0, 2000000000, 0, 2000000000, 2000000000, 2000000000, 100, 3),
            100 + 2000000000LL + 2 * 4000000000LL + 2000000000LL);
}

TEST(Keys, TurnCodesBackIntoKeys) {
  const std::vector<std::pair<std::int32_t, std::string_view>> categories = {
      {0, "SKIP"}, {1, "STRU"}, {2, "REST"}, {3, "POST"}, {4, "S+RS"}, {5, "S+PO"},
      {11, "CTRL"}, {13, "GLOB"}, {50, "EXCL"}, {51, "-AR-"}, {7, "????"}, {-1, "????"}};
  for (const auto& [code, key] : categories) EXPECT_EQ(category_key(code), key) << code;
  EXPECT_EQ(type_key(1, 0), "IN");
  EXPECT_EQ(type_key(2, 1), "SP");
  EXPECT_EQ(type_key(3, 1), "RE");
  EXPECT_EQ(type_key(3, 0), "DP");
  EXPECT_EQ(type_key(4, 0), "??");
  ASSERT_NE(find_category("RS+S"), nullptr);
  EXPECT_EQ(find_category("RS+S")->code, kStructureRestart);
  EXPECT_EQ(find_category("PO+S")->code, kStructurePost);
  EXPECT_EQ(find_category("SCRA")->keeps_pointer, false);
  EXPECT_EQ(find_category("STRUCTURE")->code, kStructure);  // four characters count
  EXPECT_EQ(find_category("STR"), nullptr);
  EXPECT_EQ(find_type("DPX")->code, 3);
  EXPECT_EQ(find_type("I"), nullptr);
}

TEST(Messages, AreOneRecordWithoutTrailingBlanks) {
  MessageBuffer buffer;
  set_message(buffer, Message::kNone);
  std::string out = capture_unit(kMessageUnit, [&] { ARMESS(kMessageUnit, buffer); });
  EXPECT_EQ(out, "\r\n");

  set_message(buffer, Message::kBookNoSpace, "MSTRU   ");
  out = capture_unit(kMessageUnit, [&] { ARMESS(kMessageUnit, buffer); });
  EXPECT_EQ(out, "*** ERROR IN ARBOOK ***\nInsufficient space for array MSTRU\r\n");

  // Text beyond 256 characters is dropped.
  set_message(buffer, Message::kRecallNotRead, std::string(300, 'x'));
  out = capture_unit(kMessageUnit, [&] { ARMESS(kMessageUnit, buffer); });
  EXPECT_EQ(out, "*** ERROR IN ARRECL ***\nOccured during recall  of: " + std::string(256 - 24 - 27, 'x') + "\r\n");
}

// Messages that no whole-routine test reaches, written as the routines
// write them.
TEST(Messages, RareFailuresKeepTheirLines) {
  struct Case {
    Message message;
    std::string expected;
  };
  const std::vector<Case> direct = {
      {Message::kZeroFailed, "\r\n  *** ERROR IN ARZERO ***\r\n"},
      {Message::kNumbFailed, "\r\n  *** ERROR IN ARNUMB ***\r\n"},
      {Message::kKeysFailed, "\r\n  *** ERROR IN ARKEYS ***\r\n"},
  };
  for (const Case& c : direct) {
    EXPECT_EQ(capture_unit(kMessageUnit, [&] { write_message(kMessageUnit, c.message, "MSTRU"); }), c.expected);
  }
  const std::vector<Case> buffered = {
      {Message::kGtarafFailed, "*** ERROR IN GTARAF ***\r\n"},
      {Message::kFileTableFull, "*** ERROR IN INIRAF ***\nProblems with Raf Book Keeping System\r\n"},
  };
  for (const Case& c : buffered) {
    std::int32_t ierr = 0;
    EXPECT_EQ(capture_unit(kMessageUnit,
                           [&] { end_buffered(kMessageUnit, ierr, OnFailure::kSetMinusOne, c.message, "x.raf"); }),
              c.expected);
    EXPECT_EQ(ierr, -1);
  }
}

TEST(Messages, BufferedRoutinesFollowTheirStatusRule) {
  std::int32_t ierr = -3;
  // Entered with a failure and succeeding: one empty record, status kept.
  EXPECT_EQ(
      capture_unit(kMessageUnit, [&] { end_buffered(kMessageUnit, ierr, OnFailure::kLowerByOne, Message::kNone); }),
      "\r\n");
  EXPECT_EQ(ierr, -3);
  capture_unit(kMessageUnit, [&] { end_buffered(kMessageUnit, ierr, OnFailure::kLowerByOne, Message::kRecallFailed); });
  EXPECT_EQ(ierr, -4);
  ierr = 0;
  EXPECT_EQ(
      capture_unit(kMessageUnit, [&] { end_buffered(kMessageUnit, ierr, OnFailure::kSetMinusOne, Message::kNone); }),
      "");
  EXPECT_EQ(ierr, 0);
}

}  // namespace
}  // namespace vinta::testing
