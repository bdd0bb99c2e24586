/*
 * Checks, record by record, the text that the report routines write to a console unit and a report
 * unit. Small vectors of periods, node numbers and mode values are wrapped in word views, the
 * routines run inside capture_unit, and the captured text is compared with lists joined by the
 * lines helper. Passing the same unit twice puts both outputs into one capture and so reveals
 * their order. The later tests cover empty models, numbers too wide for their fields, and views
 * too short for the counts, where status turns from 0 to -1.
 */
#include "driver/report.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/units.h"
#include "tests/support/capture.h"

namespace vinta {
namespace {

using testing::capture_unit;
using testing::records;

// The two units differ so that one capture can be nested in another and each text is still
// collected separately.
constexpr int kConsole = 31;
constexpr int kReport = 32;

// Each record, the last one included, ends in CR LF, so an empty record still adds two characters
// and an empty list gives an empty string.
std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r + "\r\n";
  return text;
}

// A word is four bytes, so each double counts as two: the two periods of SmallModel make a view of
// 4 words. The view points into the vector's own storage, so the vector must outlive it and must
// not be resized meanwhile.
Words view_of(std::vector<double>& reals) {
  return Words{reinterpret_cast<std::byte*>(reals.data()), static_cast<std::int64_t>(reals.size()) * 2};
}

Words view_of(std::vector<std::int32_t>& words) {
  return Words{reinterpret_cast<std::byte*>(words.data()), static_cast<std::int64_t>(words.size())};
}

// Pads every text with blanks to the full title width and joins them without separators, so line n
// starts at n times that width, counted from 0. A text must not be longer than the width, because
// the difference is the number of blanks added.
std::string title_lines(const std::vector<std::string>& texts) {
  std::string field;
  for (const std::string& t : texts) field += t + std::string(driver::kTitleLineLength - t.size(), ' ');
  return field;
}

const std::string kHeader =
    "  NodeID      dX           dY          dZ        rX           rY         rZ     ";

// Two modes of three nodes: the node-number and value fields at their limits.
struct SmallModel {
  // With four decimals 100000.0 needs 11 characters, one more than the 10 of the period field, so
  // mode 2 shows asterisks.
  std::vector<double> eigper = {0.5, 100000.0};
  // The node field is 8 characters wide: 12345 and 7 are padded on the left, while the nine digits
  // of 123456789 turn into asterisks.
  std::vector<std::int32_t> mnpex = {12345, 7, 123456789};
  // Six values a node, nodes in the order of mnpex, one mode after the other: 2 * 3 * 6 = 36
  // values. Mode 1 probes the number format: 9.99996 rounds up to 1.0000E+01, and the three-digit
  // exponent of 1.0E-100 drops the E, giving 1.0000-100.
  std::vector<double> eigmod = {
      0, 1, -1, 0.001, 1.0E+10, -2.5E-7,         // mode 1, node 12345
      2.5, -0.125, 123.0, 6.789E-3, 99999.0, 9.99996,  // mode 1, node 7
      1.0E-100, -1.5E+100, 0.5, -0.5, 1.0E+99, 123456.0,  // mode 1, node 123456789
      1, 2, 3, 4, 5, 6,                           // mode 2
      -1, -2, -3, -4, -5, -6,
      0.1, 0.2, 0.3, 0.4, 0.5, 0.6,
  };
  std::string title = title_lines({"MODAL ANALYSIS OF A FRAME", "", "  second title  line"});
};

TEST(Report, WholeRunOfTwoModesAndThreeNodes) {
  SmallModel model;
  std::int32_t status = 0;
  std::string report;
  // The inner capture takes the report and the outer one the console, so a record sent to the
  // wrong unit would show up in the wrong text.
  const std::string console = capture_unit(kConsole, [&] {
    report = capture_unit(kReport, [&] {
      driver::echo_title(model.title, 3, kConsole, kReport);
      driver::write_mode_summary(2, view_of(model.eigper), kConsole, kReport, status);
      driver::write_mode_shapes(2, 3, view_of(model.eigper), view_of(model.mnpex), view_of(model.eigmod),
                        kReport, status);
    });
  });
  EXPECT_EQ(status, 0);
  // The title is framed by records of one blank, which differ from the empty records further down.
  // The blank second title line is left out.
  EXPECT_EQ(console, lines({
                         " ",
                         " ",
                         "MODAL ANALYSIS OF A FRAME",
                         "  second title  line",
                         " ",
                         " ",
                         "",
                         " Number of Mode Shapes :  2",
                         "",
                         " Mode no.  1 :     0.5000 [s]",
                         " Mode no.  2 : ********** [s]",
                         "",
                         "",
                         " ----- Print of Mode Shapes    --------",
                         " ----- is found on output file.--------",
                         "",
                         "",
                     }));
  // The report has no frame around the title and no line pointing to the output file. The four
  // empty records after the heading are two that close the summary and two that open mode 1.
  EXPECT_EQ(report,
            lines({
                "MODAL ANALYSIS OF A FRAME",
                "  second title  line",
                "",
                " Number of Mode Shapes :  2",
                "",
                " Mode no.  1 :     0.5000 [s]",
                " Mode no.  2 : ********** [s]",
                "",
                "",
                " ----- Print of Mode Shapes    --------",
                "",
                "",
                "",
                "",
                " Mode no.  1 :     0.5000 [s]",
                "",
                kHeader,
                "   12345  0.0000E+00  1.0000E+00 -1.0000E+00  1.0000E-03  1.0000E+10 -2.5000E-07",
                "       7  2.5000E+00 -1.2500E-01  1.2300E+02  6.7890E-03  9.9999E+04  1.0000E+01",
                "********  1.0000-100 -1.5000+100  5.0000E-01 -5.0000E-01  1.0000E+99  1.2346E+05",
                "",
                "",
                " Mode no.  2 : ********** [s]",
                "",
                kHeader,
                "   12345  1.0000E+00  2.0000E+00  3.0000E+00  4.0000E+00  5.0000E+00  6.0000E+00",
                "       7 -1.0000E+00 -2.0000E+00 -3.0000E+00 -4.0000E+00 -5.0000E+00 -6.0000E+00",
                "********  1.0000E-01  2.0000E-01  3.0000E-01  4.0000E-01  5.0000E-01  6.0000E-01",
            }));
}

// With one unit for both, the records show the order between console and
// report.
TEST(Report, SummaryWritesReportAndConsoleInOrder) {
  std::vector<double> eigper = {1.25, -2.0};
  std::int32_t status = 0;
  const std::string both =
      capture_unit(kConsole, [&] { driver::write_mode_summary(2, view_of(eigper), kConsole, kConsole, status); });
  EXPECT_EQ(status, 0);
  // The opening block comes once for each unit, then each period line is written twice before the
  // next mode. At the end the console's block, the one naming the output file, precedes the
  // report's.
  EXPECT_EQ(both, lines({
                      "",
                      " Number of Mode Shapes :  2",
                      "",
                      "",
                      " Number of Mode Shapes :  2",
                      "",
                      " Mode no.  1 :     1.2500 [s]",
                      " Mode no.  1 :     1.2500 [s]",
                      " Mode no.  2 :    -2.0000 [s]",
                      " Mode no.  2 :    -2.0000 [s]",
                      "",
                      "",
                      " ----- Print of Mode Shapes    --------",
                      " ----- is found on output file.--------",
                      "",
                      "",
                      "",
                      "",
                      " ----- Print of Mode Shapes    --------",
                      "",
                      "",
                  }));
}

TEST(Report, TitleEcho) {
  // Three lines are stored but a count of 2 is passed below, so THIRD must not appear.
  const std::string padded = title_lines({"FIRST", "   leading blanks kept  ", "THIRD"});
  // Each title line goes to the console and then to the report.
  const std::string both = capture_unit(kConsole, [&] { driver::echo_title(padded, 2, kConsole, kConsole); });
  // Trailing blanks are cut and leading ones stay.
  EXPECT_EQ(both, lines({" ", " ", "FIRST", "FIRST", "   leading blanks kept", "   leading blanks kept",
                         " ", " "}));

  const std::string blank = title_lines({"", "", ""});
  std::string report;
  const std::string console = capture_unit(kConsole, [&] {
    report = capture_unit(kReport, [&] { driver::echo_title(blank, 3, kConsole, kReport); });
  });
  // Blank title lines are skipped on both units, which leaves only the console's four frame
  // records.
  EXPECT_EQ(console, lines({" ", " ", " ", " "}));
  EXPECT_EQ(report, "");

  // A full line keeps all 80 characters; no lines at all still frames.
  const std::string full(driver::kTitleLineLength, 'X');
  EXPECT_EQ(capture_unit(kReport, [&] { driver::echo_title(full, 1, 0, kReport); }), lines({full}));
  EXPECT_EQ(capture_unit(kConsole, [&] { driver::echo_title(full, 0, kConsole, kReport); }),
            lines({" ", " ", " ", " "}));
}

TEST(Report, ModesWithoutNodesHoldPeriodAndHeader) {
  std::vector<double> eigper = {0.5, 3.0};
  std::int32_t status = 0;
  const std::string report = capture_unit(kReport, [&] {
    // With no nodes, empty views are long enough for the node numbers and the values.
    driver::write_mode_shapes(2, 0, view_of(eigper), Words{}, Words{}, kReport, status);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report, lines({"", "", " Mode no.  1 :     0.5000 [s]", "", kHeader, "", "",
                           " Mode no.  2 :     3.0000 [s]", "", kHeader}));
}

TEST(Report, ModeNumbersBeyond999ShowAsterisks) {
  // Mode 999 is the last to fit the three-character field, so 1001 modes give two that overflow
  // it.
  constexpr int kModes = 1001;
  std::vector<double> eigper(kModes);
  std::vector<double> eigmod(kModes * 6);
  for (int m = 1; m <= kModes; ++m) {
    // Multiples of 0.25 are exact in binary and need two decimals at most, so no rounding enters
    // the expected text.
    eigper[m - 1] = m * 0.25;
    for (int k = 0; k < 6; ++k) eigmod[(m - 1) * 6 + k] = m;
  }
  std::vector<std::int32_t> mnpex = {1};
  std::int32_t status = 0;
  const auto summary = records(capture_unit(kConsole, [&] {
    driver::write_mode_summary(kModes, view_of(eigper), kConsole, 0, status);
  }));
  // Three opening records, one for each mode and six closing ones. The assertion stops the test
  // here if records are lacking, before the indexing below could run past the end.
  ASSERT_EQ(summary.size(), 3u + kModes + 6u);
  EXPECT_EQ(summary[1], " Number of Mode Shapes :***");
  // Index 3 + 997 skips the opening records and 997 modes, so the range holds modes 998 to 1001.
  EXPECT_EQ(std::vector<std::string>(summary.begin() + 3 + 997, summary.begin() + 3 + 1001),
            (std::vector<std::string>{" Mode no.998 :   249.5000 [s]", " Mode no.999 :   249.7500 [s]",
                                      " Mode no.*** :   250.0000 [s]", " Mode no.*** :   250.2500 [s]"}));

  const auto shapes = records(capture_unit(kReport, [&] {
    driver::write_mode_shapes(kModes, 1, view_of(eigper), view_of(mnpex), view_of(eigmod), kReport, status);
  }));
  EXPECT_EQ(status, 0);
  // Each mode takes six records here: two empty, the period, one empty, the header and a single
  // node row. The last 18 are therefore modes 999 to 1001.
  ASSERT_EQ(shapes.size(), 6u * kModes);
  const std::vector<std::string> last(shapes.end() - 18, shapes.end());
  EXPECT_EQ(lines(last),
            lines({
                "",
                "",
                " Mode no.999 :   249.7500 [s]",
                "",
                kHeader,
                "       1  9.9900E+02  9.9900E+02  9.9900E+02  9.9900E+02  9.9900E+02  9.9900E+02",
                "",
                "",
                " Mode no.*** :   250.0000 [s]",
                "",
                kHeader,
                "       1  1.0000E+03  1.0000E+03  1.0000E+03  1.0000E+03  1.0000E+03  1.0000E+03",
                "",
                "",
                " Mode no.*** :   250.2500 [s]",
                "",
                kHeader,
                "       1  1.0010E+03  1.0010E+03  1.0010E+03  1.0010E+03  1.0010E+03  1.0010E+03",
            }));
}

// Views shorter than the counts ask for are refused before anything is
// written.
TEST(Report, ShortViewsAreRefused) {
  SmallModel model;
  // One double less leaves 35 values, or 70 words, where 2 modes of 3 nodes need 72.
  std::vector<double> short_eigmod(model.eigmod.begin(), model.eigmod.end() - 1);
  std::vector<std::int32_t> short_mnpex = {12345, 7};
  // Each case shortens a single view and keeps the other two whole, so every length has to be
  // checked by itself.
  struct Case {
    Words eigper, mnpex, eigmod;
  } cases[] = {
      {view_of(model.eigper), view_of(model.mnpex), view_of(short_eigmod)},
      {view_of(model.eigper), view_of(short_mnpex), view_of(model.eigmod)},
      {view_of(model.eigper).slice(1, 3), view_of(model.mnpex), view_of(model.eigmod)},
  };
  for (const Case& c : cases) {
    // Status starts at 0 for every case, so a -1 left by the case before cannot pass for a
    // refusal.
    std::int32_t status = 0;
    EXPECT_EQ(capture_unit(kReport, [&] {
                driver::write_mode_shapes(2, 3, c.eigper, c.mnpex, c.eigmod, kReport, status);
              }),
              "");
    EXPECT_EQ(status, -1);
  }
  std::int32_t status = 0;
  EXPECT_EQ(capture_unit(kConsole, [&] {
              // Three periods need 6 words and the view has 4. Both outputs go to the captured
              // unit, so the empty text shows that neither was begun.
              driver::write_mode_summary(3, view_of(model.eigper), kConsole, kConsole, status);
            }),
            "");
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace vinta
