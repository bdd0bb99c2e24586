#include "driver/report.h"

#include <string_view>

#include "utilities/fields.h"
#include "utilities/text.h"
#include "utilities/vectors.h"
#include "platform/units.h"

namespace vinta {

namespace {

constexpr std::string_view kOneBlank = " ";
constexpr std::string_view kEmpty = "";

constexpr std::string_view kModeCountLabel = " Number of Mode Shapes :";
constexpr int kModeCountWidth = 3;

// " Mode no." I3 " : " F10.4 " [s]": 29 characters.
constexpr std::string_view kPeriodLabel = " Mode no.";
constexpr std::string_view kPeriodSeparator = " : ";
constexpr std::string_view kPeriodUnit = " [s]";
constexpr int kModeNumberWidth = 3;
constexpr int kPeriodWidth = 10;
constexpr int kPeriodDecimals = 4;
constexpr std::size_t kPeriodLineLength = 29;

constexpr std::string_view kShapesTitle = " ----- Print of Mode Shapes    --------";
constexpr std::string_view kShapesWhere = " ----- is found on output file.--------";

// Column names above the node lines, aligned with the fields below them.
constexpr std::string_view kShapeHeader =
    "  NodeID      dX           dY          dZ        rX           rY         rZ     ";

// A node line: the node number in 8 columns, then six 12-column exponent
// fields.
constexpr int kComponents = 6;
constexpr int kNodeNumberWidth = 8;
constexpr std::size_t kNodeLineLength = kNodeNumberWidth + kComponents * fields::kExponentWidth;
static_assert(kNodeLineLength == kShapeHeader.size());

char* put_text_at(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

// Writes the period line of mode m on the unit.
void write_period_line(std::int32_t unit, std::int32_t mode, double period) {
  char line[kPeriodLineLength];
  char* p = put_text_at(line, kPeriodLabel);
  p = fields::put_int(p, mode, kModeNumberWidth);
  p = put_text_at(p, kPeriodSeparator);
  p = fields::put_fixed(p, period, kPeriodWidth, kPeriodDecimals);
  p = put_text_at(p, kPeriodUnit);
  platform::write_record(unit, std::string_view(line, static_cast<std::size_t>(p - line)));
}

void write_mode_count(std::int32_t unit, std::int32_t neig) {
  char line[kModeCountLabel.size() + kModeCountWidth];
  char* p = put_text_at(line, kModeCountLabel);
  p = fields::put_int(p, neig, kModeCountWidth);
  platform::write_record(unit, kEmpty);
  platform::write_record(unit, std::string_view(line, static_cast<std::size_t>(p - line)));
  platform::write_record(unit, kEmpty);
}

// Whether the view holds `count` values of `words_each` words; the division
// keeps the test free of overflow for any count.
bool holds(Words view, std::int64_t count, std::int64_t words_each) {
  return count <= 0 || count <= view.size / words_each;
}

}  // namespace

void echo_title(std::span<const char> title, std::int32_t nlines, std::int32_t console,
                std::int32_t report) {
  platform::write_record(console, kOneBlank);
  platform::write_record(console, kOneBlank);
  const std::size_t available = title.size() / kTitleLineLength;
  const std::size_t count = nlines > 0 ? static_cast<std::size_t>(nlines) : 0;
  for (std::size_t i = 0; i < count && i < available; ++i) {
    const std::string_view line = as_view(title.subspan(i * kTitleLineLength, kTitleLineLength));
    const std::string_view used = used_part(line);
    if (used.empty()) continue;
    platform::write_record(console, used);
    platform::write_record(report, used);
  }
  platform::write_record(console, kOneBlank);
  platform::write_record(console, kOneBlank);
}

void write_mode_summary(std::int32_t neig, Words eigper, std::int32_t console, std::int32_t report,
                        std::int32_t& status) {
  if (!holds(eigper, neig, 2)) {
    status = -1;
    return;
  }
  write_mode_count(report, neig);
  write_mode_count(console, neig);
  for (std::int32_t m = 1; m <= neig; ++m) {
    const double period = eigper.get_real(m);
    write_period_line(console, m, period);
    write_period_line(report, m, period);
  }
  platform::write_record(console, kEmpty);
  platform::write_record(console, kEmpty);
  platform::write_record(console, kShapesTitle);
  platform::write_record(console, kShapesWhere);
  platform::write_record(console, kEmpty);
  platform::write_record(console, kEmpty);
  platform::write_record(report, kEmpty);
  platform::write_record(report, kEmpty);
  platform::write_record(report, kShapesTitle);
  platform::write_record(report, kEmpty);
  platform::write_record(report, kEmpty);
}

void write_mode_shapes(std::int32_t neig, std::int32_t nnp, Words eigper, Words mnpex, Words eigmod,
                       std::int32_t report, std::int32_t& status) {
  // One node of one mode is six reals of two words.
  const std::int64_t node_modes = std::int64_t{neig} * nnp;
  if (neig > 0 && (!holds(eigper, neig, 2) || !holds(mnpex, nnp, 1) ||
                   !holds(eigmod, node_modes, 2 * kComponents))) {
    status = -1;
    return;
  }
  for (std::int32_t m = 1; m <= neig; ++m) {
    platform::write_record(report, kEmpty);
    platform::write_record(report, kEmpty);
    write_period_line(report, m, eigper.get_real(m));
    platform::write_record(report, kEmpty);
    platform::write_record(report, kShapeHeader);
    // Mode m's nodes follow one another in EIGMOD: node n's six reals start
    // at real 6 * (NNP * (m - 1) + n - 1) + 1.
    const Words mode = eigmod.from_real(std::int64_t{kComponents} * nnp * (m - 1) + 1);
    for (std::int32_t n = 1; n <= nnp; ++n) {
      // The six values of the node, copied into a buffer of their own.
      double six[kComponents];
      const Words node = mode.slice(std::int64_t{2 * kComponents} * (n - 1) + 1, 2 * kComponents);
      DVCOPY(node, Words{reinterpret_cast<std::byte*>(six), 2 * kComponents}, kComponents, 1, 0);
      // The line is made in the report's own buffer.
      char* const line = platform::begin_record(report, kNodeLineLength);
      char* const p = fields::put_int(line, mnpex.get(n), kNodeNumberWidth);
      fields::put_exponents(p, six);
      platform::end_record(report);
    }
  }
}

}  // namespace vinta
