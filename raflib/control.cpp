// The control record CHKEY of each open file.
#include "raflib/control.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "utilities/fields.h"
#include "platform/copy_replacement.h"
#include "raflib/format.h"
#include "raflib/state.h"
#include "raflib/transfer.h"
#include "raflib/support/context.h"
#include "raflib/support/conversion.h"
#include "raflib/support/machine.h"
#include "raflib/support/messages.h"
#include "raflib/support/message_numbers.h"

namespace vinta {

namespace {

using namespace raf::format;

// Moves the control record to and from records 1 and 2; character k is
// byte k-1, so the text never depends on the computer's byte order.
using KeyBuffer = std::array<std::int32_t, kKeyWords>;

Words view_of(std::span<std::int32_t> words) {
  return Words{reinterpret_cast<std::byte*>(words.data()), static_cast<std::int64_t>(words.size())};
}

// The field of `width` characters at 1-based position pos of the core copy.
std::span<char> field(raf::FileSlot& s, std::int32_t pos, std::int32_t width) {
  return std::span<char>(s.chkey).subspan(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(width));
}

void put_text_at(raf::FileSlot& s, std::int32_t pos, std::string_view text) {
  std::copy(text.begin(), text.end(), field(s, pos, static_cast<std::int32_t>(text.size())).begin());
}

// Right-justified number, asterisks when too wide.
void put_number(raf::FileSlot& s, std::int32_t pos, std::int32_t width, std::int64_t value) {
  fields::put_int(field(s, pos, width).data(), value, width);
}

// The directory numbers, as one 56-character field from MFPADR on; its last
// 4 characters (before the record length's last 4) are blank.
void put_directory_numbers(raf::FileSlot& s) {
  std::fill_n(field(s, kMfpadrPos, kDirectoryFieldChars).begin(), kDirectoryFieldChars, ' ');
  put_number(s, kMfpadrPos, kI8, s.mfpadr);
  put_number(s, kMfpmaxPos, kI8, s.mfpmax);
  put_number(s, kMfpcurPos, kI8, s.mfpcur);
  put_number(s, kMfpnxtPos, kI8, s.mfpnxt);
  put_number(s, kMfpsp1Pos, kI8, s.mfpsp1);
  put_number(s, kMfpsp2Pos, kI4, s.mfpsp2);
  put_number(s, kMfplenPos, kI8, s.mfplen);
}

void put_version(raf::FileSlot& s) {
  put_number(s, kVersionPos, kI4, raf::library().version);
  put_number(s, kRevisionPos, kI4, raf::library().revision);
}

// The control record of a new file before its numbers are written: every
// field has its width already.
void fill_template(raf::FileSlot& s) {
  s.chkey.fill(' ');
  put_text_at(s, kIdentPos, kIdent);
  put_text_at(s, kVersionPos, "   0");
  put_text_at(s, kRevisionPos, "   0");
  const raf::MachineIdentity& m = raf::machine();
  put_text_at(s, kMachineNamePos, std::string_view(m.own_name.data(), m.own_name.size()));
  put_text_at(s, kComputerTypePos, std::string_view(m.own_code.data(), m.own_code.size()));
  put_text_at(s, kCreatedPos, std::string_view(s.stamp.data(), s.stamp.size()));
  put_text_at(s, kLastWritePos, kZeroStamp);
  put_text_at(s, kLastReadPos, kZeroStamp);
  put_text_at(s, kReadLockPos, "   0");
  put_text_at(s, kWriteLockPos, "   0");
  for (std::int32_t pos = kMfpadrPos; pos < kMfpsp2Pos; pos += kI8) put_text_at(s, pos, "       0");
  put_text_at(s, kMfpsp2Pos, "   0");
}

// The slot of `file` for RFIOLD and RFINEW: the one holding -file, unless a
// slot holding +file comes first (the file was accepted already).
std::int32_t find_opened(std::int32_t file, std::int32_t& status) {
  for (std::int32_t i = 1; i <= raf::kSlots; ++i) {
    const std::int32_t unit = raf::slot(i).unit;
    if (file > 0 && unit == file) {
      status = raf::kMsgReinitialised;
      return 0;
    }
    if (file > 0 && unit == -file) return i;
  }
  // Not registered at all: nothing was opened for this number.
  status = raf::kMsgNotOpened;
  return 0;
}

void accept(std::int32_t index, std::int32_t file) {
  raf::reset_ages(index);
  raf::slot(index).usage = 0;
  raf::set_unit(index, file);
}

}  // namespace

void RFGKEY(std::int32_t& status) {
  status = 0;
  KeyBuffer key_buffer{};
  std::int64_t rec = kKeyRecord;
  FFILE(raf::current_unit(), raf::kOpRead, rec, view_of(key_buffer), kKeyWords, status);
  if (status != 0) {
    RFIOER(status, "RFGKEY", raf::kOpRead);
    return;
  }
  std::memcpy(raf::current().chkey.data(), key_buffer.data(), kKeyChars);
}

void RFPKEY(std::int32_t& status) {
  status = 0;
  raf::FileSlot& s = raf::current();
  const std::string_view stamp(s.stamp.data(), s.stamp.size());
  if (s.usage == 5 || s.usage == 6) put_text_at(s, kLastWritePos, stamp);
  if (s.usage == 4 || s.usage == 6) put_text_at(s, kLastReadPos, stamp);
  put_directory_numbers(s);
  KeyBuffer key_buffer{};
  std::memcpy(key_buffer.data(), s.chkey.data(), kKeyChars);
  RFCHKW(status);
  if (status != 0) {
    RFTRAC("RFPKEY");
    return;
  }
  std::int64_t rec = kKeyRecord;
  FFILE(raf::current_unit(), raf::kOpWrite, rec, view_of(key_buffer), kKeyWords, status);
  if (status != 0) {
    RFIOER(status, "RFPKEY", raf::kOpWrite);
    return;
  }
  if (s.usage >= 4) s.usage -= 3;
  ++raf::library().iwfile;
}

void RFIOLD(std::int32_t file, std::int32_t& status) {
  status = 0;
  std::int32_t ivalue = IUNDEF;
  std::string cvalue(CDUMMY);
  const std::int32_t index = find_opened(file, status);
  if (index == 0) {
    RFMESS(status, "RFIOLD", ivalue, cvalue);
    return;
  }
  raf::set_current(index);
  RFGKEY(status);
  if (status != 0) {
    RFTRAC("RFIOLD");
    return;
  }
  raf::FileSlot& s = raf::current();
  raf::ControlNumbers numbers;
  const raf::ControlDecoding decoding = raf::decode_control_record(s.chkey, numbers);
  // The slot takes the lock flags and directory numbers as far as they
  // could be decoded, and the file is accepted once its directory is sound.
  using raf::ControlDefect;
  const ControlDefect defect = decoding.defect;
  if (defect > ControlDefect::UndecodableLocks) {
    s.lock = (numbers.read_lock == 0 ? 1 : 0) + (numbers.write_lock == 0 ? 2 : 0);
  }
  if (defect > ControlDefect::UndecodableDirectory) {
    s.mfpadr = numbers.mfpadr;
    s.mfpmax = numbers.mfpmax;
    s.mfpcur = numbers.mfpcur;
    s.mfpnxt = numbers.mfpnxt;
    s.mfpsp1 = numbers.mfpsp1;
    s.mfpsp2 = numbers.mfpsp2;
    s.mfplen = numbers.mfplen;
  }
  if (defect > ControlDefect::DirectoryNumbers) accept(index, file);
  std::int32_t own_type = 0;
  const raf::MachineIdentity& m = raf::machine();
  switch (defect) {
    case ControlDefect::NotRaflib:
      status = raf::kMsgNotRafFile;
      break;
    case ControlDefect::TooNew:
      status = raf::kMsgTooNewFile;
      cvalue.clear();
      fields::append_int(cvalue, numbers.version, 0);
      break;
    case ControlDefect::DirectoryNumbers:
      status = decoding.message;
      ivalue = decoding.value;
      break;
    case ControlDefect::None:
      if (raf::decode_number(std::string_view(m.own_code.data(), m.own_code.size()), own_type)) {
        raf::conversion().file_type = numbers.computer_type;
        raf::conversion().own_type = own_type;
        break;
      }
      [[fallthrough]];
    default:  // a field that cannot be decoded
      status = raf::kMsgDecodeError;
      ivalue = raf::kDecodeStatus;
      break;
  }
  if (status != 0) {
    RFMESS(status, "RFIOLD", ivalue, cvalue);
    return;
  }
  if (numbers.computer_type != own_type) {
    std::int32_t dummy = 0;
    RFCNVD("CK", Words{reinterpret_cast<std::byte*>(&dummy), 1}, 1, status);
    if (status != 0) {
      RFTRAC("RFIOLD");
      return;
    }
  }
  // RFCVER leaves version 1 as it is.
  if (numbers.version < kVersion) {
    RFCVER(numbers.version, numbers.revision, status);
    if (status != 0) {
      // Back to opened: the file stayed unconverted, and a close of an
      // accepted slot would write the converted control record over it.
      raf::set_unit(index, -file);
      RFTRAC("RFIOLD");
    }
  }
}

void RFINEW(std::int32_t file, std::int32_t max, std::int32_t& status) {
  status = 0;
  const std::int32_t index = find_opened(file, status);
  if (index == 0) {
    RFMESS(status, "RFINEW", IUNDEF, CDUMMY);
    return;
  }
  raf::set_current(index);
  raf::FileSlot& s = raf::current();
  const std::int32_t unit = raf::current_unit();
  // Reserve the control record, then the directory behind it.
  std::int64_t rec = kKeyRecord;
  FFILE(unit, raf::kOpPosition, rec, Words{}, kKeyWords, status);
  if (status == 0) {
    s.mfpadr = static_cast<std::int32_t>(rec);
    FFILE(unit, raf::kOpPosition, rec, Words{}, std::int64_t{kEntryWords} * max, status);
  }
  if (status != 0) {
    RFIOER(status, "RFINEW", raf::kOpPosition);
    return;
  }
  s.mfpnxt = static_cast<std::int32_t>(rec);
  s.mfpmax = max;
  s.mfpcur = 0;
  s.mfpsp1 = 0;
  s.mfpsp2 = 0;
  s.mfplen = s.mfpnxt - s.mfpadr;
  fill_template(s);
  put_version(s);
  put_directory_numbers(s);
  put_number(s, kRecordLengthPos, kI8, kRecordBytes);
  RFPKEY(status);
  if (status != 0) {
    RFTRAC("RFINEW");
    return;
  }
  // Zero the directory in whole pages, so every entry reads as not allocated.
  std::array<std::int32_t, kPageWords> zeros{};
  const std::int64_t pages = ceil_div(std::int64_t{kEntryWords} * max, kPageWords);
  rec = s.mfpadr;
  for (std::int64_t p = 0; p < pages; ++p) {
    FFILE(unit, raf::kOpWrite, rec, view_of(zeros), kPageWords, status);
    if (status != 0) {
      RFIOER(status, "RFINEW", raf::kOpWrite);
      return;
    }
  }
  s.lock = 3;
  accept(index, file);
  ++raf::library().iwfile;
}

void RFCVER(std::int32_t version, std::int32_t /*revision*/, std::int32_t& status) {
  status = 0;
  if (version > 0) return;
  raf::FileSlot& s = raf::current();
  const std::int32_t unit = raf::current_unit();
  if (!raf::may_write()) {
    // A file of another computer type cannot be written back, so it is not
    // converted at all: rewriting its pages first and then being refused the
    // control record would leave version 0 over converted pages, and the
    // next open would convert them again. The control-record write refuses
    // it here, before any byte of the file has changed.
    RFPKEY(status);
    RFTRAC("RFCVER");
    return;
  }
  // The pages and the control record are written into a copy of the file,
  // which takes the file's name only once all of them are written: a
  // failure at any step leaves the file as it was, to be converted whole
  // by the next open, never half converted.
  if (const int error = platform::begin_copy_replacement(unit); error != 0) {
    status = -error;
    RFIOER(status, "RFCVER", raf::kOpWrite);
    return;
  }
  // Version 0 kept the last entry of each page one page further on: pull it
  // back into the page it belongs to.
  const std::int32_t n = raf::version0_moved_pages(s.mfpmax);
  std::int64_t w = s.mfpadr;
  // Two directory pages at a time.
  std::array<std::int32_t, 2 * kPageWords> conversion_area{};
  const Words area = view_of(conversion_area);
  for (std::int32_t p = 1; p <= n; ++p) {
    std::int64_t rec = w;
    FFILE(unit, raf::kOpRead, rec, area, 2 * kPageWords, status);
    if (status != 0) {
      platform::abandon_copy_replacement(unit);
      RFIOER(status, "RFCVER", raf::kOpRead);
      return;
    }
    std::copy_n(conversion_area.begin() + (2 * kPageWords - kEntryWords), kEntryWords,
                conversion_area.begin() + (kPageWords - kEntryWords));
    rec = w;
    FFILE(unit, raf::kOpWrite, rec, area, kPageWords, status);
    if (status != 0) {
      platform::abandon_copy_replacement(unit);
      RFIOER(status, "RFCVER", raf::kOpWrite);
      return;
    }
    w += kPageRecords;
  }
  put_version(s);
  put_number(s, kRecordLengthPos, kI8, kRecordBytes);
  RFPKEY(status);
  if (status != 0) {
    platform::abandon_copy_replacement(unit);
    RFTRAC("RFCVER");
    return;
  }
  if (const int error = platform::finish_copy_replacement(unit); error != 0) {
    status = -error;
    RFIOER(status, "RFCVER", raf::kOpWrite);
    return;
  }
  ++raf::library().iwfile;
}

}  // namespace vinta
