/*
 * Compares the banner and the file name questions with their exact texts. The last test feeds
 * ask_name from a file put in place of standard input, then checks the name fields, lengths,
 * statuses and console text. The error text is read once StandardFiles has gone out of scope.
 */
#include "driver/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected_texts.h"
#include "tests/support/process.h"

namespace vinta {
namespace {

using testing::capture_unit;
using testing::kAskReport;
using testing::kAskResult;
using testing::kBanner;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

constexpr int kConsole = 33;

TEST(Banner, FourEmptyRecordsThenThirteenLines) {
  EXPECT_EQ(capture_unit(kConsole, [] { driver::write_banner(kConsole); }), kBanner);
}

TEST(Banner, PromptsAre37Characters) {
  EXPECT_EQ(driver::kResultFilePrompt.size(), 37u);
  EXPECT_EQ(driver::kReportFilePrompt.size(), 37u);
}

// The answers come from standard input, here a file of answers; the last
// question finds none left.
TEST(Banner, AnswersFillTheNameFields) {
  const std::string dir = temp_dir();
  const std::string answers = dir + "/answers.txt";
  const std::string errors = dir + "/errors.txt";
  const std::string long_name = std::string(250, 'a') + "0123456789";  // 260 characters
  // Three answers for four questions: one too long for the field, one with leading blanks and a CR
  // before the LF, and one empty.
  write_file(answers, long_name + "\n" + "   lead.raf\r\n" + "\n");

  // The '#' filling shows any part of a field that is not overwritten or padded.
  std::vector<std::string> fields(4, std::string(driver::kNameFieldLength, '#'));
  std::vector<std::int64_t> lengths(4, -1);
  std::vector<int> statuses(4, 0);
  std::string console;
  {
    const testing::StandardFiles files(answers, "", errors);
    console = capture_unit(kConsole, [&] {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string_view prompt = k == 1 ? driver::kReportFilePrompt : driver::kResultFilePrompt;
        lengths[k] = driver::ask_name(kConsole, platform::kKeyboard, prompt, fields[k], statuses[k]);
        platform::write_record(kConsole, "");
      }
    });
  }
  EXPECT_EQ(console, kAskResult + "\r\n" + kAskReport + "\r\n" + kAskResult + "\r\n" + kAskResult + "\r\n");
  // The lengths of the whole answers tell the caller which one was cut.
  EXPECT_EQ(lengths, (std::vector<std::int64_t>{260, 11, 0, 0}));
  // An empty answer and the end of input both give length 0 and a blank field; only the status
  // tells them apart.
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, platform::kInputEnded}));
  const std::string empty(driver::kNameFieldLength, ' ');
  // The leading blanks are kept and the CR is dropped: 3 + 8 = 11 characters.
  const std::string lead = "   lead.raf" + std::string(driver::kNameFieldLength - 11, ' ');
  EXPECT_EQ(fields, (std::vector<std::string>{long_name.substr(0, driver::kNameFieldLength), lead, empty, empty}));
  EXPECT_EQ(read_file(errors), " *** End of input while reading a file name\r\n");
}

}  // namespace
}  // namespace vinta
