#include "driver/banner.h"

#include <array>
#include <string>

#include "utilities/text.h"
#include "platform/units.h"

namespace vinta::driver {

namespace {

constexpr int kBlankRecordsBefore = 4;

constexpr std::array<std::string_view, 13> kBanner = {
    "---------------------------------------------",
    "---------------------------------------------",
    "-------                              --------",
    "-------        V  I  N  T  A         --------",
    "-------                              --------",
    "-------   Extracts Eigen MODES from  --------",
    "-------        KARVE raf  files      --------",
    "-------                              --------",
    "-------           Version 1.0        --------",
    "-------           2002-11-07         --------",
    "-------                              --------",
    "---------------------------------------------",
    "---------------------------------------------",
};

}  // namespace

void write_banner(std::int32_t console) {
  for (int i = 0; i < kBlankRecordsBefore; ++i) platform::write_record(console, "");
  for (std::string_view line : kBanner) platform::write_record(console, line);
}

std::int64_t ask_name(std::int32_t console, std::int32_t keyboard, std::string_view prompt, std::span<char> field,
                      int& status) {
  PROMPT(console, prompt);
  std::string answer;
  if (const int read = platform::read_line(keyboard, "a file name", answer); read != 0) status = read;
  utilities::put_text(field, answer);
  return static_cast<std::int64_t>(utilities::used_part(answer).size());
}

}  // namespace vinta::driver
