#include "driver/eigpri.h"

#include <array>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "dms/opener.h"
#include "driver/banner.h"
#include "driver/report.h"
#include "utilities/fields.h"
#include "utilities/text.h"
#include "platform/units.h"

namespace vinta {

namespace {

constexpr std::int32_t kTableEntries = 35;
constexpr std::int32_t kNameLength = 6;
constexpr std::int32_t kTitleLines = 3;
constexpr std::int32_t kStep = 1;

// The array names the program asks the catalogue for; entry k names array
// number k, the others stay blank.
std::string array_name_table() {
  std::string table(static_cast<std::size_t>(kTableEntries * kNameLength), ' ');
  constexpr std::array<std::pair<int, std::string_view>, 9> kNamed{{{11, "MSTRU "},
                                                                    {12, "MSCRA "},
                                                                    {13, "TSCRA "},
                                                                    {14, "ICTEXT"},
                                                                    {15, "MNPEX "},
                                                                    {16, "EIGMOD"},
                                                                    {17, "EIGPER"},
                                                                    {19, "MGLRES"},
                                                                    {20, "TGLRES"}}};
  for (const auto& [number, name] : kNamed) {
    table.replace(static_cast<std::size_t>((number - 1) * kNameLength), kNameLength, name);
  }
  return table;
}

constexpr std::array<std::string_view, 4> kLoadInstructions = {
    "**Recall structure data**", "**Recall control data  **", "**Recall global data   **",
    "**Recall result data   **"};
constexpr std::string_view kExclusiveInstruction = "**Recall exclusive data *";

// The view of a named array of the work array, holding exactly its words.
// Empty when the look-up failed.
Words array_view(Words iw, std::string_view name, std::int32_t pointer) {
  if (pointer <= 0) return Words{};
  const std::int64_t count = ARLENG(iw, name);
  const std::int32_t per_element = ARWPEL(iw, name);
  if (count < 0 || per_element <= 0) return Words{};
  const std::int64_t first = (std::int64_t{pointer} - 1) * per_element + 1;
  return iw.slice(first, count * per_element);
}

void report_problem(const std::string& text) {
  platform::write_record(kReportUnit, "");
  platform::write_record(kReportUnit, text);
}

// Element counts formed from two counts of MSTRU: NEIG x NNP x 6 reaches
// 2^64 when both are near 2^31, so it is formed in 128 bits.
using WideCount = __int128;

// The decimal digits of a count that may need more than 64 bits.
std::string count_text(WideCount value) {
  constexpr std::int64_t kTenTo18 = 1'000'000'000'000'000'000;
  std::string text;
  if (value >= kTenTo18 || value <= -kTenTo18) {
    fields::append_int(text, static_cast<std::int64_t>(value / kTenTo18), 0);
    // The lower 18 digits with their leading zeros: the 19-digit number
    // 10^18 + low without its leading 1.
    std::string low;
    const auto rest = static_cast<std::int64_t>(value % kTenTo18);
    fields::append_int(low, kTenTo18 + (rest < 0 ? -rest : rest), 0);
    text += low.substr(1);
  } else {
    fields::append_int(text, static_cast<std::int64_t>(value), 0);
  }
  return text;
}

// An array must hold what the counts from MSTRU promise, in the element size
// the report reads it with; otherwise the report would read past its end.
bool array_holds(Words iw, std::string_view name, std::int32_t words_per_element, WideCount needed,
                 std::string_view needed_as) {
  const std::string shown(used_part(name));
  if (ARWPEL(iw, name) != words_per_element) {
    report_problem("  *** " + shown +
                   (words_per_element == 2 ? " is not an array of double-precision values"
                                           : " is not an array of integers"));
    return false;
  }
  const std::int64_t count = ARLENG(iw, name);
  if (count < needed) {
    std::string text = "  *** " + shown + " holds ";
    fields::append_int(text, count, 0);
    text += " values, ";
    text += needed_as;
    text += " needs ";
    text += count_text(needed);
    report_problem(text);
    return false;
  }
  return true;
}

std::int32_t failure_exit() {
  platform::write_record(kReportUnit, "");
  platform::write_record(kReportUnit, "  *** ERROR IN EIGPRI    ***");
  platform::close_unit(kReportUnit);
  return -1;
}

}  // namespace

std::int32_t EIGPRI(Words iw, std::int32_t nwiwa, std::int32_t supplied, std::span<char> result_name,
                    std::span<char> spare_name, std::span<char> report_name, std::int32_t result_length,
                    std::int32_t spare_length, std::int32_t report_length) {
  (void)spare_name;
  (void)spare_length;
  const std::string table = array_name_table();
  bool first_attempt = true;

  for (;;) {
    std::int32_t status = 0;
    if (supplied < 3 && first_attempt) write_banner(kConsoleUnit);
    first_attempt = false;
    if (result_length == 0) ask_name(kConsoleUnit, kKeyboardUnit, kResultFilePrompt, result_name);
    if (report_length == 0) ask_name(kConsoleUnit, kKeyboardUnit, kReportFilePrompt, report_name);

    INIRAF("OLD", result_name, 1, kResultUnit, kConsoleUnit, kLibraryMessageUnit, status);
    if (status < 0) return failure_exit();
    INIDMS(iw, nwiwa, table, kTableEntries, kNameLength, kResultUnit, kReportUnit, status);
    if (status != 0) return failure_exit();
    OPNOUT(as_view(report_name), kReportUnit, 0, status);
    if (status != 0) {
      // The opener itself is silent; say which file could not be opened.
      const std::string_view name = used_part(as_view(report_name));
      report_problem(name.empty() ? std::string("  *** No report file name was given")
                                  : "  *** The report file cannot be opened: " + std::string(name));
      return failure_exit();
    }

    for (std::string_view instruction : kLoadInstructions) {
      ARRECL(iw, instruction, kStep, kResultUnit, kReportUnit, status);
    }
    if (status != 0) return failure_exit();

    const std::int32_t mstru = ARGTIP(iw, "MSTRU ", kReportUnit, status);
    const std::int32_t ictext = ARGTIP(iw, "ICTEXT", kReportUnit, status);
    ARGTIP(iw, "MGLRES", kReportUnit, status);
    ARGTIP(iw, "TGLRES", kReportUnit, status);
    const std::int32_t mnpex = ARGTIP(iw, "MNPEX ", kReportUnit, status);

    // Without MSTRU or ICTEXT there is nothing to read the parameters or the
    // title from; the failed look-up has lowered the status already.
    std::int32_t nnp = 0;
    std::int32_t neig = 0;
    if (mstru > 0) {
      const Words structure = array_view(iw, "MSTRU ", mstru);
      GTSTRU(structure, "MXGLPR  ", kReportUnit, status);
      nnp = GTSTRU(structure, "NNP     ", kReportUnit, status);
      neig = GTSTRU(structure, "NEIG    ", kReportUnit, status);
    }
    std::array<char, kTitleLines * kTitleLineLength> title{};
    fill_blanks(title);
    std::int32_t nlines = kTitleLines;
    if (ictext > 0) {
      GTHEAD(array_view(iw, "ICTEXT", ictext), title, kTitleLineLength, nlines, kReportUnit, status);
    } else {
      nlines = 0;
    }
    if (status != 0) return failure_exit();

    echo_title(title, nlines, kConsoleUnit, kReportUnit);

    if (neig <= 0) {
      platform::write_record(kConsoleUnit, " No Eignmodes Found on this file ");
      platform::write_record(kConsoleUnit, " Try nother file...........      ");
      platform::write_record(kConsoleUnit, " ");
      continue;
    }

    ARRECL(iw, kExclusiveInstruction, kStep, kResultUnit, kReportUnit, status);
    if (status != 0) return failure_exit();
    const std::int32_t eigmod = ARGTIP(iw, "EIGMOD", kReportUnit, status);
    const std::int32_t eigper = ARGTIP(iw, "EIGPER", kReportUnit, status);
    if (status != 0) return failure_exit();

    if (nnp < 0) {
      std::string text = "  *** NNP is ";
      fields::append_int(text, nnp, 0);
      text += ", a number of nodes cannot be negative";
      report_problem(text);
      return failure_exit();
    }
    const WideCount values = WideCount{neig} * nnp * 6;
    if (!array_holds(iw, "EIGPER", 2, neig, "NEIG") || !array_holds(iw, "MNPEX ", 1, nnp, "NNP") ||
        !array_holds(iw, "EIGMOD", 2, values, "NEIG x NNP x 6")) {
      return failure_exit();
    }

    const Words periods = array_view(iw, "EIGPER", eigper);
    write_mode_summary(neig, periods, kConsoleUnit, kReportUnit, status);
    write_mode_shapes(neig, nnp, periods, array_view(iw, "MNPEX ", mnpex), array_view(iw, "EIGMOD", eigmod),
                      kReportUnit, status);
    if (status != 0) return failure_exit();

    if (int error = platform::close_unit(kReportUnit); error != 0) {
      // The report is incomplete (a full disk, say): the run has failed. The
      // unit is closed now, so these lines reach standard error.
      std::string text = "  *** The report file could not be written completely (system error ";
      fields::append_int(text, error, 0);
      text += ")";
      report_problem(text);
      return failure_exit();
    }
    return 0;
  }
}

}  // namespace vinta
