// Read-only inspection of RAFLIB files.
#include "raflib/inquiry.h"

#include <algorithm>
#include <cstring>

#include "platform/units.h"
#include "raflib/control.h"
#include "raflib/state.h"
#include "raflib/transfer.h"
#include "raflib/support/conversion.h"
#include "raflib/support/machine.h"
#include "raflib/support/message_numbers.h"
#include "utilities/fields.h"

namespace vinta::raf {

namespace {

using namespace format;

struct ProblemText {
  Problem problem;
  std::string_view text;  // followed by the value where one is shown
  bool shows_value;
};

constexpr ProblemText kTexts[] = {
    {Problem::CannotOpen, "cannot open the file: system error number ", true},
    {Problem::TooShort, "the file is shorter than a control record (1024 bytes)", false},
    {Problem::NotRaflib, "not a RAFLIB file: it does not begin with \"RAFLIB  \"", false},
    {Problem::Undecodable, "control record: the number field at character ", true},
    {Problem::TooNew, "format version too new to read: ", true},
    {Problem::BadMfpadr, "control record: MFPADR must be greater than 1, is ", true},
    {Problem::BadMfpmax, "control record: MFPMAX must be greater than 0, is ", true},
    {Problem::BadMfpcur, "control record: MFPCUR must lie between 0 and MFPMAX, is ", true},
    {Problem::BadMfpnxt, "control record: MFPNXT must be greater than MFPADR, is ", true},
    {Problem::ForeignComputer, "files of this computer type cannot be read here: ", true},
    {Problem::DirectoryPastEnd, "the directory runs past the end of the file, to record ", true},
    {Problem::NoSuchArray, "no such array number in this file: ", true},
    {Problem::NotAllocated, "the array is not allocated", false},
    {Problem::BadType, "directory entry: unknown data type ", true},
    {Problem::BadCounts, "directory entry: current elements outside 0 to allocated: ", true},
    {Problem::BadAddress, "directory entry: file address inside the control record or negative: ", true},
    {Problem::DataPastEnd, "the data run past the end of the file, to record ", true},
    {Problem::ReadFailed, "read failed: system error ", true},
    {Problem::ReadLocked, "the file is read locked", false},
};

bool fail(Failure& failure, Problem problem, std::int64_t value, std::int32_t array = 0) {
  failure = Failure{problem, value, array};
  return false;
}

std::int64_t file_records(const Inspection& file) { return file.file_bytes / kRecordBytes; }

// Reads n words from record rec on into out.
bool read_words(Inspection& file, std::int64_t rec, std::span<std::byte> out, Failure& failure,
                std::int32_t array = 0) {
  std::int32_t status = 0;
  const std::int64_t n = static_cast<std::int64_t>(out.size()) / kWordBytes;
  FFILE(file.unit, kOpRead, rec, Words{out.data(), n}, n, status);
  if (status == 0) return true;
  return fail(failure, Problem::ReadFailed, status < 0 ? -std::int64_t{status} : status, array);
}

void reverse_elements(std::span<std::byte> data, std::int32_t size) {
  for (std::size_t at = 0; at + static_cast<std::size_t>(size) <= data.size(); at += static_cast<std::size_t>(size)) {
    std::reverse(data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at) + size);
  }
}

// Makes directory page p the one in memory.
bool load_page(Inspection& file, std::int32_t p, Failure& failure) {
  if (file.page == p) return true;
  file.page = 0;
  const std::int64_t rec = file.mfpadr + std::int64_t{kPageRecords} * (p - 1);
  std::span<std::byte> bytes(reinterpret_cast<std::byte*>(file.page_words.data()), sizeof file.page_words);
  // The last page of a file whose directory ends in mid-page may have only
  // its first record: the entries beyond are never used.
  const std::int64_t present = std::min<std::int64_t>(kPageRecords, file_records(file) - rec + 1);
  std::fill(bytes.begin(), bytes.end(), std::byte{0});
  if (!read_words(file, rec, bytes.first(static_cast<std::size_t>(present) * kRecordBytes), failure)) return false;
  if (file.swap) reverse_elements(bytes, kWordBytes);
  file.page = p;
  return true;
}

// The four words of directory slot n as they lie on the file.
bool raw_entry(Inspection& file, std::int32_t n, std::array<std::int32_t, kEntryWords>& words, Failure& failure) {
  const std::int32_t p = (n - 1) / kEntriesPerPage + 1;
  const std::int32_t place = (n - 1) % kEntriesPerPage;
  if (!load_page(file, p, failure)) return false;
  std::copy_n(file.page_words.begin() + place * kEntryWords, kEntryWords, words.begin());
  return true;
}

}  // namespace

std::string inquiry_text(const Failure& failure) {
  std::string line;
  if (failure.array != 0) {
    line = "array ";
    fields::append_int(line, failure.array, 0);
    line += ": ";
  }
  for (const ProblemText& t : kTexts) {
    if (t.problem != failure.problem) continue;
    line += t.text;
    if (t.shows_value) fields::append_int(line, failure.value, 0);
    return line;
  }
  return line + "unknown problem";
}

std::int32_t element_bytes(std::int32_t type) {
  // A type outside 1 to 5 has no size of its own; its words are counted.
  return type >= kTypeFirst && type <= kTypeLast ? kElementSizes[static_cast<std::size_t>(type - 1)] : kWordBytes;
}

std::int64_t area_records(std::int32_t type, std::int32_t allocated) {
  const std::int64_t words = ceil_div(std::int64_t{allocated} * element_bytes(type), kWordBytes);
  return ceil_div(words, kRecordWords);
}

std::string_view chkey_field(const Inspection& file, std::int32_t pos, std::int32_t width) {
  return std::string_view(file.chkey.data() + pos - 1, static_cast<std::size_t>(width));
}

bool read_locked(const Inspection& file) { return file.read_lock != 0 && file.write_lock == 0; }

void RAFINS(Inspection& file, std::int32_t unit, std::string_view name, Failure& failure) {
  failure = Failure{};
  file = Inspection{};
  platform::OpenRequest request;
  request.name = name;
  request.status = platform::OpenStatus::ReadOnly;
  request.direct = true;
  request.record_bytes = kRecordBytes;
  if (const int error = platform::open_unit(unit, request); error != 0) {
    fail(failure, Problem::CannotOpen, error);
    return;
  }
  file.unit = unit;
  file.file_bytes = platform::file_bytes(unit);
  if (file.file_bytes < kKeyChars) {
    fail(failure, Problem::TooShort, file.file_bytes);
    return;
  }
  if (!read_words(file, kKeyRecord, std::as_writable_bytes(std::span<char>(file.chkey)), failure)) return;
  if (chkey_field(file, kIdentPos, kIdentChars) != kIdent) {
    fail(failure, Problem::NotRaflib, 0);
    return;
  }
  struct Field {
    std::int32_t pos, width;
    std::int32_t* value;
  };
  const Field numbers[] = {
      {kVersionPos, kI4, &file.version},     {kRevisionPos, kI4, &file.revision},
      {kComputerTypePos, kI4, &file.computer_type},
      {kReadLockPos, kI4, &file.read_lock},  {kWriteLockPos, kI4, &file.write_lock},
      {kMfpadrPos, kI8, &file.mfpadr},       {kMfpmaxPos, kI8, &file.mfpmax},
      {kMfpcurPos, kI8, &file.mfpcur},       {kMfpnxtPos, kI8, &file.mfpnxt},
      {kMfpsp1Pos, kI8, &file.mfpsp1},       {kMfpsp2Pos, kI4, &file.mfpsp2},
      {kMfplenPos, kI8, &file.mfplen},
  };
  for (const Field& f : numbers) {
    if (!decode_number(chkey_field(file, f.pos, f.width), *f.value)) {
      fail(failure, Problem::Undecodable, f.pos);
      return;
    }
  }
  if (file.version > kVersion) {
    fail(failure, Problem::TooNew, file.version);
    return;
  }
  const DirectoryNumbersCheck bad = check_directory_numbers(file.mfpadr, file.mfpmax, file.mfpcur, file.mfpnxt);
  if (bad.message != 0) {
    const Problem problem = bad.message == kMsgBadMfpadr   ? Problem::BadMfpadr
                            : bad.message == kMsgBadMfpmax ? Problem::BadMfpmax
                            : bad.message == kMsgBadMfpcur ? Problem::BadMfpcur
                                                           : Problem::BadMfpnxt;
    fail(failure, problem, bad.value);
    return;
  }
  const ByteOrder order = byte_order(file.computer_type);
  if (order == ByteOrder::None && file.computer_type != kOwnComputerType) {
    fail(failure, Problem::ForeignComputer, file.computer_type);
    return;
  }
  file.big_endian = order == ByteOrder::Big;
  file.swap = order != byte_order(kOwnComputerType);
  file.converted = file.version <= 0;
  // Every entry up to MFPMAX must be readable: its record must exist.
  const std::int64_t last = file.mfpadr - 1 + ceil_div(std::int64_t{kEntryWords} * file.mfpmax, kRecordWords);
  if (last > file_records(file)) fail(failure, Problem::DirectoryPastEnd, last);
}

void RAFINC(Inspection& file) {
  if (file.unit > 0) platform::close_unit(file.unit);
  file.unit = 0;
}

void RAFINE(Inspection& file, std::int32_t n, Entry& entry, Failure& failure) {
  failure = Failure{};
  entry = Entry{};
  entry.number = n;
  if (n < 1 || n > file.mfpmax) {
    fail(failure, Problem::NoSuchArray, n);
    return;
  }
  // A file of version 0 or below kept the last entry of pages 1 .. MFPMAX/64 - 1
  // one page further on; the library's conversion pulls each back.
  std::int32_t slot = n;
  if (file.converted && n % kEntriesPerPage == 0 && n / kEntriesPerPage <= file.mfpmax / kEntriesPerPage - 1) {
    slot = n + kEntriesPerPage;
  }
  std::array<std::int32_t, kEntryWords> w{};
  if (!raw_entry(file, slot, w, failure)) {
    failure.array = n;
    return;
  }
  entry.address = w[kEntryAddress - 1];
  entry.type = w[kEntryType - 1];
  entry.allocated = w[kEntryAllocated - 1];
  entry.current = w[kEntryCurrent - 1];
  if (entry.address == 0) return;
  if (entry.type < kTypeFirst || entry.type > kTypeLast) {
    fail(failure, Problem::BadType, entry.type, n);
  } else if (entry.current < 0 || entry.current > entry.allocated) {
    fail(failure, Problem::BadCounts, entry.current, n);
  } else if (entry.address <= kKeyRecord + 1) {
    fail(failure, Problem::BadAddress, entry.address, n);
  } else {
    const std::int64_t bytes = std::int64_t{entry.current} * element_bytes(entry.type);
    if ((std::int64_t{entry.address} - 1) * kRecordBytes + bytes > file.file_bytes && bytes > 0) {
      fail(failure, Problem::DataPastEnd, entry.address - 1 + area_records(entry.type, entry.current), n);
    }
  }
}

void RAFINR(Inspection& file, const Entry& entry, std::int64_t first, std::span<std::byte> out, Failure& failure) {
  failure = Failure{};
  if (out.empty()) return;
  if (entry.address == 0) {
    fail(failure, Problem::NotAllocated, 0, entry.number);
    return;
  }
  if (read_locked(file)) {
    fail(failure, Problem::ReadLocked, 0);
    return;
  }
  const std::int32_t size = element_bytes(entry.type);
  const std::int64_t count = static_cast<std::int64_t>(out.size()) / size;
  if (first < 0 || first + count > entry.allocated) {
    fail(failure, Problem::BadCounts, first + count, entry.number);
    return;
  }
  // Whole words from the record holding the first byte; the run is read
  // into a scratch area of those words and the elements copied out of it.
  const std::int64_t offset = first * size;
  const std::int64_t rec = entry.address + offset / kRecordBytes;
  const std::int64_t skip = offset % kRecordBytes;
  const std::int64_t words = ceil_div(skip + count * size, kWordBytes);
  if ((rec - 1) * kRecordBytes + words * kWordBytes > file.file_bytes) {
    fail(failure, Problem::DataPastEnd, rec - 1 + ceil_div(words, kRecordWords), entry.number);
    return;
  }
  std::vector<std::byte>& scratch = file.scratch;
  scratch.resize(static_cast<std::size_t>(words * kWordBytes));
  if (!read_words(file, rec, scratch, failure, entry.number)) return;
  std::memcpy(out.data(), scratch.data() + skip, static_cast<std::size_t>(count * size));
  if (file.swap && size > 1) reverse_elements(out.first(static_cast<std::size_t>(count * size)), size);
}

Cursor make_cursor(Inspection& file, const Entry& entry, std::int64_t count) {
  Cursor c;
  c.file = &file;
  c.entry = entry;
  c.count = count;
  return c;
}

bool cursor_fetch(Cursor& cursor, std::int64_t i, Failure& failure, std::int64_t run) {
  if (i >= cursor.first && i + run <= cursor.first + cursor.held) return true;
  if (i < 0 || i + run > cursor.count || run > kCursorElements) {
    return fail(failure, Problem::BadCounts, i + run, cursor.entry.number);
  }
  const std::int64_t n = std::min(kCursorElements, cursor.count - i);
  cursor.chunk.resize(static_cast<std::size_t>(n * element_bytes(cursor.entry.type)));
  cursor.held = 0;
  RAFINR(*cursor.file, cursor.entry, i, cursor.chunk, failure);
  if (failure.problem != Problem::None) return false;
  cursor.first = i;
  cursor.held = n;
  return true;
}

std::int32_t cursor_int(const Cursor& cursor, std::int64_t i) {
  std::int32_t v;
  std::memcpy(&v, cursor_at(cursor, i), sizeof v);
  return v;
}

float cursor_float(const Cursor& cursor, std::int64_t i) {
  float v;
  std::memcpy(&v, cursor_at(cursor, i), sizeof v);
  return v;
}

double cursor_double(const Cursor& cursor, std::int64_t i) {
  double v;
  std::memcpy(&v, cursor_at(cursor, i), sizeof v);
  return v;
}

}  // namespace vinta::raf
