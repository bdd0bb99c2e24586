// The message writer: prints the block of a numbered message on the unit of
// its severity class and gives the status the sign of the class.
//
// A block is two or three records:
//   header   " " + marker + " RAFLIB " + class word + " - " + stamp +
//            " - Routine " + routine + ":"            (squeezed, 80 columns)
//   context  kind 1: file and message number; kind 4: also the array, its
//            file address and element count             (squeezed, 80 columns)
//   text     " " + marker + " " + the 70-character text (75 columns)
#include "raflib/support/messages.h"

#include <algorithm>
#include <array>
#include <string>

#include "utilities/fields.h"
#include "utilities/text.h"
#include "platform/units.h"
#include "raflib/support/context.h"
#include "raflib/support/message_catalogue.h"
#include "raflib/support/state.h"

namespace vinta {

namespace {

using raf::kClassCount;
using raf::kMarkerLength;

raf::MessageSetup& setup() { return raf::support_state().messages; }

constexpr std::array<std::string_view, kClassCount> kClassWords = {"INFO", "WARNING", "ERROR", "FATAL ERROR"};
constexpr std::array<std::string_view, kClassCount> kMarkers = {"---", "===", "***", "!!!"};

// Header and context lines are built in 100 columns and printed as a blank
// and their first 79 columns.
constexpr std::size_t kLineLength = 100;
constexpr std::size_t kPrintedLineLength = 80;
constexpr std::size_t kTextLineLength = 1 + kMarkerLength + 1 + raf::kMessageTextLength;
constexpr std::size_t kStampLength = 17;
constexpr std::int32_t kLongStamp = 2;

// Substitution: the 10-column integer field and the 80-column work area.
constexpr int kValueWidth = 10;
constexpr std::size_t kSubstitutionLength = 80;
constexpr std::string_view kUnknownValue = " <UNKNOWN>";
constexpr std::string_view kIntegerMark = "<I>";
constexpr std::string_view kTextMark = "<A>";

// Widths of the numbers of the context lines.
constexpr int kFileWidth = 3;
constexpr int kNumberWidth = 5;
constexpr int kArrayWidth = 8;
constexpr int kAddressWidth = 8;
constexpr int kElementsWidth = 8;

constexpr std::string_view kTracePrefix = " *** Error return from ";

// A blank-filled fixed area written from its start; what does not fit is cut.
template <std::size_t N>
struct Area {
  std::array<char, N> chars;
  std::size_t used = 0;

  Area() { utilities::fill_blanks(chars); }
  void add(std::string_view s) {
    const std::size_t n = std::min(s.size(), N - used);
    std::copy_n(s.begin(), n, chars.begin() + static_cast<std::ptrdiff_t>(used));
    used += n;
  }
  // A number right-justified in `width` columns (asterisks when too wide).
  void add_int(std::int64_t value, int width) {
    std::array<char, kValueWidth> field;
    fields::put_int(field.data(), value, width);
    add(std::string_view(field.data(), static_cast<std::size_t>(width)));
  }
  std::string_view view() const { return std::string_view(chars.data(), N); }
};

using Line = Area<kLineLength>;

// Shrinks every run of blanks between words to one blank: while two adjacent
// blanks are followed by something other than blanks, the first of them is
// removed and a blank enters at the end.
void squeeze(std::array<char, kLineLength>& line) {
  for (;;) {
    std::size_t pair = 0;
    while (pair + 1 < kLineLength && !(line[pair] == ' ' && line[pair + 1] == ' ')) ++pair;
    if (pair + 1 >= kLineLength) return;
    const auto rest = line.begin() + static_cast<std::ptrdiff_t>(pair);
    if (std::all_of(rest, line.end(), [](char c) { return c == ' '; })) return;
    std::copy(rest + 1, line.end(), rest);
    line.back() = ' ';
  }
}

// Squeezes the line and writes a blank and its first 79 columns.
void print_squeezed(std::int32_t unit, Line& line) {
  squeeze(line.chars);
  std::array<char, kPrintedLineLength> out;
  out[0] = ' ';
  std::copy_n(line.chars.begin(), kPrintedLineLength - 1, out.begin() + 1);
  platform::write_record(unit, std::string_view(out.data(), out.size()));
}

std::string_view class_word(std::int32_t klass) {
  const auto& w = setup().words[static_cast<std::size_t>(klass - 1)];
  return std::string_view(w.data(), w.size());
}

std::string_view marker(std::int32_t klass) {
  const auto& m = setup().markers[static_cast<std::size_t>(klass - 1)];
  return std::string_view(m.data(), m.size());
}

void print_block(std::int32_t unit, std::int64_t number, std::int32_t klass, std::int32_t kind,
                 std::string_view routine, std::span<const char> text) {
  std::array<char, kStampLength> stamp;
  RFDATE(stamp, kLongStamp);

  Line header;
  header.add(marker(klass));
  header.add(" RAFLIB ");
  header.add(class_word(klass));
  header.add(" - ");
  header.add(utilities::as_view(stamp));
  header.add(" - Routine ");
  header.add(routine);
  header.add(":");
  print_squeezed(unit, header);

  if (kind == 1 || kind == 4) {
    const raf::CurrentContext& now = raf::context();
    Line context;
    context.add(marker(klass));
    context.add(" File ");
    context.add_int(now.file, kFileWidth);
    if (kind == 4) {
      context.add(" / Array ");
      context.add_int(now.array, kArrayWidth);
      context.add(" / Address ");
      context.add_int(now.address, kAddressWidth);
      context.add(" / Elements ");
      context.add_int(now.elements, kElementsWidth);
    }
    context.add(" / Msg_no ");
    context.add_int(number, kNumberWidth);
    context.add(":");
    print_squeezed(unit, context);
  }

  Area<kTextLineLength> line;
  line.add(" ");
  line.add(marker(klass));
  line.add(" ");
  line.add(utilities::as_view(text));
  platform::write_record(unit, line.view());
}

// Replaces the first `mark` of the text with `value`: the text before it,
// the value and the text after it are laid out in the 80-column area, whose
// first columns go back into the text.
void substitute(std::span<char> text, std::string_view mark, std::string_view value) {
  const std::string_view current = utilities::as_view(text);
  const std::size_t at = current.find(mark);
  if (at == std::string_view::npos) return;
  Area<kSubstitutionLength> area;
  area.add(current.substr(0, at));
  area.add(value);
  area.add(current.substr(at + mark.size()));
  utilities::put_text(text, area.view());
}

}  // namespace

namespace raf {

void init_messages(std::int32_t unit) {
  MessageSetup& s = setup();
  for (std::size_t c = 0; c < kClassCount; ++c) {
    utilities::put_text(s.words[c], kClassWords[c]);
    utilities::put_text(s.markers[c], kMarkers[c]);
  }
  // INFO messages are never printed.
  s.units = {0, unit, unit, unit};
}

std::int32_t class_unit(std::int32_t klass) {
  if (klass < 1 || klass > static_cast<std::int32_t>(kClassCount)) return 0;
  return setup().units[static_cast<std::size_t>(klass - 1)];
}

}  // namespace raf

void RFMESS(std::int32_t& status, std::string_view routine, std::int32_t ivalue, std::string_view cvalue) {
  // 64 bits, so that the most negative status has an absolute value too.
  const std::int64_t number = status < 0 ? -static_cast<std::int64_t>(status) : status;
  std::array<char, raf::kMessageTextLength> text;
  std::int32_t klass = raf::kError;
  std::int32_t kind = 0;
  raf::look_up_message(number, text, klass, kind);

  const std::int32_t unit = raf::class_unit(klass);
  if (unit != 0) {
    RFMSUB(text, ivalue, cvalue);
    print_block(unit, number, klass, kind, routine, text);
  }
  // The sign tells the caller whether the message was an error, printed or
  // not. Only catalogue numbers have classes 1 and 2, so +number fits.
  const bool error = klass == raf::kError || klass == raf::kFatalError;
  status = static_cast<std::int32_t>(error ? -number : number);
}

void RFMSUB(std::span<char> text, std::int32_t ivalue, std::string_view cvalue) {
  if (utilities::as_view(text).find(kIntegerMark) != std::string_view::npos) {
    std::array<char, kValueWidth> field;
    if (ivalue == IUNDEF) {
      std::copy(kUnknownValue.begin(), kUnknownValue.end(), field.begin());
    } else {
      fields::put_int(field.data(), ivalue, kValueWidth);
    }
    std::string_view value(field.data(), field.size());
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    substitute(text, kIntegerMark, value);
  }
  substitute(text, kTextMark, utilities::used_part(cvalue));
}

void RFTRAC(std::string_view routine) {
  const std::int32_t unit = raf::class_unit(raf::kError);
  if (unit == 0) return;
  platform::write_record(unit, "");
  std::string line(kTracePrefix);
  line += routine;
  platform::write_record(unit, line);
}

}  // namespace vinta
