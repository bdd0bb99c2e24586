// The conversion decision, byte reversal, the write check and widening.
#include "raflib/support/conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "raflib/support/context.h"
#include "raflib/support/machine.h"
#include "raflib/support/messages.h"
#include "tests/support/capture.h"

namespace vinta {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// The unit given to init_messages and the one captured must be the same, or the tests would see no
// messages.
constexpr int kUnit = 23;

// Message records are filled with blanks to a fixed width, 80 for the first two lines and 75 for
// the text. A string longer than n would be cut, since resize also shortens.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// A buffer of 32-bit words seen through a Words view.
struct Buffer {
  std::vector<std::int32_t> store;
  explicit Buffer(std::size_t words) : store(words, 0) {}
  // The size is rounded up to whole words and the rest stays zero: 5 bytes would give 2 words, and
  // bytes() would then return 8 bytes.
  explicit Buffer(const Bytes& bytes) : store((bytes.size() + 3) / 4, 0) {
    std::memcpy(store.data(), bytes.data(), bytes.size());
  }
  // The view points into store, so the Buffer has to outlive it. Its elements are counted from 1,
  // as in get(1) for the first word.
  Words words() { return Words{reinterpret_cast<std::byte*>(store.data()), static_cast<std::int64_t>(store.size())}; }
  Bytes bytes() const {
    Bytes out(store.size() * 4);
    std::memcpy(out.data(), store.data(), out.size());
    return out;
  }
};

// RFCNVD and RFCHKW take the two computer types from shared state and not as arguments, so a test
// sets them with types() before it calls either one.
class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raf::MachineIdentity& m = raf::machine();
    RFMACH(m.element_sizes, m.word_size, m.page_records, m.record_factor, m.own_name, m.own_code, m.names);
    raf::init_messages(kUnit);
    // The error blocks carry date and time, so the clock is held at the moment the expected texts
    // show as 06-11-07 14:15:30.
    const platform::DateTime when{2006, 11, 7, 14, 15, 30};
    platform::set_fixed_clock(&when);
  }
  // The file's type comes first and the program's own second. The order matters for RFCHKW, where
  // file 0 with own 14 is a case of its own.
  static void types(std::int32_t file, std::int32_t own) { raf::conversion() = raf::ConversionState{file, own}; }
};

enum class Outcome { AsIs, Reversed, Refused };

TEST_F(ConversionTest, DecisionForEveryPairOfTypes) {
  // An independent model of the decision, with s for the file and t for the own type. Equality is
  // tested first, so 11 with 11 passes as is although 11 has no family. Types 5 and 14 share a
  // family and also pass, 12 with 14 is reversed, and 11 with 14 is refused.
  auto expected = [](std::int32_t s, std::int32_t t) {
    auto family = [](std::int32_t c) { return c == 5 || c == 14 || c == 15 ? 1 : c == 8 || c == 12 ? 2 : 0; };
    if (s == t) return Outcome::AsIs;
    if (family(s) != 0 && family(s) == family(t)) return Outcome::AsIs;
    if (family(s) != 0 && family(t) != 0) return Outcome::Reversed;
    return Outcome::Refused;
  };
  // Eight different bytes make two integers, so reversal by fours gives 4 3 2 1 8 7 6 5 and cannot
  // be mistaken for reversal of all eight.
  const Bytes original = {1, 2, 3, 4, 5, 6, 7, 8};
  for (std::int32_t t = 0; t <= 16; ++t) {
    for (std::int32_t s = 0; s <= 16; ++s) {
      types(s, t);
      Buffer data(original);
      // Starting from 99 shows that the call sets the status itself, also when it succeeds.
      std::int32_t status = 99;
      const std::string out = testing::capture_unit(kUnit, [&] { RFCNVD("IN", data.words(), 2, status); });
      switch (expected(s, t)) {
        case Outcome::AsIs:
          EXPECT_EQ(status, 0) << s << " " << t;
          EXPECT_EQ(data.bytes(), original) << s << " " << t;
          EXPECT_EQ(out, "") << s << " " << t;
          break;
        case Outcome::Reversed:
          EXPECT_EQ(status, 0) << s << " " << t;
          EXPECT_EQ(data.bytes(), (Bytes{4, 3, 2, 1, 8, 7, 6, 5})) << s << " " << t;
          EXPECT_EQ(out, "") << s << " " << t;
          break;
        case Outcome::Refused:
          EXPECT_EQ(status, -1070) << s << " " << t;
          EXPECT_EQ(data.bytes(), original) << s << " " << t;
          // A refusal writes the three records of the error block and no trace line, as RFCNVD
          // raised the error itself.
          EXPECT_EQ(testing::records(out).size(), 3u) << s << " " << t;
          break;
      }
    }
  }
}

// The test above sets both types by hand. This one uses the program's real own type, which ties it
// to the family of 5, 14 and 15.
TEST_F(ConversionTest, OwnTypeAgainstFileTypes) {
  const struct {
    std::int32_t file;
    Outcome outcome;
  } cases[] = {{14, Outcome::AsIs},    {5, Outcome::AsIs},     {15, Outcome::AsIs},
               {8, Outcome::Reversed}, {12, Outcome::Reversed}, {0, Outcome::Refused},
               {11, Outcome::Refused}, {3, Outcome::Refused},  {16, Outcome::Refused}};
  for (const auto& c : cases) {
    types(c.file, kOwnComputerType);
    Buffer data(Bytes{0, 0, 0, 1});
    std::int32_t status = 0;
    testing::capture_unit(kUnit, [&] { RFCNVD("IN", data.words(), 1, status); });
    const bool reversed = data.bytes() == Bytes{1, 0, 0, 0};
    EXPECT_EQ(reversed, c.outcome == Outcome::Reversed) << c.file;
    EXPECT_EQ(status, c.outcome == Outcome::Refused ? -1070 : 0) << c.file;
  }
}

TEST_F(ConversionTest, IntegersOfABigEndianFile) {
  types(12, kOwnComputerType);
  Buffer data(Bytes{0, 0, 0, 1, 0, 1, 0, 0});
  std::int32_t status = 99;
  RFCNVD("IN", data.words(), 2, status);
  EXPECT_EQ(status, 0);
  // The second integer, stored as 0 1 0 0, becomes 0 0 1 0, which a little-endian machine reads as
  // 65536.
  EXPECT_EQ(data.bytes(), (Bytes{1, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(data.words().get(1), 1);
  EXPECT_EQ(data.words().get(2), 65536);
}

TEST_F(ConversionTest, ElementSizeFollowsTheName) {
  types(8, kOwnComputerType);
  // Sixteen bytes make four words or two doubles, so most cases leave a tail that shows whether
  // the conversion ran too far.
  const Bytes original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const struct {
    const char* name;
    std::int32_t count;
    Bytes expected;
  } cases[] = {
      // one double reversed as a unit; the word after it is not touched
      {"DP", 1, {8, 7, 6, 5, 4, 3, 2, 1, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"DP", 2, {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9}},
      {"RE", 3, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 13, 14, 15, 16}},
      {"CO", 1, {4, 3, 2, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"IN  ", 1, {4, 3, 2, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      // only the decision: nothing converted
      {"CK", 4, original},
      {"  ", 4, original},
      {"IN", 0, original},
  };
  for (const auto& c : cases) {
    Buffer data(original);
    std::int32_t status = 99;
    RFCNVD(c.name, data.words(), c.count, status);
    EXPECT_EQ(status, 0) << c.name << " " << c.count;
    EXPECT_EQ(data.bytes(), c.expected) << c.name << " " << c.count;
  }
}

TEST_F(ConversionTest, RefusalNamesTheFileType) {
  // The file number in the message comes from the shared context, not from an argument of RFCNVD.
  raf::context().file = 22;
  const struct {
    std::int32_t file;
    std::string name;
  } cases[] = {{11, "Sun SPARC / SunOS"}, {0, ""}, {2, ""}};
  for (const auto& c : cases) {
    types(c.file, kOwnComputerType);
    Buffer data(1);
    std::int32_t status = 0;
    const std::string out = testing::capture_unit(kUnit, [&] { RFCNVD("CK", data.words(), 1, status); });
    EXPECT_EQ(testing::records(out),
              (Lines{pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFCNVD:", 80),
                     pad(" *** File 22 / Msg_no 1070:", 80), pad(" *** Cannot read files generated on " + c.name, 75)}))
        << c.file;
    EXPECT_EQ(status, -1070) << c.file;
  }
}

TEST_F(ConversionTest, WriteCheckIsExact) {
  raf::context().file = 22;
  const struct {
    std::int32_t file;
    std::int32_t own;
    std::int32_t status;
    std::string name;
  } cases[] = {{0, 0, 0, ""},   {0, 14, 0, ""},   {14, 14, 0, ""},
               {5, 14, -1071, "DECstation / Ultrix"}, {8, 14, -1071, "HP PA-Risc / HP-UX"}};
  for (const auto& c : cases) {
    types(c.file, c.own);
    std::int32_t status = 99;
    const std::string out = testing::capture_unit(kUnit, [&] { RFCHKW(status); });
    EXPECT_EQ(status, c.status) << c.file;
    const Lines expected =
        c.status == 0 ? Lines{}
                      : Lines{pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFCHKW:", 80),
                              pad(" *** File 22 / Msg_no 1071:", 80), pad(" *** Cannot generate files for " + c.name, 75)};
    EXPECT_EQ(testing::records(out), expected) << c.file;
  }
}

TEST_F(ConversionTest, ByteReversalCodes) {
  const Bytes original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const struct {
    std::int32_t count;
    std::int32_t size;
    std::int32_t status;
    Bytes expected;
  } cases[] = {
      {-3, 4, -1, original},
      {1, 1, -2, original},
      {1, 9, -2, original},
      {-1, 9, -1, original},
      {0, 4, 0, original},
      {0, 1, -2, original},
      {6, 2, 0, {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11}},
      {2, 3, 0, {3, 2, 1, 6, 5, 4, 7, 8, 9, 10, 11, 12}},
      {2, 5, 0, {5, 4, 3, 2, 1, 10, 9, 8, 7, 6, 11, 12}},
      {1, 8, 0, {8, 7, 6, 5, 4, 3, 2, 1, 9, 10, 11, 12}},
      // elements beyond the data are refused, nothing is touched
      {4, 4, -3, original},
      {2, 8, -3, original},
  };
  for (const auto& c : cases) {
    Buffer data(original);
    std::int32_t status = 99;
    RFSWAB(data.words(), c.count, c.size, status);
    EXPECT_EQ(status, c.status) << c.count << " x " << c.size;
    EXPECT_EQ(data.bytes(), c.expected) << c.count << " x " << c.size;
  }
}

TEST_F(ConversionTest, FailedReversalTracesTheConversion) {
  types(12, kOwnComputerType);
  Buffer data(2);
  std::int32_t status = 0;
  // The file type calls for reversal, so the negative count reaches RFSWAB. RFCNVD passes its -1
  // on unchanged and adds a trace, without an error block of its own.
  const std::string out = testing::capture_unit(kUnit, [&] { RFCNVD("IN", data.words(), -3, status); });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(testing::records(out), (Lines{"", " *** Error return from RFCNVD"}));
}

TEST(Widening, SingleValuesBecomeExactDoubles) {
  const float singles[] = {1.5f, -2.0f, 0.1f};
  // Widening works in place: three singles start in words 1 to 3 and end as doubles in words 1 to
  // 6. Going from front to back would overwrite the second single with the first double.
  Buffer data(6);
  for (std::int64_t i = 0; i < 3; ++i) {
    std::int32_t w;
    // The bits of the float are stored, not its value converted to an integer.
    std::memcpy(&w, &singles[i], 4);
    data.words().set(i + 1, w);
  }
  RFRTOD(3, data.words());
  EXPECT_EQ(data.words().get_real(1), 1.5);
  EXPECT_EQ(data.words().get_real(2), -2.0);
  EXPECT_EQ(data.words().get_real(3), static_cast<double>(0.1f));
  // Guards against a result rounded to the nearest decimal: the widened 0.1f has to differ from
  // the double 0.1.
  EXPECT_NE(data.words().get_real(3), 0.1);
}

TEST(Widening, ManyValuesAndNoneAtAll) {
  constexpr std::int64_t n = 1000;
  // The 1000 doubles fill 2000 words, and the one word after them holds 77 to show a store beyond
  // the end.
  Buffer data(2 * n + 1);
  for (std::int64_t i = 1; i <= n; ++i) {
    const float f = static_cast<float>(i) / 7.0f;
    std::int32_t w;
    std::memcpy(&w, &f, 4);
    data.words().set(i, w);
  }
  data.words().set(2 * n + 1, 77);
  RFRTOD(static_cast<std::int32_t>(n), data.words());
  for (std::int64_t i = 1; i <= n; ++i) {
    // ASSERT ends the test at the first wrong element, which keeps one fault from producing a
    // thousand messages.
    ASSERT_EQ(data.words().get_real(i), static_cast<double>(static_cast<float>(i) / 7.0f)) << i;
  }
  EXPECT_EQ(data.words().get(2 * n + 1), 77);

  Buffer untouched(Bytes{1, 2, 3, 4});
  // Zero and negative counts do nothing, so the one word has to keep its bytes after both calls.
  RFRTOD(0, untouched.words());
  RFRTOD(-2, untouched.words());
  EXPECT_EQ(untouched.bytes(), (Bytes{1, 2, 3, 4}));
}

}  // namespace
}  // namespace vinta
