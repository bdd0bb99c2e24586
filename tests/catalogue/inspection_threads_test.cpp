// Two inspections at once on two threads: each owns its file and cursors,
// and each thread works in a runtime of its own, so they share nothing and
// read exactly what one thread reads alone. The thread sanitizer build runs
// this test (scripts/tsan).
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "catalogue/inventory.h"
#include "catalogue/mode_set.h"
#include "raflib/inquiry.h"
#include "runtime/runtime.h"
#include "tests/support/result_file.h"

namespace vinta::testing {
namespace {

// What a reader of the whole file sees: the listing's numbers and every
// element of the mode set, folded into one digest (FNV-1a over the bytes).
struct Seen {
  std::uint64_t digest = 14695981039346656037ULL;
  std::int64_t elements = 0;
  std::string failure;
};

void fold(Seen& s, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) s.digest = (s.digest ^ p[i]) * 1099511628211ULL;
}

void read_all(raf::Cursor& c, Seen& s) {
  for (std::int64_t i = 0; i < c.count && s.failure.empty(); i += raf::kCursorElements) {
    raf::Failure f;
    if (!raf::cursor_fetch(c, i, f)) {
      s.failure = raf::inquiry_text(f);
      return;
    }
    fold(s, c.chunk.data(), c.chunk.size());
    s.elements += c.held;
  }
}

Seen inspect(const std::string& path) {
  Seen s;
  raf::Inspection file;
  raf::Failure f;
  raf::open_inspection(file, path, f);
  if (f.problem != raf::Problem::None) return Seen{0, 0, raf::inquiry_text(f)};
  for (std::int32_t n = 1; n <= file.control.mfpmax; ++n) {
    raf::Entry e;
    raf::inspect_entry(file, n, e, f);
    fold(s, &e, sizeof e);
  }
  catalogue::ModeSet set;
  catalogue::InventoryFailure missing;
  catalogue::open_mode_set(file, set, missing);
  if (missing.fault != catalogue::Fault::None) return Seen{0, 0, catalogue::inventory_text(missing)};
  read_all(set.periods, s);
  read_all(set.node_numbers, s);
  read_all(set.shapes, s);
  return s;
}

std::string model_file(std::int32_t computer_type, bool big_endian, std::int32_t nnp) {
  EigenModel m;
  m.nnp = nnp;
  m.neig = 4;
  return eigen_model_file(m, computer_type, big_endian);
}

TEST(InspectionThreads, TwoInspectionsOnTwoThreadsReadWhatOneThreadReads) {
  // Each mode set runs to many chunks of the cursor; one file of each byte
  // order, so that one thread reverses bytes while the other does not.
  const std::string first = model_file(15, false, 20000);
  const std::string second = model_file(8, true, 15000);
  const Seen alone_first = inspect(first);
  const Seen alone_second = inspect(second);
  ASSERT_EQ(alone_first.failure, "");
  ASSERT_EQ(alone_second.failure, "");
  EXPECT_GT(alone_first.elements, 20 * raf::kCursorElements);
  for (int round = 0; round < 3; ++round) {
    Seen together_first, together_second;
    std::thread a([&] {
      Runtime runtime;
      const RuntimeScope scope(runtime);
      together_first = inspect(first);
    });
    std::thread b([&] {
      Runtime runtime;
      const RuntimeScope scope(runtime);
      together_second = inspect(second);
    });
    a.join();
    b.join();
    EXPECT_EQ(together_first.failure, "");
    EXPECT_EQ(together_second.failure, "");
    EXPECT_EQ(together_first.digest, alone_first.digest);
    EXPECT_EQ(together_second.digest, alone_second.digest);
    EXPECT_EQ(together_first.elements, alone_first.elements);
    EXPECT_EQ(together_second.elements, alone_second.elements);
  }
}

}  // namespace
}  // namespace vinta::testing
