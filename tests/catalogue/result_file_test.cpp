// The result-file builder lays arrays out as the catalogue expects them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "raflib/raflib.h"
#include "tests/catalogue/fixture.h"

namespace vinta::testing {
namespace {

// Returns an empty vector when the final status is anything but zero, so a failed read cannot pass
// for an array of zeros. Callers that index the result check its size first.
std::vector<std::int32_t> read_ints(const std::string& path, std::int32_t number, std::int32_t count) {
  std::vector<char> name(path.begin(), path.end());
  std::int32_t status = 0;
  RAFINI(0);
  RAFCLS(kResultUnit, status);
  RAFOLD(kResultUnit, name, status);
  std::vector<std::int32_t> out(static_cast<std::size_t>(count));
  if (status >= 0) {
    RAFGIN(Words{reinterpret_cast<std::byte*>(out.data()), count}, count, number, kResultUnit, status);
  }
  // Closing reports into its own variable, because reusing status could replace the result of the
  // read that the next test depends on.
  std::int32_t closed = 0;
  RAFCLS(kResultUnit, closed);
  if (status != 0) out.clear();
  return out;
}

TEST(ResultFileBuilder, WritesTheCatalogueAndPlacesTheArrays) {
  ResultFile file;
  // MSTRU and MGLRES are among the five arrays counted in NS, and DISPL is the one in NP. That
  // puts MSTRU at 104, MGLRES at 105 and DISPL at 106, though DISPL is listed before MGLRES.
  file.arrays = {{.name = "MSTRU", .category = "STRU", .type = "IN", .ints = {5, 6}},
                 {.name = "DISPL", .category = "POST", .type = "IN", .ints = {7}, .writer_number = 20},
                 {.name = "MGLRES", .category = "GLOB", .type = "IN", .ints = {8, 9, 10}}};
  const std::string path = temp_dir() + "/layout.raf";
  ASSERT_EQ(write_result_file(path, file), 0);
  // 101: counts 5, 1, 0; NS, NP, NR; L 10; N = 20 + 3; word 10 is 100.
  EXPECT_EQ(read_ints(path, 101, 20),
            (std::vector<std::int32_t>{5, 1, 0, 5, 1, 0, 10, 23, 8, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Ten words describe each of the 23 writer numbers, hence 230. The entry of number n starts at
  // index 10 * (n - 1), which is 100 for 11 and 190 for 20.
  const std::vector<std::int32_t> keyraf = read_ints(path, 102, 230);
  ASSERT_EQ(keyraf.size(), 230u);
  EXPECT_EQ(std::vector<std::int32_t>(keyraf.begin() + 100, keyraf.begin() + 110),
            (std::vector<std::int32_t>{1, 1, 2, 1, 4, 0, 0, 0, 0, 0}));  // MSTRU, writer number 11
  EXPECT_EQ(std::vector<std::int32_t>(keyraf.begin() + 190, keyraf.begin() + 200),
            (std::vector<std::int32_t>{1, 1, 1, 3, 4, 1, 0, 0, 0, 0}));  // DISPL, 20
  EXPECT_EQ(std::vector<std::int32_t>(keyraf.begin() + 200, keyraf.begin() + 210),
            (std::vector<std::int32_t>{1, 1, 20, 51, 1, 0, 0, 0, 0, 0}));  // NUMRAF, 21
  // Two name words per writer number make 46, and number 11 starts at index 2 * 10 = 20.
  const std::vector<std::int32_t> names = read_ints(path, 103, 46);
  ASSERT_EQ(names.size(), 46u);
  EXPECT_EQ(names[20], 47535452);
  EXPECT_EQ(names[21], 55000000);
  EXPECT_EQ(read_ints(path, 104, 2), (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(read_ints(path, 105, 3), (std::vector<std::int32_t>{8, 9, 10}));
  EXPECT_EQ(read_ints(path, 106, 1), (std::vector<std::int32_t>{7}));  // 100 + NS + q2
}

TEST(ResultFileBuilder, BigEndianFilesAreCataloguedAndRecalledAlike) {
  for (const std::string type : {"DP", "RE"}) {
    ResultFile file = eigen_model({.eigen_type = type});
    file.computer_type = 8;
    file.big_endian = true;
    WorkArray work;
    ASSERT_EQ(open_result(work, file), 0) << type;
    std::int32_t ierr = 0;
    ARRECL(work.iw, "**Recall structure data**", 1, kResultUnit, kMessageUnit, ierr);
    ARRECL(work.iw, "**Recall exclusive data *", 1, kResultUnit, kMessageUnit, ierr);
    ASSERT_EQ(ierr, 0) << type;
    const std::int32_t mnpex = ARGTIP(work.iw, "MNPEX", kMessageUnit, ierr);
    EXPECT_EQ(work.iw.get(mnpex + 2), 1003);
    const std::int32_t eigper = ARGTIP(work.iw, "EIGPER", kMessageUnit, ierr);
    // An RE file holds the period in single precision, so the expected value is rounded to float
    // first; the full double would differ wherever that rounding changes it.
    EXPECT_EQ(work.iw.get_real(eigper + 1),
              type == "DP" ? model_period(2) : static_cast<double>(static_cast<float>(model_period(2))));
  }
}

}  // namespace
}  // namespace vinta::testing
