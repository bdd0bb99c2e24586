// Storage of arrays by number: definition, hand-out at the top of the
// storage area, and give-back with the area kept packed.
//
// Every position is formed in 64 bits and checked against the last word
// available before it is stored or used, so a request that does not fit is
// reported as storage exhausted and never wraps to a small size.
#include <cstdint>
#include <limits>

#include "dms/dms.h"
#include "dms/mcm.h"
#include "dms/messages.h"
#include "utilities/vectors.h"

namespace vinta {

using namespace dms;

namespace {

// Storage-layer codes.
constexpr int kOldStorageUsed = 1;
constexpr int kIllegalNumber = 11;
constexpr int kIllegalElementSize = 12;
constexpr int kExhausted = 14;
constexpr int kUndefinedArray = 24;
constexpr int kNegativeDimension = 26;
constexpr int kExpansion = 27;
constexpr int kHasStorage = 30;

// The next free word is kept in one word, so storage ends in time for the
// word behind the last array to be representable.
constexpr std::int64_t kLastRepresentable = std::numeric_limits<std::int32_t>::max() - 1;

// Words occupied by an array from its first word on (none for dimension 0,
// whose single word is accounted for when storage is handed out).
std::int64_t words_of(std::int64_t dimension, std::int64_t element_words) {
  return dimension * element_words;
}

// Every array with storage must lie between the book-keeping and the next
// free word, at a word that suits its element size, before any of them is
// moved: a move never writes over the MCM or the name block.
bool storage_is_sound(const Mcm& mcm, std::int64_t last_in_use) {
  const std::int64_t book_end = mcm.iw.get(kBookEndWord);
  for (std::int64_t k = kFirstArray; k <= mcm.m; ++k) {
    const std::int64_t a = entry(mcm, kFirstWord, k);
    if (a == 0) continue;
    const std::int64_t w = entry(mcm, kElementWords, k);
    const std::int64_t dim = entry(mcm, kDimension, k);
    if (a < 1 || w < 1 || w > kMaxElementWords || dim < 0 || (a - 1) % w != 0) return false;
    if (a <= book_end || a - 1 + words_of(dim, w) > last_in_use) return false;
  }
  return true;
}

}  // namespace

namespace dms {

Placement place(std::int64_t next_free, std::int64_t dimension, std::int64_t element_words) {
  const std::int64_t w = element_words;
  const std::int64_t first = (next_free - 1 + w - 1) / w * w + 1;
  return {first, dimension == 0 ? first + 1 : first + words_of(dimension, w)};
}

}  // namespace dms

void DMSDIM(Words iw, std::int32_t n, std::int32_t dim, std::int32_t nwpe, std::int32_t label,
            std::int32_t& status) {
  Mcm mcm;
  if (!open_mcm(iw, mcm)) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  if (!valid_array(mcm, n)) return storage_error(iw, kIllegalNumber, n, 0, 0, label, status);
  if (nwpe < 1 || nwpe > kMaxElementWords) {
    return storage_error(iw, kIllegalElementSize, nwpe, n, 0, label, status);
  }
  if (dim < 0) return storage_error(iw, kNegativeDimension, n, 0, 0, label, status);
  if (entry(mcm, kFirstWord, n) != 0) return storage_error(iw, kHasStorage, n, 0, 0, label, status);
  set_entry(mcm, kDimension, n, dim);
  set_entry(mcm, kElementWords, n, nwpe);
}

void DMSADR(Words iw, std::int32_t n, std::int32_t& p, std::int32_t label, std::int32_t& status) {
  p = 0;
  Mcm mcm;
  if (!open_mcm(iw, mcm)) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  if (!valid_array(mcm, n)) return storage_error(iw, kIllegalNumber, n, 0, 0, label, status);
  const std::int64_t dim = entry(mcm, kDimension, n);
  const std::int64_t w = entry(mcm, kElementWords, n);
  const std::int64_t a = entry(mcm, kFirstWord, n);
  if (dim < 0 || w < 0 || a < 0 || w > kMaxElementWords) {
    return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  }
  if (w == 0) return storage_error(iw, kUndefinedArray, n, 0, 0, label, status);

  if (a != 0) {
    // A first word that does not suit the element size, or that lies beyond
    // the storage area, cannot give a pointer.
    if ((a - 1) % w != 0 || a - 1 > mcm.nwiwa) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
    write_storage_message(iw, kOldStorageUsed, n, 0, 0, label);
    p = static_cast<std::int32_t>((a - 1) / w + 1);
    return;
  }

  const Placement at = place(header(mcm, kNextFree), dim, w);
  const std::int64_t s = at.first;
  const std::int64_t e = at.next_free;
  const std::int64_t last = mcm.nwiwa < kLastRepresentable ? mcm.nwiwa : kLastRepresentable;
  if (e - 1 > last) return storage_error(iw, kExhausted, mcm.nwiwa, e - 1 - last, n, label, status);

  set_entry(mcm, kFirstWord, n, s);
  set_header(mcm, kNextFree, e);
  if (header(mcm, kHighWater) < e - 1) set_header(mcm, kHighWater, e - 1);
  p = static_cast<std::int32_t>((s - 1) / w + 1);
}

void DMSFRE(Words iw, std::int32_t n, std::int32_t label, std::int32_t& status) {
  Mcm mcm;
  if (!open_mcm(iw, mcm)) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  if (!valid_array(mcm, n)) return storage_error(iw, kIllegalNumber, n, 0, 0, label, status);
  // Shrinking to nothing gives the words back and packs the area; the array
  // keeps its definition.
  const std::int32_t dim = entry(mcm, kDimension, n);
  std::int32_t shrink_status = 0;
  DMSSHR(iw, n, 0, label, shrink_status);
  status += shrink_status;
  if (shrink_status < 0) return;
  set_entry(mcm, kDimension, n, dim);
  set_entry(mcm, kFirstWord, n, 0);
}

void DMSSHR(Words iw, std::int32_t n, std::int32_t newdim, std::int32_t label, std::int32_t& status) {
  Mcm mcm;
  if (!open_mcm(iw, mcm)) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  if (!valid_array(mcm, n)) return storage_error(iw, kIllegalNumber, n, 0, 0, label, status);
  if (newdim < 0) return storage_error(iw, kNegativeDimension, n, 0, 0, label, status);
  const std::int32_t dim = entry(mcm, kDimension, n);
  if (newdim > dim) return storage_error(iw, kExpansion, n, 0, 0, label, status);
  if (newdim == dim) return;

  const std::int64_t a = entry(mcm, kFirstWord, n);
  if (a == 0) {
    set_entry(mcm, kDimension, n, newdim);
    return;
  }
  const std::int64_t w = entry(mcm, kElementWords, n);
  const std::int64_t last_in_use = header(mcm, kNextFree) - 1;
  if (w <= 0 || !storage_is_sound(mcm, last_in_use)) {
    return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  }
  std::int64_t end = a + words_of(newdim, w);

  std::int64_t highest = 0;
  for (std::int64_t k = mcm.m; k >= kFirstArray && highest == 0; --k) {
    if (entry(mcm, kElementWords, k) > 0) highest = k;
  }
  if (highest == 0) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);

  // Move every array above the words given back down, lowest position first,
  // each to the first word at or after END that suits its element size.
  std::int64_t scan_from = kFirstArray;
  for (;;) {
    std::int64_t j = 0;
    std::int64_t aj = 0;
    std::int64_t first_above = 0;
    for (std::int64_t k = scan_from; k <= highest; ++k) {
      const std::int64_t ak = entry(mcm, kFirstWord, k);
      if (ak <= end) continue;
      if (first_above == 0) first_above = k;
      if (j == 0 || ak < aj) {
        j = k;
        aj = ak;
      }
    }
    if (j == 0) {
      if (iw.get(kModeWord) == 0 && end <= last_in_use) IVFILL(iw.from(end), last_in_use - end + 1, 1, 0);
      set_header(mcm, kNextFree, end);
      break;
    }
    scan_from = first_above;
    const std::int64_t wj = entry(mcm, kElementWords, j);
    if (wj <= 0) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
    const std::int64_t t = place(end, 0, wj).first;
    if (t == aj) break;
    if (t > aj) return storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
    const std::int64_t length = words_of(entry(mcm, kDimension, j), wj);
    set_entry(mcm, kFirstWord, j, t);
    IVCOPY(iw.from(aj), iw.from(t), length);
    end = t + length;
  }
  set_entry(mcm, kDimension, n, newdim);
}

}  // namespace vinta
