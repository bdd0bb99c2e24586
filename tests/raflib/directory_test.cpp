// The array directory: page buffers and their replacement, allocation, and
// the write-back of pages.
#include "raflib/directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raflib/raflib.h"
#include "raflib/state.h"
#include "raflib/support/context.h"
#include "tests/raflib/fixture.h"
#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"
#include "tests/support/raf_writer.h"

namespace vinta::testing {
namespace {

class DirectoryTest : public RafLibraryTest {
 protected:
  void SetUp() override {
    RafLibraryTest::SetUp();
    path = testing::temp_dir() + "/d.raf";
  }
  void open(const RafFileBytes& layout) {
    write_raf(path, layout);
    open_old_ok(path);
  }
  static std::vector<std::int32_t> pages() {
    std::vector<std::int32_t> out;
    for (const raf::PageBuffer& b : raf::slot(1).pages) out.push_back(b.page);
    return out;
  }
  static std::vector<std::int32_t> ages() {
    std::vector<std::int32_t> out;
    for (const raf::PageBuffer& b : raf::slot(1).pages) out.push_back(b.age);
    return out;
  }
  static void inquire(std::int32_t n, std::int32_t& status) { RFFNFP(kFile, n, 0, 0, raf::kOpInquire, status); }
  std::string path;
};

TEST_F(DirectoryTest, LeastRecentlyUsedReplacement) {
  RafFileBytes layout;
  layout.max_arrays = 11 * 64;
  open(layout);
  std::int32_t status = 0;
  for (std::int32_t p = 1; p <= 10; ++p) {
    inquire(64 * (p - 1) + 1, status);
    ASSERT_EQ(status, 0);
  }
  EXPECT_EQ(pages(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(ages(), (std::vector<std::int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  // A hit on page 3 makes it the most recent and ages the younger ones.
  inquire(130, status);
  EXPECT_EQ(ages(), (std::vector<std::int32_t>{10, 9, 1, 8, 7, 6, 5, 4, 3, 2}));
  // The eleventh page replaces the least recently used buffer.
  inquire(641, status);
  EXPECT_EQ(pages(), (std::vector<std::int32_t>{11, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(ages(), (std::vector<std::int32_t>{1, 10, 2, 9, 8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(raf::context().buffer, 1);
  EXPECT_EQ(raf::context().page, 11);
  EXPECT_EQ(raf::context().place, 1);
}

TEST_F(DirectoryTest, SecondFetchOfAPageIsAHit) {
  RafFileBytes layout;
  layout.max_arrays = 200;
  open(layout);
  std::int32_t status = 0;
  for (std::int32_t n : {1, 65, 1}) inquire(n, status);
  EXPECT_EQ(pages(), (std::vector<std::int32_t>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ages(), (std::vector<std::int32_t>{1, 2, 10, 10, 10, 10, 10, 10, 10, 10}));
}

TEST_F(DirectoryTest, ArrayNumbersOutsideTheDirectory) {
  RafFileBytes layout;
  layout.max_arrays = 70;
  open(layout);
  for (std::int32_t n : {0, 71, -1}) {
    std::int32_t status = 0;
    const std::string out = testing::capture_unit(kMessages, [&] { inquire(n, status); });
    EXPECT_EQ(status, -1069) << n;
    EXPECT_NE(out.find("Attempt to access an array outside allocated MFP range"), std::string::npos);
    EXPECT_NE(out.find(" *** Error return from RFFNFP"), std::string::npos);
  }
  EXPECT_EQ(pages(), std::vector<std::int32_t>(10, 0));
}

TEST_F(DirectoryTest, InquireOfAnEntryNeverAllocated) {
  RafFileBytes layout;
  layout.arrays = {RafArrayBytes{3, 2, 4, 4, testing::single_bytes(std::vector<float>{1, 2, 3, 4})}};
  open(layout);
  std::int32_t status = 0;
  inquire(3, status);
  EXPECT_EQ(raf::context().address, 5);
  EXPECT_EQ(raf::context().type, 2);
  inquire(4, status);
  EXPECT_EQ(status, 0);
  const raf::CurrentContext& c = raf::context();
  EXPECT_EQ(std::vector<std::int32_t>({c.address, c.type, c.allocated, c.elements}),
            std::vector<std::int32_t>({0, 0, 0, 0}));
}

TEST_F(DirectoryTest, AllocationAtTheEndOfTheFile) {
  RafFileBytes layout;
  layout.mfpnxt = 20;
  layout.mfpcur = 2;
  open(layout);
  std::int32_t status = 0;
  RFFNFP(kFile, 5, 3, 300, raf::kOpPosition, status);
  ASSERT_EQ(status, 0);
  const raf::CurrentContext& c = raf::context();
  EXPECT_EQ(std::vector<std::int32_t>({c.address, c.type, c.allocated, c.elements}),
            std::vector<std::int32_t>({20, 3, 300, 0}));
  EXPECT_EQ(raf::slot(1).mfpnxt, 25);
  EXPECT_EQ(raf::slot(1).mfpcur, 5);
  EXPECT_EQ(raf::slot(1).pages[0].modified, 1);
  // A second allocation of the same array is refused.
  testing::capture_unit(kMessages, [&] { RFFNFP(kFile, 5, 3, 300, raf::kOpPosition, status); });
  EXPECT_EQ(status, -1047);
  // A type without an element size is refused before anything changes.
  testing::capture_unit(kMessages, [&] { RFFNFP(kFile, 6, 9, 10, raf::kOpPosition, status); });
  EXPECT_EQ(status, -1032);
  EXPECT_EQ(raf::slot(1).mfpnxt, 25);
  inquire(6, status);
  EXPECT_EQ(raf::context().address, 0);
}

TEST_F(DirectoryTest, ReplacedModifiedPageIsWrittenBack) {
  std::int32_t status = 0;
  testing::raf_create(kFile, path, 11 * 64, status);
  ASSERT_EQ(status, 0);
  testing::raf_allocate(kFile, 1, 1, 10, status);
  ASSERT_EQ(status, 0);
  const std::int32_t writes = raf::library().iwfile;
  for (std::int32_t p = 2; p <= 11; ++p) inquire(64 * (p - 1) + 1, status);
  EXPECT_EQ(raf::library().iwfile, writes + 1);
  const std::string bytes = testing::read_file(path);
  EXPECT_EQ(bytes.substr(1024, 16), as_string(testing::int_bytes(std::vector<std::int32_t>{25, 1, 10, 0})));
}

TEST_F(DirectoryTest, LengthOfAWriteReachesTheFile) {
  std::int32_t status = 0;
  testing::raf_create(kFile, path, 64, status);
  testing::raf_allocate(kFile, 2, 1, 10, status);
  RAFUPD(kFile, status);
  ASSERT_EQ(status, 0);
  testing::raf_write_ints(kFile, 2, std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}, status);
  ASSERT_EQ(status, 0);
  testing::raf_close(kFile, status);
  ASSERT_EQ(status, 0);
  const std::string bytes = testing::read_file(path);
  EXPECT_EQ(bytes.substr(1024 + 16, 16), as_string(testing::int_bytes(std::vector<std::int32_t>{5, 1, 10, 6})));
}

TEST_F(DirectoryTest, LastPageWithoutItsSecondRecord) {
  RafFileBytes layout;
  layout.max_arrays = 1;
  layout.whole_pages = false;
  layout.arrays = {RafArrayBytes{1, 1, 0, 0, {}}};
  open(layout);
  ASSERT_EQ(testing::read_file(path).size(), 3u * 512u);
  std::int32_t status = 0;
  std::vector<std::int32_t> area(1);
  RAFGIN(Words{reinterpret_cast<std::byte*>(area.data()), 1}, 0, 1, kFile, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(raf::context().address, 4);
  EXPECT_EQ(raf::slot(1).pages[0].words[128], 0);
}

}  // namespace
}  // namespace vinta::testing
