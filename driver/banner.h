// The greeting and the two file-name questions at the start of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vinta::driver {

// Width of a file-name field; longer answers are cut to it, and the caller
// refuses them.
inline constexpr std::size_t kNameFieldLength = 256;

// The questions, 37 characters each; PROMPT puts a blank before them.
inline constexpr std::string_view kResultFilePrompt = "Give Raf File Name (Including Ext):  ";
inline constexpr std::string_view kReportFilePrompt = "Give Output File Name             :  ";

// Four empty records, then the 13 lines of the banner, on the console.
void write_banner(std::int32_t console);

// Writes the prompt on the console with its line left open, reads one line
// from the keyboard and puts it into the field from position 1: the rest of
// the field is blank, characters beyond the field are dropped, leading blanks
// are kept. Returns the used length of the whole answer, which exceeds the
// field when it was cut. When the keyboard has no line left, the input layer
// says so on standard error, the field is blank and status is set to
// platform::kInputEnded; otherwise status is left as it was.
std::int64_t ask_name(std::int32_t console, std::int32_t keyboard, std::string_view prompt, std::span<char> field,
                      int& status);

}  // namespace vinta::driver
