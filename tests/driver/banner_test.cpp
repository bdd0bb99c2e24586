#include "driver/banner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/units.h"
#include "tests/support/capture.h"
#include "tests/support/expected_texts.h"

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
  EXPECT_EQ(capture_unit(kConsole, [] { write_banner(kConsole); }), kBanner);
}

TEST(Banner, PromptsAre37Characters) {
  EXPECT_EQ(kResultFilePrompt.size(), 37u);
  EXPECT_EQ(kReportFilePrompt.size(), 37u);
}

// The answers come from standard input, so the questions are asked in a child
// process whose standard input is a file of answers. The child writes what
// the console showed and the filled fields to a file for the parent.
TEST(Banner, AnswersFillTheNameFields) {
  const std::string dir = temp_dir();
  const std::string answers = dir + "/answers.txt";
  const std::string result = dir + "/result.txt";
  const std::string long_name = std::string(250, 'a') + "0123456789";  // 260 characters
  write_file(answers, long_name + "\n" + "   lead.raf\r\n" + "\n");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(answers.c_str(), O_RDONLY);
    if (fd < 0 || dup2(fd, 0) < 0) _exit(2);
    std::vector<std::string> fields(3, std::string(kNameFieldLength, '#'));
    std::vector<std::int64_t> lengths(3, -1);
    const std::string console = capture_unit(kConsole, [&] {
      lengths[0] = ask_name(kConsole, platform::kKeyboard, kResultFilePrompt, fields[0]);
      platform::write_record(kConsole, "");
      lengths[1] = ask_name(kConsole, platform::kKeyboard, kReportFilePrompt, fields[1]);
      platform::write_record(kConsole, "");
      lengths[2] = ask_name(kConsole, platform::kKeyboard, kResultFilePrompt, fields[2]);
      platform::write_record(kConsole, "");
    });
    // The lengths of the whole answers tell the caller which one was cut.
    const std::string told = std::to_string(lengths[0]) + " " + std::to_string(lengths[1]) + " " +
                             std::to_string(lengths[2]) + "\n";
    write_file(result, console + fields[0] + fields[1] + fields[2] + told);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const std::string console = kAskResult + "\r\n" + kAskReport + "\r\n" + kAskResult + "\r\n";
  const std::string cut = long_name.substr(0, kNameFieldLength);
  const std::string leading = "   lead.raf" + std::string(kNameFieldLength - 11, ' ');
  const std::string empty(kNameFieldLength, ' ');
  EXPECT_EQ(read_file(result), console + cut + leading + empty + "260 11 0\n");
}

}  // namespace
}  // namespace vinta
