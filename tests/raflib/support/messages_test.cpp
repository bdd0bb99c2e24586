// The message writer, its catalogue, the substitution of values, the date
// stamp and the error-return trace.
#include "raflib/support/messages.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "raflib/support/context.h"
#include "tests/support/capture.h"

namespace vinta {
namespace {

using Lines = std::vector<std::string>;

constexpr int kUnit = 23;

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}
std::string header(const std::string& s) { return pad(s, 80); }
std::string text_line(const std::string& s) { return pad(s, 75); }

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const platform::DateTime when{2006, 11, 7, 14, 15, 30};
    platform::set_fixed_clock(&when);
    raf::init_messages(kUnit);
  }

  // The records that RFMESS writes, and the status it returns.
  Lines message(std::int32_t& status, std::string_view routine, std::int32_t ivalue, std::string_view cvalue) {
    return testing::records(testing::capture_unit(kUnit, [&] { RFMESS(status, routine, ivalue, cvalue); }));
  }
};

TEST_F(MessagesTest, WorkedExampleOfMessage1070) {
  raf::context().file = 1;
  std::int32_t status = 1070;
  EXPECT_EQ(message(status, "RFCNVD", IUNDEF, "HP PA-Risc / HP-UX"),
            (Lines{header(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFCNVD:"),
                   header(" *** File 1 / Msg_no 1070:"),
                   text_line(" *** Cannot read files generated on HP PA-Risc / HP-UX")}));
  EXPECT_EQ(status, -1070);
}

TEST_F(MessagesTest, ContextLineOfEachKind) {
  raf::context().file = 22;
  raf::context().array = 101;
  raf::context().address = 3;
  raf::context().elements = 12;
  struct Case {
    std::int32_t number;
    Lines lines;
  };
  const Case cases[] = {
      // kind 0: header and text only
      {1037,
       {header(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFIOPN:"),
        text_line(" *** File no already in use for another RAFLIB file")}},
      // kind 1: the file
      {1023,
       {header(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFIOPN:"), header(" *** File 22 / Msg_no 1023:"),
        text_line(" *** File is read locked")}},
      // kind 4: the file and the current array
      {1025,
       {header(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFIOPN:"),
        header(" *** File 22 / Array 101 / Address 3 / Elements 12 / Msg_no 1025:"),
        text_line(" *** Array type mismatch")}},
      // class words and markers of WARNING and FATAL ERROR
      {1012,
       {header(" === RAFLIB WARNING - 06-11-07 14:15:30 - Routine RFIOPN:"), header(" === File 22 / Msg_no 1012:"),
        text_line(" === No RAFLIB file open with this number")}},
      {1050,
       {header(" !!! RAFLIB FATAL ERROR - 06-11-07 14:15:30 - Routine RFIOPN:"),
        header(" !!! File 22 / Msg_no 1050:"),
        text_line(" !!! Core copy of CHKEY corrupted (overwritten) during execution")}},
  };
  for (const Case& c : cases) {
    std::int32_t status = c.number;
    EXPECT_EQ(message(status, "RFIOPN", IUNDEF, CDUMMY), c.lines) << c.number;
  }
}

TEST_F(MessagesTest, NumbersTooWideForTheirFieldsAreAsterisks) {
  raf::context().file = -1000;
  raf::context().array = 123456789;
  raf::context().address = -1234567;
  raf::context().elements = 99999999;
  std::int32_t status = 1069;
  EXPECT_EQ(message(status, "RFMFPA", IUNDEF, CDUMMY),
            (Lines{header(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFMFPA:"),
                   header(" *** File *** / Array ******** / Address -1234567 / Elements 99999999 / Msg_no 1069:"),
                   text_line(" *** Attempt to access an array outside allocated MFP range")}));
}

TEST_F(MessagesTest, LongHeaderIsCutAt79Columns) {
  const std::string routine(70, 'R');
  std::int32_t status = 1037;
  const Lines lines = message(status, routine, IUNDEF, CDUMMY);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine " + routine).substr(0, 80));
}

TEST_F(MessagesTest, StatusTakesTheSignOfTheClass) {
  struct Case {
    std::int32_t in;
    std::int32_t out;
    std::size_t lines;
  };
  const Case cases[] = {
      {1001, 1001, 0},     // INFO: never printed
      {-1003, 1003, 0},    // the sign on entry is ignored
      {-1011, 1011, 3},    // WARNING
      {1020, -1020, 3},    // ERROR
      {-1050, -1050, 3},   // FATAL ERROR
      {1044, -1044, 2},    // undefined number of an ERROR group
      {1007, 1007, 0},     // undefined number of the INFO group
  };
  for (const Case& c : cases) {
    std::int32_t status = c.in;
    EXPECT_EQ(message(status, "RFTEST", IUNDEF, CDUMMY).size(), c.lines) << c.in;
    EXPECT_EQ(status, c.out) << c.in;
  }
}

TEST_F(MessagesTest, NumbersOutsideTheCatalogueGetTheFallbackText) {
  struct Case {
    std::int32_t in;
    std::int32_t out;
    std::string text;
  };
  const Case cases[] = {
      {5, -5, " *** Error no         5 (No text defined for this error number)"},
      {999, -999, " *** Error no       999 (No text defined for this error number)"},
      {-1080, -1080, " *** Error no      1080 (No text defined for this error number)"},
      {INT_MIN, INT_MIN, " *** Error no2147483648 (No text defined for this error number)"},
  };
  for (const Case& c : cases) {
    std::int32_t status = c.in;
    EXPECT_EQ(message(status, "RFTEST", 7, "x"),
              (Lines{header(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFTEST:"), text_line(c.text)}))
        << c.in;
    EXPECT_EQ(status, c.out) << c.in;
  }
}

TEST_F(MessagesTest, NoUnitNoOutputButTheSignStays) {
  raf::init_messages(0);
  std::int32_t status = 1020;
  EXPECT_TRUE(message(status, "RFTEST", IUNDEF, CDUMMY).empty());
  EXPECT_EQ(status, -1020);
  EXPECT_EQ(raf::class_unit(1), 0);
  raf::init_messages(kUnit);
  EXPECT_EQ(raf::class_unit(1), 0);
  for (std::int32_t k = 2; k <= 4; ++k) EXPECT_EQ(raf::class_unit(k), kUnit);
}

TEST_F(MessagesTest, TextLineIsNeverSqueezed) {
  raf::context().file = 1;
  std::int32_t status = 1071;
  const Lines lines = message(status, "RFCHKW", IUNDEF, "  two  blanks  ");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], text_line(" *** Cannot generate files for   two  blanks"));
}

TEST(Substitution, PlaceholdersAreReplacedOnce) {
  struct Case {
    std::string text;
    std::int32_t ivalue;
    std::string cvalue;
    std::string expected;
  };
  const std::string long_value(80, 'v');
  const Case cases[] = {
      {"Corrupt MFP: Unknown datatype no (<I>)", IUNDEF, "*DUMMY*", "Corrupt MFP: Unknown datatype no (<UNKNOWN>)"},
      {"Corrupt MFP: Unknown datatype no (<I>)", 0, "*DUMMY*", "Corrupt MFP: Unknown datatype no (0)"},
      {"Corrupt MFP: Unknown datatype no (<I>)", -7, "*DUMMY*", "Corrupt MFP: Unknown datatype no (-7)"},
      {"flag=<I>", INT_MIN, "", "flag=**********"},
      {"Cannot generate files for <A>", IUNDEF, "    ", "Cannot generate files for "},
      {"Too old RAFLIB file (version <A>)", IUNDEF, "1   ", "Too old RAFLIB file (version 1)"},
      {"File converted from RAFLIB revision <A>", IUNDEF, "*DUMMY*", "File converted from RAFLIB revision *DUMMY*"},
      {"File converted from RAFLIB revision <A>", IUNDEF, long_value,
       ("File converted from RAFLIB revision " + long_value).substr(0, 70)},
      {"<I> and <I>, <A> and <A>", 12, "a", "12 and <I>, a and <A>"},
      {"<A> then <I>", 3, "<I>", "<I> then 3"},
      {"no placeholder", 5, "x", "no placeholder"},
  };
  for (const Case& c : cases) {
    std::array<char, 70> text;
    const std::string padded = pad(c.text, 70);
    std::copy(padded.begin(), padded.end(), text.begin());
    RFMSUB(text, c.ivalue, c.cvalue);
    EXPECT_EQ(std::string(text.data(), text.size()), pad(c.expected, 70)) << c.text;
  }
}

TEST(Catalogue, RecordsOfListedAndUndefinedNumbers) {
  struct Case {
    std::int32_t number;
    std::int32_t klass;
    std::int32_t kind;
    std::string text;
  };
  const Case cases[] = {
      {1000, 1, 0, "RAFLIB version 1.0 - Random Access File LIBrary"},
      {1003, 1, 4, "Array read from file"},
      {1010, 2, 1, "File converted from RAFLIB revision <A>"},
      {1038, 3, 0, "Attempt to open more than <I> RAFLIB files simultanously"},
      {1046, 3, 0, "Attempt to define max no of arrays in file as zero or negative"},
      {1050, 4, 1, "Core copy of CHKEY corrupted (overwritten) during execution"},
      {1064, 3, 0, "Inconsistent CHKEY: Decode error - Computer's error flag=<I>"},
      {1071, 3, 1, "Cannot generate files for <A>"},
      // undefined numbers carry the class of their group
      {1005, 1, 0, "NOT YET DEFINED"},
      {1019, 2, 0, "NOT YET DEFINED"},
      {1044, 3, 0, "NOT YET DEFINED"},
      {1051, 4, 0, "NOT YET DEFINED"},
      {1059, 4, 0, "NOT YET DEFINED"},
      {1068, 3, 0, "NOT YET DEFINED"},
      {1079, 3, 0, "NOT YET DEFINED"},
      {-1020, 3, 0, "Error no     -1020 (No text defined for this error number)"},
  };
  for (const Case& c : cases) {
    std::array<char, 70> text;
    std::int32_t klass = 0;
    std::int32_t kind = -1;
    RFMTXT(c.number, text, klass, kind);
    EXPECT_EQ(std::string(text.data(), text.size()), pad(c.text, 70)) << c.number;
    EXPECT_EQ(klass, c.klass) << c.number;
    EXPECT_EQ(kind, c.kind) << c.number;
  }
}

TEST(Catalogue, TextIsCutOrPaddedToTheField) {
  std::array<char, 10> shorter;
  std::array<char, 80> longer;
  std::int32_t klass = 0;
  std::int32_t kind = 0;
  RFMTXT(1020, shorter, klass, kind);
  EXPECT_EQ(std::string(shorter.data(), shorter.size()), "File is no");
  RFMTXT(1020, longer, klass, kind);
  EXPECT_EQ(std::string(longer.data(), longer.size()), pad("File is not a RAFLIB file", 80));
}

// Every number from 1000 to 1079: the listed records exactly, every other
// number "NOT YET DEFINED" without context, in the class of its group.
TEST(Catalogue, EveryRecordOfTheCatalogue) {
  struct Record {
    std::int32_t number;
    std::int32_t klass;
    std::int32_t kind;
    std::string text;
  };
  const Record listed[] = {
      {1000, 1, 0, "RAFLIB version 1.0 - Random Access File LIBrary"},
      {1001, 1, 1, "RAFLIB file opened"},
      {1002, 1, 1, "RAFLIB file initialized"},
      {1003, 1, 4, "Array read from file"},
      {1004, 1, 4, "Array written to file"},
      {1010, 2, 1, "File converted from RAFLIB revision <A>"},
      {1011, 2, 1, "File converted from computer type <A>"},
      {1012, 2, 1, "No RAFLIB file open with this number"},
      {1020, 3, 1, "File is not a RAFLIB file"},
      {1021, 3, 1, "RAFLIB file generated on another computer (<A>)"},
      {1022, 3, 1, "No RAFLIB open/initialize routine called for this file"},
      {1023, 3, 1, "File is read locked"},
      {1024, 3, 1, "File is write locked"},
      {1025, 3, 4, "Array type mismatch"},
      {1026, 3, 4, "Array length mismatch (too few elements specified)"},
      {1027, 3, 4, "Array length mismatch (too many elements specified)"},
      {1028, 3, 1, "Too old RAFLIB file (version <A>)"},
      {1029, 3, 1, "Too new RAFLIB file (version <A>) - update program"},
      {1030, 3, 4, "Corrupt MFP: Negative file address"},
      {1031, 3, 4, "Corrupt MFP: Negative file address"},
      {1032, 3, 4, "Corrupt MFP: Unknown datatype no (<I>)"},
      {1033, 3, 4, "Corrupt MFP: Negative no of elements (<I>)"},
      {1034, 3, 1, "Cannot open file - Computer's error flag = <I>"},
      {1035, 3, 4, "Cannot write to file - Computer's error flag = <I>"},
      {1036, 3, 4, "Cannot read from file - Computer's error flag = <I>"},
      {1037, 3, 0, "File no already in use for another RAFLIB file"},
      {1038, 3, 0, "Attempt to open more than <I> RAFLIB files simultanously"},
      {1039, 3, 0, "Attempt to reinitialize the file without close and reopen"},
      {1040, 3, 0, "Illegal file status code (Not NEW, OLD or UNKNOWN)"},
      {1041, 3, 4, "Illegal file no in FFILE"},
      {1042, 3, 4, "Illegal operation code in FFILE"},
      {1043, 3, 4, "Negative file address in FFILE"},
      {1045, 3, 4, "Negative word count in FFILE"},
      {1046, 3, 0, "Attempt to define max no of arrays in file as zero or negative"},
      {1047, 3, 4, "Attempt to allocate an already allocated array"},
      {1048, 3, 4, "Attempt to read a non-allocated array"},
      {1049, 3, 0, "Illegal array numbers (or wrong order) specified for delete"},
      {1050, 4, 1, "Core copy of CHKEY corrupted (overwritten) during execution"},
      {1060, 3, 1, "Inconsistent CHKEY: MFPADR = <I> is illegal"},
      {1061, 3, 1, "Inconsistent CHKEY: MFPMAX = <I> is illegal"},
      {1062, 3, 1, "Inconsistent CHKEY: MFPCUR = <I> is illegal"},
      {1063, 3, 1, "Inconsistent CHKEY: MFPNXT = <I> is illegal"},
      {1064, 3, 0, "Inconsistent CHKEY: Decode error - Computer's error flag=<I>"},
      {1065, 3, 0, "Cannot open internal scratchfile - Computer's error flag=<I>"},
      {1066, 3, 0, "Cannot write internal scratchfile - Computer's error flag=<I>"},
      {1067, 3, 0, "Cannot read internal scratchfile - Computer's error flag=<I>"},
      {1069, 3, 4, "Attempt to access an array outside allocated MFP range"},
      {1070, 3, 1, "Cannot read files generated on <A>"},
      {1071, 3, 1, "Cannot generate files for <A>"},
  };
  const auto group_class = [](std::int32_t n) { return n < 1010 ? 1 : n < 1020 ? 2 : n < 1050 ? 3 : n < 1060 ? 4 : 3; };
  std::size_t next = 0;
  for (std::int32_t number = 1000; number <= 1079; ++number) {
    Record expected{number, group_class(number), 0, "NOT YET DEFINED"};
    if (next < std::size(listed) && listed[next].number == number) expected = listed[next++];
    std::array<char, 70> text;
    std::int32_t klass = 0;
    std::int32_t kind = -1;
    RFMTXT(number, text, klass, kind);
    EXPECT_EQ(std::string(text.data(), text.size()), pad(expected.text, 70)) << number;
    EXPECT_EQ(klass, expected.klass) << number;
    EXPECT_EQ(kind, expected.kind) << number;
  }
  EXPECT_EQ(next, std::size(listed));
}

TEST(DateStamp, FormsAndFieldLengths) {
  const platform::DateTime when{2009, 1, 5, 8, 3, 7};
  platform::set_fixed_clock(&when);
  struct Case {
    std::int32_t form;
    std::size_t length;
    std::string expected;
  };
  const Case cases[] = {
      {2, 17, "09-01-05 08:03:07"}, {1, 16, "20090105  080307"},     {2, 10, "09-01-05 0"},
      {2, 22, "09-01-05 08:03:07     "}, {3, 17, std::string(17, ' ')}, {0, 5, "     "},
  };
  for (const Case& c : cases) {
    std::string field(c.length, '#');
    RFDATE(field, c.form);
    EXPECT_EQ(field, c.expected) << c.form << " " << c.length;
  }
  const platform::DateTime example{2006, 11, 7, 14, 15, 30};
  platform::set_fixed_clock(&example);
  std::string stamp(16, '#');
  RFDATE(stamp, 1);
  EXPECT_EQ(stamp, "20061107  141530");
}

TEST(ErrorTrace, EmptyLineThenTheRoutine) {
  raf::init_messages(kUnit);
  EXPECT_EQ(testing::records(testing::capture_unit(kUnit, [] {
              RFTRAC("RFFINO");
              RFTRAC("RAFGIN");
            })),
            (Lines{"", " *** Error return from RFFINO", "", " *** Error return from RAFGIN"}));
  raf::init_messages(0);
  EXPECT_EQ(testing::capture_unit(kUnit, [] { RFTRAC("RFFINO"); }), "");
  raf::init_messages(kUnit);
}

}  // namespace
}  // namespace vinta
