// Block transfer between a word view and 512-byte records.
#include "raflib/transfer.h"

#include <cstdlib>
#include <span>

#include "platform/units.h"
#include "raflib/format.h"
#include "raflib/state.h"
#include "raflib/support/messages.h"
#include "raflib/support/message_numbers.h"

namespace vinta {

namespace {

// FFILE codes -991..-995 become messages 1041..1045.
constexpr std::int32_t kFirstFfileCode = 991;
constexpr std::int32_t kLastFfileCode = 995;
constexpr std::int32_t kFfileMessageOffset = 50;

}  // namespace

void FFILE(std::int32_t file, std::int32_t op, std::int64_t& rec, Words words, std::int64_t n,
           std::int32_t& status) {
  using raf::format::kRecordWords;
  status = 0;
  if (n == 0) return;
  if (n < 0) {
    status = kFfileBadCount;
    return;
  }
  if (op != raf::kOpPosition) {
    if (file < raf::kLowestFile || file > raf::kHighestFile) {
      status = kFfileBadFile;
      return;
    }
    if (op != raf::kOpWrite && op != raf::kOpRead) {
      status = kFfileBadOperation;
      return;
    }
  }
  if (rec <= 0) {
    status = kFfileBadRecord;
    return;
  }
  const std::int64_t records = raf::format::ceil_div(n, kRecordWords);
  if (op == raf::kOpPosition) {
    rec += records;
    return;
  }
  if (n > words.size) {
    status = kFfileShortArea;
    return;
  }
  // The whole run in one positioned call, straight between the caller's
  // words and the file; the platform splits it only where it must.
  std::int64_t done = 0;
  std::int32_t error = 0;
  if (op == raf::kOpWrite) {
    std::span<const std::byte> data(words.bytes(1), static_cast<std::size_t>(n * raf::format::kWordBytes));
    error = platform::write_records(file, rec, data, done);
  } else {
    std::span<std::byte> data(words.bytes(1), static_cast<std::size_t>(n * raf::format::kWordBytes));
    error = platform::read_records(file, rec, data, done);
  }
  if (error == 0) {
    rec += records;
    return;
  }
  // The failing record counts as covered, as it would with one transfer per
  // record: rec points past it.
  if (done < 0 || done >= records) done = records - 1;
  rec += done + 1;
  status = ffile_status(error);
}

void RFIOER(std::int32_t& status, std::string_view routine, std::int32_t op) {
  std::int32_t a = status < 0 ? -status : status;
  std::int32_t value = 0;
  if (a >= kFirstFfileCode && a <= kLastFfileCode) {
    status = a + kFfileMessageOffset;
  } else {
    value = a;
    status = op == raf::kOpWrite ? raf::kMsgCannotWrite : raf::kMsgCannotRead;
  }
  RFMESS(status, routine, value, CDUMMY);
}

}  // namespace vinta
