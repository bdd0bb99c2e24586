// The array directory and its page buffers.
#include "raflib/directory.h"

#include <algorithm>

#include "platform/units.h"
#include "raflib/control_record.h"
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

// First record of directory page p.
std::int64_t page_record(const raf::FileSlot& s, std::int32_t p) {
  return std::int64_t{s.mfpadr} + std::int64_t{kPageRecords} * (p - 1);
}

// The record after the directory region. MFPLEN normally covers every entry;
// a file of another program might state less, and then the entries up to
// MFPMAX decide, so that no entry is ever dropped.
std::int64_t directory_end(const raf::FileSlot& s) {
  std::int64_t needed = ceil_div(std::int64_t{kEntryWords} * s.mfpmax, kRecordWords);
  return std::int64_t{s.mfpadr} + std::max<std::int64_t>(s.mfplen, needed);
}

// Writes buffer b back to its page. When the page's second record lies past
// the directory region (MFPLEN odd) it may hold array data, so only the
// records inside the region are written.
void write_page(raf::PageBuffer& b, std::int32_t& status) {
  const raf::FileSlot& s = raf::current();
  std::int64_t rec = page_record(s, b.page);
  std::int64_t records = std::clamp<std::int64_t>(directory_end(s) - rec, 1, kPageRecords);
  FFILE(raf::current_unit(), raf::kOpWrite, rec, b.view(), records * kRecordWords, status);
}

// Reads page p into buffer b. A last page whose second record lies past the
// directory region may find the file ending before it; those words are
// outside every entry and read as 0.
void read_page(raf::PageBuffer& b, std::int32_t p, std::int32_t& status) {
  const raf::FileSlot& s = raf::current();
  const std::int64_t first = page_record(s, p);
  std::int64_t rec = first;
  FFILE(raf::current_unit(), raf::kOpRead, rec, b.view(), kPageWords, status);
  if (status == -platform::kReadPastEnd && rec == first + kPageRecords && first + 1 >= directory_end(s)) {
    std::fill(b.words.begin() + kRecordWords, b.words.end(), 0);
    status = 0;
  }
}

// Word i (1..4) of the current entry in its buffer.
std::int32_t& entry_word(std::int32_t i) {
  raf::CurrentContext& c = raf::context();
  raf::PageBuffer& b = raf::current().pages[static_cast<std::size_t>(c.buffer - 1)];
  return b.words[static_cast<std::size_t>(kEntryWords * (c.place - 1) + i - 1)];
}

void mark_modified() {
  raf::current().pages[static_cast<std::size_t>(raf::context().buffer - 1)].modified = 1;
}

}  // namespace

void RFMFPB(std::int32_t n, std::int32_t& status) {
  status = 0;
  raf::CurrentContext& c = raf::context();
  c.array = n;
  raf::FileSlot& s = raf::current();
  if (n < 1 || n > s.mfpmax) {
    status = raf::kMsgOutsideMfpRange;
    RFMESS(status, "RFMFPB", IUNDEF, CDUMMY);
    return;
  }
  const raf::EntryPlace at = raf::entry_place(n);
  const std::int32_t p = at.page;
  std::int32_t j = 0;
  for (std::int32_t i = 1; i <= raf::kPageBuffers; ++i) {
    if (s.pages[static_cast<std::size_t>(i - 1)].page == p) {
      j = i;
      break;
    }
  }
  if (j != 0) {
    const std::int32_t age = s.pages[static_cast<std::size_t>(j - 1)].age;
    if (age != 1) {
      for (raf::PageBuffer& b : s.pages) {
        if (b.age < age) ++b.age;
      }
      s.pages[static_cast<std::size_t>(j - 1)].age = 1;
    }
  } else {
    // The least recently used buffer; there is always one of age 10.
    for (std::int32_t i = 1; i <= raf::kPageBuffers; ++i) {
      if (s.pages[static_cast<std::size_t>(i - 1)].age == raf::kPageBuffers) {
        j = i;
        break;
      }
    }
    if (j == 0) j = 1;
    c.page = p;
    c.buffer = j;
    RFSMFP(status);
    for (raf::PageBuffer& b : s.pages) b.age = std::min(b.age + 1, raf::kPageBuffers);
    s.pages[static_cast<std::size_t>(j - 1)].age = 1;
  }
  c.page = p;
  c.buffer = j;
  c.place = at.place;
  const raf::DirectoryEntry entry = raf::entry_in_page(s.pages[static_cast<std::size_t>(j - 1)].words, c.place);
  c.address = entry.address;
  c.type = entry.type;
  c.allocated = entry.allocated;
  c.elements = entry.current;
}

void RFSMFP(std::int32_t& status) {
  status = 0;
  raf::CurrentContext& c = raf::context();
  raf::PageBuffer& b = raf::current().pages[static_cast<std::size_t>(c.buffer - 1)];
  if (b.page != 0 && b.modified != 0) {
    RFCHKW(status);
    if (status != 0) {
      RFTRAC("RFSMFP");
      return;
    }
    write_page(b, status);
    if (status != 0) {
      RFIOER(status, "RFSMFP", raf::kOpWrite);
      RFTRAC("RFSMFP");
      return;
    }
    ++raf::library().iwfile;
  }
  b.page = 0;
  b.modified = 0;
  read_page(b, c.page, status);
  if (status != 0) {
    RFIOER(status, "RFSMFP", raf::kOpRead);
    RFTRAC("RFSMFP");
    return;
  }
  RFCNVD("IN", b.view(), kPageWords, status);
  if (status != 0) {
    RFTRAC("RFSMFP");
    return;
  }
  b.page = c.page;
}

void RFPMFP(std::int32_t& status) {
  status = 0;
  RFCHKW(status);
  if (status != 0) {
    RFTRAC("RFPMFP");
    return;
  }
  for (raf::PageBuffer& b : raf::current().pages) {
    if (b.page == 0 || b.modified == 0) continue;
    write_page(b, status);
    if (status != 0) {
      RFIOER(status, "RFPMFP", raf::kOpWrite);
      return;
    }
    b.modified = 0;
  }
  ++raf::library().iwfile;
}

void RFALL(std::int32_t /*file*/, std::int32_t n, std::int32_t type, std::int32_t capacity, std::int32_t length,
           std::int32_t& status) {
  status = 0;
  raf::FileSlot& s = raf::current();
  raf::CurrentContext& c = raf::context();
  // The element size comes from the machine identity, which knows types 1
  // to 5 only; any other type has no size and cannot be given an area.
  if (type < kTypeFirst || type > kTypeLast) {
    status = raf::kMsgUnknownDataType;
    RFMESS(status, "RFALL ", type, CDUMMY);
    return;
  }
  const std::int64_t size = raf::machine().element_sizes[static_cast<std::size_t>(type - 1)];
  const std::int64_t words = capacity < 0 ? capacity : ceil_div(std::int64_t{capacity} * size, kWordBytes);
  // The area is reserved before the entry changes, so a refused allocation
  // leaves neither a half-made entry nor an overlap with the next area.
  std::int64_t next = s.mfpnxt;
  FFILE(raf::current_unit(), raf::kOpPosition, next, Words{}, words, status);
  if (status == 0 && next > kLargestI8) status = kFfileBadRecord;  // MFPNXT would not fit its field
  if (status != 0) {
    RFIOER(status, "RFALL ", raf::kOpPosition);
    return;
  }
  c.address = s.mfpnxt;
  c.type = type;
  c.allocated = capacity;
  c.elements = length;
  entry_word(kEntryAddress) = c.address;
  entry_word(kEntryType) = type;
  entry_word(kEntryAllocated) = capacity;
  entry_word(kEntryCurrent) = length;
  mark_modified();
  s.mfpnxt = static_cast<std::int32_t>(next);
  if (n > s.mfpcur) s.mfpcur = n;
}

void RFFNFP(std::int32_t file, std::int32_t n, std::int32_t type, std::int32_t count, std::int32_t op,
            std::int32_t& status) {
  status = 0;
  RFFINO(file, status);
  if (status < 0) {
    RFTRAC("RFFNFP");
    return;
  }
  RFMFPB(n, status);
  if (status != 0) {
    RFTRAC("RFFNFP");
    return;
  }
  if (op == raf::kOpInquire) return;
  raf::CurrentContext& c = raf::context();
  if (c.address > 0) {
    if (op == raf::kOpPosition) {
      status = raf::kMsgAlreadyAllocated;
    } else if (op == raf::kOpWrite) {
      if (count > c.allocated) {
        status = raf::kMsgTooManyElements;
      } else if (c.elements != count) {
        // The new length must reach the file with the next write-back.
        c.elements = count;
        entry_word(kEntryCurrent) = count;
        mark_modified();
      }
    }
  } else if (c.address == 0) {
    if (op == raf::kOpPosition || op == raf::kOpWrite) {
      RFALL(file, n, type, count, op == raf::kOpWrite ? count : 0, status);
      if (status < 0) {
        RFTRAC("RFFNFP");
        return;
      }
    } else if (op == raf::kOpRead) {
      status = raf::kMsgNotAllocated;
    }
  }
  if (status == 0) {
    if (c.type != type) {
      status = raf::kMsgTypeMismatch;
    } else if (count < c.elements) {
      status = raf::kMsgTooFewElements;
    } else if (count > c.allocated) {
      status = raf::kMsgTooManyElements;
    }
  }
  if (status != 0) RFMESS(status, "RFFNFP", IUNDEF, CDUMMY);
}

}  // namespace vinta
