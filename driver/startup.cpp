#include "driver/startup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "driver/eigpri.h"
#include "driver/meigpri.h"
#include "driver/usage.h"
#include "utilities/fields.h"
#include "utilities/text.h"
#include "platform/memory.h"
#include "platform/units.h"
#include "platform/words.h"
#include "runtime/runtime.h"

namespace vinta {

namespace {

constexpr std::int32_t kDefaultWords = 10'000'000;
constexpr double kWordsPerUnit = 1'000'000.0;
constexpr double kLargestCount = 2'147'483'647.0;

// The end of every run: what the units hold is written and their files
// closed; the code is the process's exit code.
int end_run(int code) {
  platform::close_all_units();
  return code;
}

std::string integer_text(std::int64_t value) {
  std::string s;
  fields::append_int(s, value, 0);
  return s;
}

}  // namespace

int run_program(int argc, char** argv) {
  Runtime runtime;
  return run_program(runtime, argc, argv);
}

int run_program(Runtime& runtime, int argc, char** argv) {
  const RuntimeScope scope(runtime);
  if (argc > 1) {
    const std::string_view first = argv[1];
    if (first == "-h" || first == "--help" || first == "--version") {
      platform::write_stdout_raw(first == "--version" ? version_text() : usage_text());
      return end_run(platform::flush_all() == 0 ? 0 : 1);
    }
  }
  std::int32_t nwiwa = kDefaultWords;
  float product = static_cast<float>(kDefaultWords);
  if (argc > 1) {
    const double requested = leading_number(argv[1]) * kWordsPerUnit;
    const double count = std::trunc(requested);
    if (count > kLargestCount) {
      // Refused before anything is allocated: the count must never wrap to a
      // smaller block.
      char text[400];
      auto r = std::to_chars(text, text + sizeof text, requested, std::chars_format::fixed, 0);
      std::string message = "\n The nwiwa value (";
      message.append(text, r.ptr).append(") is too large! \n");
      platform::write_stdout_raw(message);
      return end_run(1);
    }
    if (count <= 0.0) {
      std::string message = "\n The nwiwa value (";
      message += integer_text(static_cast<std::int64_t>(std::max(count, -9.0e18)));
      message += ") is zero or negative! \n";
      platform::write_stdout_raw(message);
      // A file name given first lands here: show at once what comes first.
      platform::write_error_record(usage_line());
      return end_run(1);
    }
    nwiwa = static_cast<std::int32_t>(count);
    product = static_cast<float>(requested);
  }

  std::byte* block = platform::allocate_block(std::int64_t{nwiwa} * 4);
  const std::int32_t millions = nwiwa / 1'000'000;
  if (block == nullptr) {
    std::string message = "\a";
    message += "\n\n ***************************************************** ";
    message += "\n ******  Allocating ";
    fields::append_int(message, millions, 4);
    message += " million words failed!  ****** ";
    message += "\n ***************************************************** \n\n";
    platform::write_stdout_raw(message);
    return end_run(1);
  }
  std::string message = "\n\n ";
  if (millions >= 1) {
    fields::append_int(message, millions, 0);
  } else {
    fields::append_fixed(message, static_cast<double>(product) / kWordsPerUnit, 0, 2);
  }
  message += " million words successfully allocated \n\n";
  platform::write_stdout_raw(message);

  Words iw{block, nwiwa};
  // The second and third arguments name the result and the report file;
  // further arguments are ignored.
  std::array<std::string_view, 2> names{};
  std::size_t supplied = 0;
  for (int k = 2; k < argc && supplied < names.size(); ++k) names[supplied++] = argv[k];
  const std::int32_t result = meigpri(iw, nwiwa, std::span<const std::string_view>(names.data(), supplied));
  platform::release_block(block);
  // The input layer has said why the run stops.
  if (result == kAnswersEnded) return end_run(1);

  int code = 0;
  if (result != 0) {
    std::string failure = "\n Return value from meigpri: ";
    fields::append_int(failure, result, 0);
    failure += " \n";
    platform::write_stdout_raw(failure);
    code = 1;
  }
  if (platform::flush_all() != 0) {
    // The console could not take what was written: the run did not do its job.
    platform::write_error_record(" *** Writing to standard output failed");
    code = 1;
  }
  return end_run(code);
}

}  // namespace vinta
