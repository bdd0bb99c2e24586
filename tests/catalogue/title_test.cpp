/*
 * Checks that GTHEAD turns an integer array of character codes, one per word, into text lines of
 * fixed length. read_title hands it a table of three 80-character lines prefilled with # and
 * gathers the table, the line count, the error code and the messages. The first row of 80 words is
 * a header and the text rows follow it; the fourth header word less the third gives the number of
 * lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/title.h"
#include "tests/catalogue/fixture.h"

namespace vinta::testing {
namespace {

constexpr std::string_view kHeadFailure = "\r\n  *** ERROR IN GTHEAD ***\r\n";
const std::string kIllegalLength =
    "\r\n\r\n   Error in routine *INT2CH*" + std::string(14, ' ') +
    "\r\n\r\n\r\n   Inpus string has illegal length" + std::string(12, ' ') + ":         0\r\n";

struct Title {
  std::vector<std::string> lines;
  std::int32_t nlines;
  std::int32_t ierr;
  std::string out;
};

Title read_title(std::vector<std::int32_t> ictext, std::int32_t wanted) {
  constexpr std::int32_t kLength = 80;
  std::vector<char> table(3 * kLength, '#');
  // nlines goes in as the number of lines wanted and comes back as the number GTHEAD settled on.
  // The table has room for three, so wanted must not exceed that.
  Title t{{}, wanted, 0, {}};
  const Words view{reinterpret_cast<std::byte*>(ictext.data()), static_cast<std::int64_t>(ictext.size())};
  t.out = capture_unit(kMessageUnit, [&] { GTHEAD(view, table, kLength, t.nlines, kMessageUnit, t.ierr); });
  for (std::size_t i = 0; i < 3; ++i) t.lines.emplace_back(table.data() + i * kLength, kLength);
  return t;
}

std::string line(std::string_view text) {
  std::string s(text);
  s.resize(80, ' ');
  return s;
}
const std::string kUntouched(80, '#');

TEST(Title, DeliversTheLinesTheArrayHolds) {
  std::vector<std::int32_t> ictext = title_words({"TEST", "TEN CHARSX AND MORE", "third", "fourth"});
  ictext[3] = 3;  // two lines available
  ictext[2 * 80 + 10] = 0;  // the second ends after ten characters
  ictext[3 * 80 + 0] = 0;   // never read: row 4 is beyond the last line
  // Only the low byte of a word counts as the character, so the 256 vanishes and TEST becomes
  // TXST.
  ictext[80 + 1] = 256 + 'X';
  const Title t = read_title(ictext, 3);
  EXPECT_EQ(t.nlines, 2);
  EXPECT_EQ(t.ierr, 0);
  EXPECT_EQ(t.out, "");
  EXPECT_EQ(t.lines, (std::vector<std::string>{line("TXST"), line("TEN CHARSX"), kUntouched}));
}

TEST(Title, AZeroFirstWordGivesABlankLine) {
  std::vector<std::int32_t> ictext = title_words({"ABC"});
  ictext[80] = 0;
  const Title t = read_title(ictext, 3);
  EXPECT_EQ(t.nlines, 1);
  EXPECT_EQ(t.lines[0], line(""));
}

TEST(Title, ReportsARowLengthOfZero) {
  std::vector<std::int32_t> ictext = title_words({"ABC", "DEF"});
  // The count still comes back as 2 when the conversion fails, so nlines alone does not tell
  // whether lines were delivered.
  ictext[0] = 0;
  const Title t = read_title(ictext, 3);
  EXPECT_EQ(t.nlines, 2);
  EXPECT_EQ(t.ierr, -1);
  EXPECT_EQ(t.out, kIllegalLength + std::string(kHeadFailure));
  EXPECT_EQ(t.lines[0], kUntouched);
}

TEST(Title, ALastRowBeforeTheFirstDeliversNothing) {
  std::vector<std::int32_t> ictext = title_words({"ABC"});
  // The fourth word is 2 for a single line, so the count becomes 2 - 5 = -3 and is returned as it
  // is, without an error.
  ictext[2] = 5;
  const Title t = read_title(ictext, 3);
  EXPECT_EQ(t.nlines, -3);
  EXPECT_EQ(t.ierr, 0);
  EXPECT_EQ(t.lines[0], kUntouched);
}

TEST(Title, NeverReadsRowsBeyondTheArray) {
  std::vector<std::int32_t> ictext = title_words({"ONE", "TWO"});
  ictext[3] = 9;  // claims eight lines; the array holds two
  Title t = read_title(ictext, 3);
  // This is the smaller of 3 wanted and 9 - 1 = 8 claimed. It stays 3 although just two rows could
  // be delivered, and ierr carries the shortfall.
  EXPECT_EQ(t.nlines, 3);
  EXPECT_EQ(t.ierr, -1);
  EXPECT_EQ(t.out, kHeadFailure);
  EXPECT_EQ(t.lines, (std::vector<std::string>{line("ONE"), line("TWO"), kUntouched}));

  // An array too short for its header row holds no lines.
  t = read_title({80, 2, 1}, 3);
  EXPECT_EQ(t.nlines, 0);
  EXPECT_EQ(t.ierr, -1);
  EXPECT_EQ(t.out, kHeadFailure);
}

}  // namespace
}  // namespace vinta::testing
