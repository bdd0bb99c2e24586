/*
 * Checks the text and word-vector helpers against fixed expected results. Tables of cases drive
 * the used-length and leading-number tests, while the prompt test compares the bytes captured from
 * an output unit. The vector tests run copies and fills on views into one local block, then read
 * the same storage back, so each step starts from what the last one left.
 */
#include "utilities/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "utilities/vectors.h"
#include "tests/support/capture.h"

namespace vinta {
namespace {

TEST(Usdlen, UsedLengthOfFields) {
  struct Case {
    std::string text;
    std::int32_t expected;
  };
  // The used length is the position of the last character that is not a blank, so leading blanks
  // count: "  lead" gives 6. A tab or NUL is no blank; the explicit length 3 keeps the NUL in the
  // string.
  const Case cases[] = {
      {"", 0},
      {std::string(256, ' '), 0},
      {"x", 1},
      {"x" + std::string(255, ' '), 1},
      {std::string(20, 'n') + std::string(236, ' '), 20},
      {std::string(255, ' ') + "z", 256},
      {std::string(79, 'a') + "b", 80},
      {"a\tb" + std::string(10, ' '), 3},
      {std::string("ab\0", 3) + "   ", 3},
      {"  lead", 6},
      {"abcdef" + std::string(3, ' ') + "g" + std::string(90, ' '), 10},
  };
  for (const Case& c : cases) EXPECT_EQ(USDLEN(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Prompt, WritesABlankAndAtMostEightyCharactersWithoutLineEnd) {
  std::string prompt37 = "Give Raf File Name (Including Ext):  ";
  std::string long_text(100, 'p');
  // Both prompts land in one capture, so a line end after either would break the comparison. The
  // prompt's own trailing blanks must survive.
  std::string bytes = vinta::testing::capture_unit(32, [&] {
    PROMPT(32, prompt37);
    PROMPT(32, long_text);
  });
  EXPECT_EQ(bytes, " " + prompt37 + " " + std::string(80, 'p'));
}

TEST(Fields, PutTextCutsOrPads) {
  // No terminator is stored, hence the explicit length 5 when reading back.
  char field[5];
  utilities::put_text(field, "ab");
  EXPECT_EQ(std::string(field, 5), "ab   ");
  utilities::put_text(field, "abcdefg");
  EXPECT_EQ(std::string(field, 5), "abcde");
  EXPECT_EQ(utilities::used_part("name   "), "name");
  EXPECT_EQ(utilities::blank_padded("ab", 4), "ab  ");
  EXPECT_EQ(utilities::blank_padded("STRUCTURE", 4), "STRU");
  EXPECT_EQ(utilities::blank_padded("", 2), "  ");
  EXPECT_EQ(utilities::blank_padded("IN", 0), "");
}

// Storage for 32 four-byte words or 16 doubles, aligned for the latter. The view points into it,
// so the block must outlive the view.
struct Block {
  alignas(8) std::byte bytes[8 * 16]{};
  Words words() { return Words{bytes, 32}; }
};

TEST(Vectors, CopyFillAndOverlappingMoveDown) {
  Block b;
  Words w = b.words();
  for (int i = 1; i <= 32; ++i) w.set(i, i * 10);
  IVCOPY(w.from(8), w.from(3), 5);
  for (int i = 3; i <= 7; ++i) EXPECT_EQ(w.get(i), (i + 5) * 10);
  // Fills 3 * 2 = 6 words, 20 to 25; word 26 keeps 260.
  IVFILL(w.from(20), 3, 2, 0);
  for (int i = 20; i <= 25; ++i) EXPECT_EQ(w.get(i), 0);
  EXPECT_EQ(w.get(26), 260);
  IVFILL(w, 0, 5, 7);
  IVCOPY(w, w.from(2), -1);
  EXPECT_EQ(w.get(1), 10);

  // A move upwards into an overlapping range copies the first word first.
  for (int i = 1; i <= 4; ++i) w.set(i, i);
  // Each copied 1 becomes the next source, giving 1, 1, 1, 1 where memmove would give 1, 1, 2, 3.
  IVCOPY(w, w.from(2), 3);
  EXPECT_EQ(w.get(2), 1);
  EXPECT_EQ(w.get(3), 1);
  EXPECT_EQ(w.get(4), 1);
}

TEST(Vectors, DoubleCopyWithSign) {
  Block b;
  Words w = b.words();
  const double values[6] = {1.5, -2.0, 0.0, 1e300, -1e-300, 3.25};
  for (int j = 1; j <= 6; ++j) w.set_real(j, values[j - 1]);
  Words target = w.from_real(8);
  DVCOPY(w, target, 6, 1, 0);
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(target.get_real(j), values[j - 1]);
  // The last argument -1 negates, 0 copies unchanged. Zeros compare equal whatever their sign.
  DVCOPY(w, target, 6, 1, -1);
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(target.get_real(j), -values[j - 1]);
  target.set_real(1, 42.0);
  DVCOPY(w, target, 0, 1, 0);
  EXPECT_EQ(target.get_real(1), 42.0);
}

TEST(LeadingNumber, IsTheDecimalNumberTheTextStartsWith) {
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"2.5", 2.5},        {"  1e1xyz", 10.0},     {"+.25", 0.25},   {"-1", -1.0},
      {"7.", 7.0},         {"1e", 1.0},            {"1.5e+2x", 150.0}, {"3E-1", 0.3},
      {"", 0.0},           {"abc", 0.0},           {".", 0.0},       {"inf", 0.0},
      {"nan", 0.0},        {"0x10", 0.0},          {"1e-400", 0.0},  {"-0." + std::string(400, '0') + "1", -0.0},
      {"1e400", HUGE_VAL}, {"-1" + std::string(400, '0'), -HUGE_VAL},
  };
  // The comparison is exact, without tolerance, but cannot tell -0.0 from 0.0.
  for (const Case& c : cases) EXPECT_EQ(utilities::leading_number(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vinta
