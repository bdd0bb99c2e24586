// A runtime that ends lets go of every file as it stands on disk: nothing
// is written back, and the next runtime knows none of them.
#include "raflib/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/units.h"
#include "raflib/raflib.h"
#include "runtime/runtime.h"
#include "tests/raflib/fixture.h"
#include "tests/support/capture.h"
#include "tests/support/raf_writer.h"

namespace vinta {
namespace {

using testing::kFile;
using testing::kMessages;

class LibraryState : public testing::RafClockedTest {};

TEST_F(LibraryState, ARuntimeThatEndsDropsItsOpenFilesWithoutWritingThem) {
  const std::string path = testing::temp_dir() + "/dropped.raf";
  std::string on_disk;
  {
    Runtime first;
    const RuntimeScope scope(first);
    RAFINI(kMessages);
    std::int32_t status = 0;
    testing::raf_create(kFile, path, 64, status);
    testing::raf_allocate(kFile, 1, 1, 10, status);  // a directory page waiting to be written
    ASSERT_EQ(status, 0);
    on_disk = testing::read_file(path);
  }
  EXPECT_EQ(testing::read_file(path), on_disk);

  // The test's own runtime knows no file: the number is free, and the file
  // opens again as it was before the allocation.
  EXPECT_EQ(raf::library().iwfile, 0);
  std::int32_t status = 0;
  const testing::Lines lines = testing::records(testing::capture_unit(kMessages, [&] { RFFINO(kFile, status); }));
  EXPECT_EQ(status, -1022);
  EXPECT_EQ(lines.back(), " *** Error return from RFFINO");
  open_old_ok(path);
  testing::raf_close(kFile, status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vinta
