/*
 * Turns the characters of a control record and the words of a directory page into numbers, working
 * only on the arguments passed in. For a control record, decode_control_record cuts out each
 * field, sends it through decode_number, then reports the first stage that fails, with
 * check_directory_numbers judging the directory once its numbers have decoded. For a directory,
 * entry_place turns an array number into a page and a place, and entry_in_page takes that place
 * once the caller has loaded the page. The version-0 functions share one rule for which entries
 * lie a page further on.
 */
#include "raflib/control_record.h"

#include <algorithm>
#include <climits>

#include "raflib/support/message_numbers.h"

namespace vinta::raf {

namespace {

using namespace format;

// The view points into chkey and copies nothing, so it must not outlive the record.
std::string_view field(std::span<const char, kKeyChars> chkey, std::int32_t pos, std::int32_t width) {
  return std::string_view(chkey.data() + pos - 1, static_cast<std::size_t>(width));
}

}  // namespace

// Writes value only on success. Blanks are skipped even between digits, so "- 1 2" gives -12, and
// a lone sign gives 0.
bool decode_number(std::string_view text, std::int32_t& value) {
  std::int64_t v = 0;
  bool negative = false;
  bool started = false;  // a sign or a digit has been seen
  for (char ch : text) {
    if (ch == ' ') continue;
    if ((ch == '+' || ch == '-') && !started) {
      negative = ch == '-';
      started = true;
    } else if (ch >= '0' && ch <= '9') {
      started = true;
      v = v * 10 + (ch - '0');
      // Stopping here keeps v far from 64-bit overflow however long the text is. The extra 1 lets
      // 2147483648 through for the negative case; the range check after the loop refuses it
      // without a minus sign.
      if (v > std::int64_t{INT32_MAX} + 1) return false;
    } else {
      return false;
    }
  }
  v = negative ? -v : v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// MFPCUR may be 0, as in a file that RFINEW has just built.
DirectoryNumbersCheck check_directory_numbers(std::int32_t mfpadr, std::int32_t mfpmax, std::int32_t mfpcur,
                                              std::int32_t mfpnxt) {
  if (mfpadr <= 1) return {kMsgBadMfpadr, mfpadr};
  if (mfpmax <= 0) return {kMsgBadMfpmax, mfpmax};
  if (mfpcur < 0 || mfpcur > mfpmax) return {kMsgBadMfpcur, mfpcur};
  if (mfpnxt <= mfpadr) return {kMsgBadMfpnxt, mfpnxt};
  return {};
}

ControlDecoding decode_control_record(std::span<const char, kKeyChars> chkey, ControlNumbers& numbers) {
  numbers = ControlNumbers{};
  if (field(chkey, kIdentPos, kIdentChars) != kIdent) return {ControlDefect::NotRaflib, 0, 0};
  struct Field {
    std::int32_t pos, width;
    std::int32_t* value;
  };
  // In the order of the checks; the computer type comes last.
  const Field fields[] = {
      {kVersionPos, kI4, &numbers.version},     {kRevisionPos, kI4, &numbers.revision},
      {kReadLockPos, kI4, &numbers.read_lock},  {kWriteLockPos, kI4, &numbers.write_lock},
      {kMfpadrPos, kI8, &numbers.mfpadr},       {kMfpmaxPos, kI8, &numbers.mfpmax},
      {kMfpcurPos, kI8, &numbers.mfpcur},       {kMfpnxtPos, kI8, &numbers.mfpnxt},
      {kMfpsp1Pos, kI8, &numbers.mfpsp1},       {kMfpsp2Pos, kI4, &numbers.mfpsp2},
      {kMfplenPos, kI8, &numbers.mfplen},       {kComputerTypePos, kI4, &numbers.computer_type},
  };
  std::int32_t undecodable[std::size(fields)] = {};
  // Every field is decoded before any is judged, so numbers is filled as far as possible even when
  // a defect is returned. Positions start at 1, which leaves 0 to mean decoded.
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const Field& f = fields[i];
    if (!decode_number(field(chkey, f.pos, f.width), *f.value)) {
      *f.value = 0;
      undecodable[i] = f.pos;
    }
  }
  // The index ranges passed in follow the order of the fields table; inserting or moving a row
  // means changing them too.
  const auto first_undecodable = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (undecodable[i] != 0) return undecodable[i];
    }
    return 0;
  };
  // Version and revision are decoded before the version is judged; the
  // lock flags and directory numbers only for a version that can be read.
  if (const std::int32_t pos = first_undecodable(0, 2); pos != 0) return {ControlDefect::UndecodableVersion, pos, 0};
  if (numbers.version > kVersion) return {ControlDefect::TooNew, numbers.version, 0};
  if (const std::int32_t pos = first_undecodable(2, 4); pos != 0) return {ControlDefect::UndecodableLocks, pos, 0};
  if (const std::int32_t pos = first_undecodable(4, 11); pos != 0) {
    return {ControlDefect::UndecodableDirectory, pos, 0};
  }
  const DirectoryNumbersCheck bad =
      check_directory_numbers(numbers.mfpadr, numbers.mfpmax, numbers.mfpcur, numbers.mfpnxt);
  if (bad.message != 0) return {ControlDefect::DirectoryNumbers, bad.value, bad.message};
  // RFIOLD accepts the file for any defect after DirectoryNumbers, so this one still leaves the
  // slot accepted although an error is reported.
  if (undecodable[11] != 0) return {ControlDefect::UndecodableComputer, undecodable[11], 0};
  return {ControlDefect::None, 0, 0};
}

// With 64 entries to a page, array 64 is page 1, place 64, and array 65 is page 2, place 1.
EntryPlace entry_place(std::int32_t n) { return {(n - 1) / kEntriesPerPage + 1, (n - 1) % kEntriesPerPage + 1}; }

DirectoryEntry entry_in_page(std::span<const std::int32_t, kPageWords> page, std::int32_t place) {
  const std::span<const std::int32_t> w =
      page.subspan(static_cast<std::size_t>(kEntryWords * (place - 1)), kEntryWords);
  return {w[kEntryAddress - 1], w[kEntryType - 1], w[kEntryAllocated - 1], w[kEntryCurrent - 1]};
}

// For MFPMAX 200 this is 200 / 64 - 1 = 2. Below 128 it is 0 or -1, and the loop in RFCVER does
// not run.
std::int32_t version0_moved_pages(std::int32_t mfpmax) { return mfpmax / kEntriesPerPage - 1; }

// With MFPMAX 200, array 64 is found at 128, while array 65 stays at 65.
std::int32_t version0_place(std::int32_t n, std::int32_t mfpmax) {
  const bool moved = n % kEntriesPerPage == 0 && n / kEntriesPerPage <= version0_moved_pages(mfpmax);
  return moved ? n + kEntriesPerPage : n;
}

std::string iso_stamp(std::string_view stamp) {
  // The length is tested first, so the substr calls stay within the text.
  if (stamp.size() != kStampChars || stamp.substr(8, 2) != "  ") return {};
  const std::string_view date = stamp.substr(0, 8), time = stamp.substr(10, 6);
  for (std::string_view digits : {date, time}) {
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  }
  const auto two = [](std::string_view d, std::size_t at) { return (d[at] - '0') * 10 + (d[at + 1] - '0'); };
  const int month = two(date, 4), day = two(date, 6);
  // A stamp of all zeros is refused here by its month 0. Second 60 is allowed for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > 31 || two(time, 0) > 23 || two(time, 2) > 59 ||
      two(time, 4) > 60) {
    return {};
  }
  std::string iso;
  iso.append(date.substr(0, 4)).append("-").append(date.substr(4, 2)).append("-").append(date.substr(6, 2));
  iso.append("T").append(time.substr(0, 2)).append(":").append(time.substr(2, 2)).append(":");
  iso.append(time.substr(4, 2));
  return iso;
}

}  // namespace vinta::raf
