// The library's reset lets go of every file as it stands on disk: nothing
// is written back, the unit is free, and the file is no longer known.
#include "raflib/reset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/units.h"
#include "raflib/raflib.h"
#include "raflib/state.h"
#include "tests/raflib/fixture.h"
#include "tests/support/capture.h"
#include "tests/support/raf_writer.h"

namespace vinta {
namespace {

using testing::kFile;
using testing::kMessages;

class LibraryReset : public testing::RafClockedTest {};

TEST_F(LibraryReset, DropsOpenFilesWithoutWritingThem) {
  const std::string path = testing::temp_dir() + "/dropped.raf";
  std::int32_t status = 0;
  testing::raf_create(kFile, path, 64, status);
  testing::raf_allocate(kFile, 1, 1, 10, status);  // a directory page waiting to be written
  ASSERT_EQ(status, 0);
  const std::string on_disk = testing::read_file(path);

  raf::reset_state();
  EXPECT_FALSE(platform::is_connected(kFile));
  EXPECT_EQ(testing::read_file(path), on_disk);
  EXPECT_EQ(raf::library().iwfile, 0);
  RAFINI(kMessages);
  const testing::Lines lines = testing::records(testing::capture_unit(kMessages, [&] { RFFINO(kFile, status); }));
  EXPECT_EQ(status, -1022);
  EXPECT_EQ(lines.back(), " *** Error return from RFFINO");
  // The file opens again as it was before the allocation.
  open_old_ok(path);
  testing::raf_close(kFile, status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vinta
