/*
 * Turns title rows, stored one character per word, into text lines. GTHEAD takes the row layout
 * from the header of ICTEXT and passes each row through INT2CH into a work field, from which the
 * text goes into the caller's line. Lines delivered before a failing row stay in place.
 */
#include "catalogue/title.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/messages.h"
#include "catalogue/model.h"
#include "utilities/text.h"

namespace vinta {

namespace {

constexpr std::size_t kWorkField = 256;

void report_heading(std::int32_t iout, std::int32_t& ierr) {
  catalogue::write_message(iout, catalogue::Message::kHeadFailed);
  ierr -= 1;
}

}  // namespace

void INT2CH(std::span<char> field, Words words, std::int32_t n, std::int32_t iout, std::int32_t& ierr) {
  utilities::fill_blanks(field);
  if (n <= 0) {
    catalogue::write_message(iout, catalogue::Message::kIllegalLength, {}, n);
    ierr -= 1;
    return;
  }
  // Only characters that fit the field can have an effect.
  const std::int64_t stored = std::min<std::int64_t>({n, static_cast<std::int64_t>(field.size()), words.size});
  for (std::int64_t j = 1; j <= stored; ++j) {
    const std::int32_t word = words.get(j);
    if (word == 0) return;
    // Only the low byte counts: a word of 321 (0x141) is stored as 0x41, an 'A'.
    field[static_cast<std::size_t>(j - 1)] = static_cast<char>(static_cast<unsigned char>(word & 0xFF));
  }
}

void GTHEAD(Words ictext, std::span<char> lines, std::int32_t line_length, std::int32_t& nlines,
            std::int32_t iout, std::int32_t& ierr) {
  if (ictext.size < kTitleLastRow) {
    // Without its header row the array holds no lines.
    nlines = 0;
    return report_heading(iout, ierr);
  }
  const std::int64_t row_length = ictext.get(kTitleRowLengthWord);
  const std::int64_t before_first = ictext.get(kTitleRowBeforeFirst);
  // With 1 as the row before the first and 4 as the last row, rows 2 to 4 give 3 lines, and a
  // request for 10 becomes 3.
  const std::int64_t available = std::int64_t{ictext.get(kTitleLastRow)} - before_first;
  const std::int64_t wanted = std::min<std::int64_t>(nlines, available);
  // A last row before the first makes this negative, and no line is delivered. The lower clamp
  // keeps the 64-bit difference within range of the conversion.
  nlines = static_cast<std::int32_t>(std::max<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::min()));

  // Never more lines than the caller's table holds.
  const std::int64_t capacity = line_length > 0 ? static_cast<std::int64_t>(lines.size()) / line_length : 0;
  // nlines itself is not cut to the table's capacity, so it can exceed the lines written.
  const std::int64_t delivered = std::min<std::int64_t>(nlines, capacity);
  std::array<char, kWorkField> work;
  for (std::int64_t i = 1; i <= delivered; ++i) {
    const std::int64_t row = before_first + i;
    // Stays empty for a row length of 0 or below, which INT2CH then refuses.
    Words words;
    if (row_length > 0) {
      // A row that does not lie inside ICTEXT is not read.
      if (row < 1 || row * row_length > ictext.size) return report_heading(iout, ierr);
      words = ictext.slice((row - 1) * row_length + 1, row_length);
    }
    // A local status, so that a bad row lowers ierr once, in report_heading.
    std::int32_t status = 0;
    INT2CH(work, words, static_cast<std::int32_t>(row_length), iout, status);
    if (status != 0) return report_heading(iout, ierr);
    const auto m = static_cast<std::size_t>(USDLEN(std::string_view(work.data(), work.size())));
    const std::span<char> line =
        lines.subspan(static_cast<std::size_t>((i - 1) * line_length), static_cast<std::size_t>(line_length));
    utilities::put_text(line, std::string_view(work.data(), m));
  }
}

}  // namespace vinta
