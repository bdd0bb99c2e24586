// Typed reads: round trips through the writer, files laid out byte by byte
// (also of other computer types), the checks before a read and their
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "raflib/raflib.h"
#include "platform/call_faults.h"
#include "raflib/state.h"
#include "tests/raflib/fixture.h"
#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"
#include "tests/support/raf_writer.h"

namespace vinta::testing {
namespace {

// A work area of words, with a few guard words behind the view handed out.
struct Area {
  // Four words past the end of the view are enough to catch a read that stores a few elements too
  // many, such as one double too many (two words).
  static constexpr std::size_t kGuard = 4;
  std::vector<std::int32_t> words;
  // The whole vector starts as -7, not just the guard, so a refused read can also be checked
  // through words[0], which must still be -7.
  explicit Area(std::size_t n) : words(n + kGuard, -7) {}
  // The length handed out leaves the guard out, so the library is told of n words while n + 4
  // exist. The view points into the vector, so the Area has to outlive it.
  Words view() {
    return Words{reinterpret_cast<std::byte*>(words.data()), static_cast<std::int64_t>(words.size() - kGuard)};
  }
  bool guard_intact() const {
    return std::all_of(words.end() - kGuard, words.end(), [](std::int32_t w) { return w == -7; });
  }
  std::vector<std::int32_t> ints(std::size_t n) const {
    return {words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n)};
  }
  // The bit patterns are copied with memcpy because the words hold float bits, not integers to
  // convert. The n singles take n words, and n is not checked against the area.
  std::vector<float> singles(std::size_t n) const {
    std::vector<float> out(n);
    std::memcpy(out.data(), words.data(), n * 4);
    return out;
  }
  // A double takes two words, so the area needs at least 2n of them: 300 doubles are read into
  // Area(600).
  std::vector<double> doubles(std::size_t n) const {
    std::vector<double> out(n);
    std::memcpy(out.data(), words.data(), n * 8);
    return out;
  }
};

// The tests share one path, so a test that builds several files in a loop must let go of the
// previous one before it writes the next.
class ReadsTest : public RafClockedTest {
 protected:
  void SetUp() override {
    RafClockedTest::SetUp();
    path = testing::temp_dir() + "/r.raf";
  }
  void open() { open_old_ok(path); }
  void build(const RafFileBytes& layout) { write_raf(path, layout); }
  std::string path;
};

TEST_F(ReadsTest, RoundTripThroughTheWriter) {
  std::vector<std::int32_t> ints(1000);
  // The values run from -500 to 499, so both signs and zero make the trip.
  std::iota(ints.begin(), ints.end(), -500);
  const std::vector<float> singles = {1.5f, -2.0f, 0.25f};
  std::vector<double> doubles(300);
  // The values run from -3.0 to about 26.9 in steps of 0.1, which are mostly inexact in binary. A
  // detour through single precision would therefore change them and fail the exact comparison.
  for (std::size_t i = 0; i < doubles.size(); ++i) doubles[i] = 0.1 * static_cast<double>(i) - 3.0;
  std::int32_t status = 0;
  testing::raf_create(kFile, path, 100, status);
  testing::raf_write_ints(kFile, 1, ints, status);
  testing::raf_write_singles(kFile, 70, singles, status);
  testing::raf_write_doubles(kFile, 3, doubles, status);
  testing::raf_close(kFile, status);
  ASSERT_EQ(status, 0);

  // A run that only reads.
  RAFINI(kMessages);
  // Taken once the writer has closed the file and compared again after RAFCLS: opening, four reads
  // and closing must leave every byte as it was.
  const std::string before = testing::read_file(path);
  open();
  Area a(1000);
  RAFGIN(a.view(), 1000, 1, kFile, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(a.ints(1000), ints);
  Area s(3);
  RAFGRE(s.view(), 3, 70, kFile, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s.singles(3), singles);
  // The same single array is now read widened, so three elements need six words. The chosen values
  // are exact in both precisions and can be compared with plain literals.
  Area w(6);
  RAFGRD(w.view(), 3, 70, kFile, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w.doubles(3), (std::vector<double>{1.5, -2.0, 0.25}));
  Area d(600);
  RAFGDP(d.view(), 300, 3, kFile, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(d.doubles(300), doubles);
  EXPECT_TRUE(a.guard_intact() && s.guard_intact() && w.guard_intact() && d.guard_intact());
  // Usage is a state and not a counter: it is 4 after these four reads, and also 4 after the
  // single read in EmptyArrayCountsAsARead.
  EXPECT_EQ(raf::slot(1).usage, 4);
  RAFCLS(kFile, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::read_file(path), before);
}

// The same arrays laid out by the byte builder in either byte order.
TEST_F(ReadsTest, FilesOfEachByteOrder) {
  // A missed reversal would turn 1 into 16777216 and 65536 into 256. The last value has four
  // different bytes, so a swap of halves or of neighbouring bytes would show as well.
  const std::vector<std::int32_t> ints = {1, 65536, -2, 0x01020304};
  const std::vector<float> singles = {0.1f, -3.5f};
  const std::vector<double> doubles = {1.0 / 3.0, -1e300, 2.5};
  struct Case {
    std::int32_t type;
    bool big_endian;
  };
  for (const Case c : {Case{14, false}, Case{5, false}, Case{15, false}, Case{12, true}, Case{8, true}}) {
    RafFileBytes layout;
    // The directory has to be large enough for array number 129.
    layout.max_arrays = 130;
    layout.computer_type = c.type;
    layout.big_endian = c.big_endian;
    // The fields are array number, element type (1 integer, 2 single, 3 double), allocated length,
    // current length and the data bytes.
    layout.arrays = {RafArrayBytes{129, 1, 4, 4, testing::int_bytes(ints)},
                   RafArrayBytes{2, 2, 2, 2, testing::single_bytes(singles)},
                   RafArrayBytes{64, 3, 3, 3, testing::double_bytes(doubles)}};
    build(layout);
    const std::string before = testing::read_file(path);
    RAFINI(kMessages);
    std::int32_t status = 0;
    // Opening and closing happen inside the capture too, so a foreign file must pass through the
    // whole cycle without a single message.
    const std::string out = testing::capture_unit(kMessages, [&] {
      open();
      Area a(4), s(4), d(6);
      RAFGIN(a.view(), 4, 129, kFile, status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(a.ints(4), ints) << c.type;
      RAFGRD(s.view(), 2, 2, kFile, status);
      EXPECT_EQ(status, 0);
      // The expected value is the single 0.1f widened, about 0.10000000149, and not the double
      // 0.1, because widening cannot bring back lost digits.
      EXPECT_EQ(s.doubles(2), (std::vector<double>{double{0.1f}, -3.5})) << c.type;
      RAFGDP(d.view(), 3, 64, kFile, status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(d.doubles(3), doubles) << c.type;
      EXPECT_TRUE(a.guard_intact() && s.guard_intact() && d.guard_intact());
      RAFCLS(kFile, status);
      EXPECT_EQ(status, 0);
    });
    EXPECT_EQ(out, "") << c.type;
    EXPECT_EQ(testing::read_file(path), before) << c.type;
  }
}

TEST_F(ReadsTest, ChecksBeforeTheTransfer) {
  RafFileBytes layout;
  // The optional sixth field sets the file address, here -5 for array 4 and 900 for array 5. Array
  // 3 is left out on purpose, so its directory entry stays unallocated.
  layout.arrays = {RafArrayBytes{1, 1, 10, 6, testing::int_bytes(std::vector<std::int32_t>{1, 2, 3, 4, 5, 6})},
                 RafArrayBytes{2, 3, 2, 2, testing::double_bytes(std::vector<double>{1, 2})},
                 RafArrayBytes{4, 1, 3, 3, {}, -5},
                 RafArrayBytes{5, 1, 3, 3, {}, 900},
                 RafArrayBytes{6, 1, 0, 0, {}}};
  build(layout);
  struct Case {
    std::int32_t count, n, file, status;
  };
  // For array 1, with current length 6 and allocated length 10, a count from 6 to 10 is accepted:
  // 5 fails below the range and 11 above it.
  const Case cases[] = {
      {6, 1, kFile, 0},       // the current length
      {10, 1, kFile, 0},      // the allocated length
      {8, 1, kFile, 0},       // between the two
      {0, 6, kFile, 0},       // an empty array
      {5, 1, kFile, -1026},   // fewer than the current length
      {11, 1, kFile, -1027},  // more than allocated
      {2, 2, kFile, -1025},   // a double array read as integers
      {3, 3, kFile, -1048},   // never allocated
      {3, 65, kFile, -1069},  // outside the directory
      {3, 1, 21, -1022},      // not an open file
      {3, 4, kFile, -1043},   // a negative file address
      {3, 5, kFile, -1036},   // an address beyond the end of the file
  };
  // One open file serves all the cases, so a refused read must not change the answer to the cases
  // after it.
  open();
  for (const Case& c : cases) {
    // Sixteen words hold more than the largest count, 11, so no case can fail because of the size
    // of the area.
    Area a(16);
    std::int32_t status = 0;
    testing::capture_unit(kMessages, [&] { RAFGIN(a.view(), c.count, c.n, c.file, status); });
    EXPECT_EQ(status, c.status) << c.count << " " << c.n;
    // For these three codes the test also demands that nothing reached the area. The other
    // failures are checked by status alone.
    if (c.status == -1026 || c.status == -1027 || c.status == -1025) {
      EXPECT_EQ(a.words[0], -7);
    }
    // With counts of 8 and 10 the first six elements must still be the data. What lies behind them
    // is left unchecked.
    if (c.status == 0 && c.n == 1) {
      EXPECT_EQ(a.ints(6), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    }
  }
}

TEST_F(ReadsTest, EmptyArrayCountsAsARead) {
  RafFileBytes layout;
  layout.arrays = {RafArrayBytes{1, 1, 0, 0, {}}};
  build(layout);
  open();
  Area a(1);
  std::int32_t status = 0;
  RAFGIN(a.view(), 0, 1, kFile, status);
  EXPECT_EQ(status, 0);
  // A count of zero succeeds without storing anything, so the marker stays, yet the file's usage
  // changes as it does for a real read.
  EXPECT_EQ(a.words[0], -7);
  EXPECT_EQ(raf::slot(1).usage, 4);
}

TEST_F(ReadsTest, MessageBlocksOfAFailedRead) {
  RafFileBytes layout;
  layout.arrays = {RafArrayBytes{1, 2, 10, 6, testing::single_bytes(std::vector<float>(6, 1.0f))}};
  build(layout);
  open();
  Area a(20);
  std::int32_t status = 0;
  // Five elements are asked of an array whose current length is 6. The check fails in RFFNFP, and
  // the trace shows that RAFGRD reads through RAFGRE, which adds its own line first.
  Lines lines = testing::records(testing::capture_unit(kMessages, [&] { RAFGRD(a.view(), 5, 1, kFile, status); }));
  EXPECT_EQ(status, -1026);
  // The block reports the current length, 6, and not the 5 that were asked for. The message number
  // is the status without its sign.
  EXPECT_EQ(lines, (Lines{pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFFNFP:", 80),
                          pad(" *** File 22 / Array 1 / Address 5 / Elements 6 / Msg_no 1026:", 80),
                          pad(" *** Array length mismatch (too few elements specified)", 75), "",
                          " *** Error return from RAFGRE", "", " *** Error return from RAFGRD"}));
  // Neither file 5 nor array 2 exists, and the answer is -1022, so the file is looked up before
  // the array. The block then shows File 0 instead of the number passed in.
  lines = testing::records(testing::capture_unit(kMessages, [&] { RAFGIN(a.view(), 6, 2, 5, status); }));
  EXPECT_EQ(status, -1022);
  EXPECT_EQ(lines, (Lines{pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFFINO:", 80),
                          pad(" *** File 0 / Msg_no 1022:", 80),
                          pad(" *** No RAFLIB open/initialize routine called for this file", 75), "",
                          " *** Error return from RFFINO", "", " *** Error return from RFFNFP", "",
                          " *** Error return from RAFGIN"}));
}

TEST_F(ReadsTest, LockStates) {
  struct Case {
    std::string read, write;
    std::int32_t status;
  };
  // A read is refused when the read lock is 1 and the write lock is 0. With both set to 1, or with
  // the write lock alone, it goes through.
  for (const Case& c : {Case{"   1", "   0", -1023}, Case{"   1", "   1", 0}, Case{"   0", "   1", 0}}) {
    RafFileBytes layout;
    layout.read_lock = c.read;
    layout.write_lock = c.write;
    layout.arrays = {RafArrayBytes{1, 1, 1, 1, testing::int_bytes(std::vector<std::int32_t>{42})}};
    build(layout);
    open();
    Area a(1);
    std::int32_t status = 0;
    const Lines lines =
        testing::records(testing::capture_unit(kMessages, [&] { RAFGIN(a.view(), 1, 1, kFile, status); }));
    EXPECT_EQ(status, c.status) << c.read << c.write;
    if (c.status != 0) {
      // The status line and the text are compared, while the location line between them is not.
      // Using at() makes a missing record throw instead of reading past the end.
      EXPECT_EQ(lines.at(0), pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RAFGIN:", 80));
      EXPECT_EQ(lines.at(2), pad(" *** File is read locked", 75));
      EXPECT_EQ(a.words[0], -7);
    } else {
      EXPECT_EQ(a.words[0], 42);
    }
    // The next case writes to the same path and opens the same unit, so this file has to be let go
    // first.
    release_all();
  }
}

TEST_F(ReadsTest, AreaTooSmallIsRefused) {
  RafFileBytes layout;
  layout.arrays = {RafArrayBytes{1, 2, 4, 4, testing::single_bytes(std::vector<float>{1, 2, 3, 4})},
                 RafArrayBytes{2, 3, 2, 2, testing::double_bytes(std::vector<double>{1, 2})}};
  build(layout);
  open();
  struct Case {
    int entry;  // 0 RAFGRE, 1 RAFGRD, 2 RAFGDP
    std::size_t area;
    std::int32_t count, n;
  };
  // Each area is one word short: four singles need 4 words and get 3, four widened singles need 8
  // and get 7, two doubles need 4 and get 3. The counts match the directory, which leaves the area
  // as the reason for refusal.
  for (const Case c : {Case{0, 3, 4, 1}, Case{1, 7, 4, 1}, Case{2, 3, 2, 2}}) {
    Area a(c.area);
    std::int32_t status = 0;
    testing::capture_unit(kMessages, [&] {
      if (c.entry == 0) RAFGRE(a.view(), c.count, c.n, kFile, status);
      if (c.entry == 1) RAFGRD(a.view(), c.count, c.n, kFile, status);
      if (c.entry == 2) RAFGDP(a.view(), c.count, c.n, kFile, status);
    });
    EXPECT_EQ(status, -1044) << c.entry;
    // The guard proves that nothing was stored past the view. Whether the view itself was touched
    // is not checked.
    EXPECT_TRUE(a.guard_intact()) << c.entry;
  }
}

TEST_F(ReadsTest, ForeignFileThatCannotBeRead) {
  RafFileBytes layout;
  layout.computer_type = 11;
  layout.big_endian = true;
  build(layout);
  std::vector<char> name(path.begin(), path.end());
  std::int32_t status = 0;
  // RAFOLD is called directly because this open has to fail. The trace runs from RFCNVD through
  // RFIOLD to RAFOLD, so an unreadable type is refused at opening, before any array is asked for.
  const Lines lines = testing::records(testing::capture_unit(kMessages, [&] { RAFOLD(kFile, name, status); }));
  EXPECT_EQ(status, -1070);
  EXPECT_EQ(lines, (Lines{pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RFCNVD:", 80),
                          pad(" *** File 22 / Msg_no 1070:", 80),
                          pad(" *** Cannot read files generated on Sun SPARC / SunOS", 75), "",
                          " *** Error return from RFIOLD", "", " *** Error return from RAFOLD"}));
}

// A read in parts of records gives the whole read's values in either byte
// order and for each element type, and fails as the whole read fails: the
// same status and the same message block, at whatever part the failure
// strikes.
class PartReadsTest : public ReadsTest {
 protected:
  // Doubles, singles and integers of 1000 elements each (several records
  // and a part record at the end).
  static constexpr std::int32_t kElements = 1000;
  void build_arrays(std::int32_t computer_type, bool big_endian) {
    std::vector<double> doubles(kElements);
    std::vector<float> singles(kElements);
    std::vector<std::int32_t> ints(kElements);
    for (std::int32_t i = 0; i < kElements; ++i) {
      doubles[static_cast<std::size_t>(i)] = 1.0 / (i + 3) - i * 1e5;
      singles[static_cast<std::size_t>(i)] = static_cast<float>(i) / 7.0f - 40.0f;
      ints[static_cast<std::size_t>(i)] = i * 65537 - 3;
    }
    RafFileBytes layout;
    layout.computer_type = computer_type;
    layout.big_endian = big_endian;
    layout.arrays = {RafArrayBytes{1, 3, kElements, kElements, testing::double_bytes(doubles)},
                     RafArrayBytes{2, 2, kElements, kElements, testing::single_bytes(singles)},
                     RafArrayBytes{3, 1, kElements, kElements, testing::int_bytes(ints)}};
    build(layout);
  }
  struct Kind {
    std::int32_t n, type;
    bool widen;
    std::int64_t words_each;  // words of an element in the area
  };
  static constexpr Kind kKinds[] = {{1, 3, false, 2}, {2, 2, true, 2}, {2, 2, false, 1}, {3, 1, false, 1}};
  static void whole(const Kind& k, Area& a, std::int32_t& status) {
    if (k.type == 3) RAFGDP(a.view(), kElements, k.n, kFile, status);
    if (k.type == 2 && k.widen) RAFGRD(a.view(), kElements, k.n, kFile, status);
    if (k.type == 2 && !k.widen) RAFGRE(a.view(), kElements, k.n, kFile, status);
    if (k.type == 1) RAFGIN(a.view(), kElements, k.n, kFile, status);
  }
  // How the parts are read: by read_array_part, or split as a report's
  // workers read them, each part found here, read on a thread of its own
  // that is bound to no runtime, and ended here.
  enum class Way { Whole, Split };
  static void split_part(Words into, std::int64_t first, std::int64_t count, const Kind& k, std::int32_t& status) {
    ArrayPart part;
    find_array_part(into.size, kElements, first, count, k.n, kFile, k.type, k.widen, part, status);
    if (status != 0) return;
    int error = 0;
    std::thread reader([&] {
      std::int64_t done = 0;
      error = platform::read_record_run(
          part.run, std::span<std::byte>(into.bytes(1), static_cast<std::size_t>(part.bytes)), done);
    });
    reader.join();
    end_array_part(part, error, status);
  }
  // The ways a kind of element may be read in parts.
  static std::vector<Way> ways(const Kind& k) {
    if (parts_read_as_stored(k.widen)) return {Way::Whole, Way::Split};
    return {Way::Whole};
  }
  // Reads the array in parts of `part` elements into one area; stops at the
  // first failure and returns the messages said.
  static std::string in_parts(const Kind& k, std::int64_t part, Area& a, std::int32_t& status,
                              Way way = Way::Whole) {
    return testing::capture_unit(kMessages, [&] {
      for (std::int64_t first = 0; first < kElements; first += part) {
        const std::int64_t count = std::min<std::int64_t>(part, kElements - first);
        const Words into = a.view().slice(first * k.words_each + 1, count * k.words_each);
        if (way == Way::Split) {
          split_part(into, first, count, k, status);
        } else {
          read_array_part(into, kElements, first, count, k.n, kFile, k.type, k.widen, status);
        }
        if (status != 0) return;
      }
    });
  }
};

TEST_F(PartReadsTest, PartsGiveTheWholeRead) {
  for (const bool big_endian : {false, true}) {
    build_arrays(big_endian ? 12 : 14, big_endian);
    open();
    for (const Kind& k : kKinds) {
      const auto words = static_cast<std::size_t>(kElements * k.words_each);
      Area expected(words);
      std::int32_t status = 0;
      whole(k, expected, status);
      ASSERT_EQ(status, 0);
      const std::int32_t usage = raf::slot(1).usage;
      // Parts of one record, of several, and one part for all.
      const std::int64_t per_record = 128 / (k.type == 3 ? 2 : 1);
      for (const Way way : ways(k)) {
        for (const std::int64_t part : {per_record, 3 * per_record, std::int64_t{kElements}}) {
          SCOPED_TRACE(::testing::Message() << big_endian << " " << k.n << " " << k.widen << " " << part << " "
                                          << (way == Way::Split ? "split" : "whole"));
          Area got(words);
          EXPECT_EQ(in_parts(k, part, got, status, way), "");
          EXPECT_EQ(status, 0);
          EXPECT_EQ(got.words, expected.words);
          EXPECT_EQ(raf::slot(1).usage, usage);
        }
      }
      EXPECT_EQ(testing::capture_unit(kMessages,
                                      [&] { check_array_read(kElements, k.n, kFile, k.type, k.widen, status); }),
                "");
      EXPECT_EQ(status, 0);
    }
    release_all();
  }
}

TEST_F(PartReadsTest, FailuresAreThoseOfTheWholeRead) {
  build_arrays(14, false);
  open();
  for (const Kind& k : kKinds) {
    const auto words = static_cast<std::size_t>(kElements * k.words_each);
    const std::int64_t part = 128 / (k.type == 3 ? 2 : 1);
    // The whole read failing at its one transfer, and the read in parts
    // failing at its first, third and last, once the array's directory page
    // is in memory.
    std::int32_t whole_status = 0;
    std::string whole_messages;
    {
      Area a(words);
      whole(k, a, whole_status);
      ASSERT_EQ(whole_status, 0);
    }
    {
      const platform::ScopedFaults failing;
      platform::plan_call_fault({platform::Call::Pread, 1, platform::CallEffect::Fail, EIO});
      Area a(words);
      whole_messages = testing::capture_unit(kMessages, [&] { whole(k, a, whole_status); });
    }
    ASSERT_NE(whole_status, 0);
    ASSERT_NE(whole_messages, "");
    const std::int64_t parts = (kElements + part - 1) / part;
    for (const Way way : ways(k)) {
      for (const std::int64_t nth : {std::int64_t{1}, std::int64_t{3}, parts}) {
        const platform::ScopedFaults failing;
        platform::plan_call_fault({platform::Call::Pread, nth, platform::CallEffect::Fail, EIO});
        Area a(words);
        std::int32_t status = 0;
        EXPECT_EQ(in_parts(k, part, a, status, way), whole_messages)
            << k.n << " " << k.widen << " " << nth << (way == Way::Split ? " split" : "");
        EXPECT_EQ(status, whole_status);
      }
    }
  }
  // A file cut short inside the double array: the read past its end fails
  // the whole read and the part that reaches it alike.
  release_all();
  RAFINI(kMessages);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 2 * 4 * kElements - 4 * kElements - 2000);
  open();
  const Kind& doubles = kKinds[0];
  Area a(2 * kElements), b(2 * kElements);
  std::int32_t whole_status = 0, status = 0;
  const std::string expected = testing::capture_unit(kMessages, [&] { whole(doubles, a, whole_status); });
  EXPECT_EQ(whole_status, -1036);
  EXPECT_EQ(in_parts(doubles, 64, b, status), expected);
  EXPECT_EQ(status, -1036);
  Area c(2 * kElements);
  EXPECT_EQ(in_parts(doubles, 64, c, status, Way::Split), expected);
  EXPECT_EQ(status, -1036);
  EXPECT_EQ(c.words[0], b.words[0]);
  // The check made before the parts says it first, for each element type.
  for (const Kind& k : kKinds) {
    Area whole_area(static_cast<std::size_t>(kElements * k.words_each));
    const std::string said = testing::capture_unit(kMessages, [&] { whole(k, whole_area, whole_status); });
    EXPECT_EQ(testing::capture_unit(kMessages,
                                    [&] { check_array_read(kElements, k.n, kFile, k.type, k.widen, status); }),
              said)
        << k.n << " " << k.widen;
    EXPECT_EQ(status, whole_status);
  }
  // The parts before the end were read.
  EXPECT_EQ(b.words[0] != -7, true);
}

TEST_F(PartReadsTest, PartsOffRecordsOrBeyondTheArrayAreRefused) {
  build_arrays(14, false);
  open();
  struct Case {
    std::int64_t first, count;
    std::size_t area;
  };
  // Not on a record; beyond the array; an area too small.
  for (const Case c : {Case{1, 10, 64}, Case{960, 41, 200}, Case{0, 64, 127}}) {
    Area a(c.area);
    std::int32_t status = 0;
    const Lines lines = testing::records(testing::capture_unit(
        kMessages, [&] { read_array_part(a.view(), kElements, c.first, c.count, 1, kFile, 3, false, status); }));
    EXPECT_EQ(status, -1044) << c.first;
    EXPECT_EQ(lines.at(0), pad(" *** RAFLIB ERROR - 06-11-07 14:15:30 - Routine RAFGDP:", 80));
    EXPECT_TRUE(std::all_of(a.words.begin(), a.words.end(), [](std::int32_t w) { return w == -7; }));
    // Found for a split read, the same part is refused alike.
    ArrayPart part;
    std::int32_t found = 0;
    EXPECT_EQ(testing::records(testing::capture_unit(kMessages, [&] {
                find_array_part(a.view().size, kElements, c.first, c.count, 1, kFile, 3, false, part, found);
              })),
              lines);
    EXPECT_EQ(found, status);
  }
}

}  // namespace
}  // namespace vinta::testing
