// Typed reads of one array of an open file into the caller's words.
#include <cstdint>
#include <string_view>

#include "platform/units.h"
#include "raflib/directory.h"
#include "raflib/format.h"
#include "raflib/raflib.h"
#include "raflib/state.h"
#include "raflib/transfer.h"
#include "raflib/support/context.h"
#include "raflib/support/conversion.h"
#include "raflib/support/machine.h"
#include "raflib/support/messages.h"
#include "raflib/support/message_numbers.h"

namespace vinta {

namespace {

// Lock state 2: the read lock is set and the write lock is not.
constexpr std::int32_t kReadLocked = 2;

// Reads `count` elements of `type` of array n straight into area and
// converts them there under conversion name `conversion`.
void read_typed(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t type,
                std::string_view conversion, std::string_view routine, std::int32_t& status) {
  status = 0;
  RFFNFP(file, n, type, count, raf::kOpRead, status);
  if (status < 0) {
    RFTRAC(routine);
    return;
  }
  if (raf::current().lock == kReadLocked) {
    status = raf::kMsgReadLocked;
    RFMESS(status, routine, IUNDEF, CDUMMY);
    return;
  }
  const std::int64_t size = raf::machine().element_sizes[static_cast<std::size_t>(type - 1)];
  const std::int64_t words = std::int64_t{count} * size / raf::format::kWordBytes;
  std::int64_t rec = raf::context().address;
  // FFILE refuses a run longer than the area, so a too-small area is
  // reported instead of being written past.
  FFILE(raf::current_unit(), raf::kOpRead, rec, area, words, status);
  if (status != 0) {
    RFIOER(status, routine, raf::kOpRead);
    return;
  }
  RFUSTA(raf::kOpRead);
  RFCNVD(conversion, area, count, status);
  if (status != 0) RFTRAC(routine);
}

// The read routine and conversion name of each element type.
struct TypedRead {
  std::string_view routine;
  std::string_view conversion;
};
constexpr TypedRead kTypedReads[] = {{"RAFGIN", "IN"}, {"RAFGRE", "RE"}, {"RAFGDP", "DP"}};

// The start both forms of a read in parts share: the type, the array's
// directory entry for the whole count, and the read lock, each failure
// reported as the whole read reports it. Nothing: the read may go on.
const TypedRead* start_read_in_parts(std::int32_t total, std::int32_t n, std::int32_t file, std::int32_t type,
                                     bool widen, std::int32_t& status) {
  status = 0;
  if (type < raf::format::kTypeInteger || type > raf::format::kTypeDouble ||
      (widen && type != raf::format::kTypeSingle)) {
    status = kFfileBadCount;
    return nullptr;
  }
  const TypedRead& read = kTypedReads[type - 1];
  RFFNFP(file, n, type, total, raf::kOpRead, status);
  if (status < 0) {
    RFTRAC(read.routine);
    if (widen) RFTRAC("RAFGRD");
    return nullptr;
  }
  if (raf::current().lock == kReadLocked) {
    status = raf::kMsgReadLocked;
    RFMESS(status, read.routine, IUNDEF, CDUMMY);
    if (widen) RFTRAC("RAFGRD");
    return nullptr;
  }
  return &read;
}

// A part read's failure, as the whole read reports it.
void fail_part(const TypedRead& read, bool widen, std::int32_t& status) {
  RFIOER(status, read.routine, raf::kOpRead);
  if (widen) RFTRAC("RAFGRD");
}

}  // namespace

void check_array_read(std::int32_t total, std::int32_t n, std::int32_t file, std::int32_t type, bool widen,
                      std::int32_t& status) {
  const TypedRead* read = start_read_in_parts(total, n, file, type, widen, status);
  if (read == nullptr) return;
  auto fail = [&] { fail_part(*read, widen, status); };
  const std::int64_t size = raf::machine().element_sizes[static_cast<std::size_t>(type - 1)];
  const std::int64_t bytes = std::int64_t{total} * size;
  if (bytes <= 0) return;
  const std::int64_t rec = raf::context().address;
  if (rec <= 0) {
    status = kFfileBadRecord;
    fail();
    return;
  }
  // The file must hold every byte of the array, as the whole read needs;
  // a size that cannot be had leaves the question to the reads.
  const std::int64_t file_size = platform::file_bytes(raf::current_unit());
  if (file_size >= 0 && (rec - 1) * raf::format::kRecordBytes + bytes > file_size) {
    status = -platform::kReadPastEnd;
    fail();
  }
}

namespace {

// The reals of one part: its first record and its words, checked as a part
// read checks them. nullptr after a failure, reported as the whole read
// reports it.
const TypedRead* start_part(std::int64_t area_words, std::int32_t total, std::int64_t first, std::int64_t count,
                            std::int32_t n, std::int32_t file, std::int32_t type, bool widen, std::int64_t& rec,
                            std::int64_t& words, std::int32_t& status) {
  const TypedRead* read = start_read_in_parts(total, n, file, type, widen, status);
  if (read == nullptr) return nullptr;
  const std::int64_t size = raf::machine().element_sizes[static_cast<std::size_t>(type - 1)];
  const std::int64_t first_word = first * size / raf::format::kWordBytes;
  words = count * size / raf::format::kWordBytes;
  // Parts start on records; one that does not, or reaches past the stored
  // elements, or does not fit its area, is refused before anything is read.
  if (first < 0 || count < 0 || first + count > total || first_word % raf::format::kRecordWords != 0 ||
      (widen ? 2 * count : words) > area_words) {
    status = kFfileShortArea;
    fail_part(*read, widen, status);
    return nullptr;
  }
  rec = raf::context().address + first_word / raf::format::kRecordWords;
  return read;
}

}  // namespace

void read_array_part(Words area, std::int32_t total, std::int64_t first, std::int64_t count, std::int32_t n,
                     std::int32_t file, std::int32_t type, bool widen, std::int32_t& status) {
  std::int64_t rec = 0;
  std::int64_t words = 0;
  const TypedRead* started = start_part(area.size, total, first, count, n, file, type, widen, rec, words, status);
  if (started == nullptr) return;
  const TypedRead& read = *started;
  FFILE(raf::current_unit(), raf::kOpRead, rec, area, words, status);
  if (status != 0) {
    fail_part(read, widen, status);
    return;
  }
  // The read is counted once, with its last part.
  if (first + count == total) RFUSTA(raf::kOpRead);
  RFCNVD(read.conversion, area, static_cast<std::int32_t>(count), status);
  if (status != 0) {
    RFTRAC(read.routine);
    if (widen) RFTRAC("RAFGRD");
    return;
  }
  if (widen) RFRTOD(static_cast<std::int32_t>(count), area);
}

bool parts_read_as_stored(bool widen) { return !widen && raf::converts_nothing(); }

void find_array_part(std::int64_t area_words, std::int32_t total, std::int64_t first, std::int64_t count,
                     std::int32_t n, std::int32_t file, std::int32_t type, bool widen, ArrayPart& part,
                     std::int32_t& status) {
  std::int64_t rec = 0;
  std::int64_t words = 0;
  const TypedRead* read = start_part(area_words, total, first, count, n, file, type, widen, rec, words, status);
  if (read == nullptr) return;
  part = ArrayPart{};
  part.bytes = words * raf::format::kWordBytes;
  part.type = type;
  part.widen = widen;
  part.last = first + count == total;
  // What FFILE refuses before it reads: a bad record number, or one the
  // platform cannot find.
  if (rec <= 0) {
    status = kFfileBadRecord;
  } else if (const int refused = platform::find_record_run(raf::current_unit(), rec, part.run); refused != 0) {
    status = ffile_status(refused);
  }
  if (status != 0) fail_part(*read, widen, status);
}

void end_array_part(const ArrayPart& part, int error, std::int32_t& status) {
  status = 0;
  if (error != 0) {
    status = ffile_status(error);
    fail_part(kTypedReads[part.type - 1], part.widen, status);
    return;
  }
  if (part.last) RFUSTA(raf::kOpRead);
}

void RAFGIN(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status) {
  read_typed(area, count, n, file, raf::format::kTypeInteger, "IN", "RAFGIN", status);
}

void RAFGRE(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status) {
  read_typed(area, count, n, file, raf::format::kTypeSingle, "RE", "RAFGRE", status);
}

void RAFGDP(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status) {
  read_typed(area, count, n, file, raf::format::kTypeDouble, "DP", "RAFGDP", status);
}

void RAFGRD(Words area, std::int32_t count, std::int32_t n, std::int32_t file, std::int32_t& status) {
  status = 0;
  // The widened values need twice the words that are read; refuse an area
  // without that room before anything is read into it.
  if (count > 0 && area.size < 2 * std::int64_t{count}) {
    status = -kFfileShortArea;
    RFIOER(status, "RAFGRD", raf::kOpRead);
    return;
  }
  RAFGRE(area, count, n, file, status);
  if (status < 0) {
    RFTRAC("RAFGRD");
    return;
  }
  RFRTOD(count, area);
}

}  // namespace vinta
