// The MCM: the book-keeping area at the start of the work array.
//
// Layout (M = highest array number, columns of M words each):
//
//   IW(1)            2M, the base of the column-3 header
//   IW(2)            last word of the book-keeping (MCM and name block)
//   IW(3)            error counter, lowered by 1 per error
//   IW(4)            message unit (no messages when 0 or less)
//   IW(5)            clearing mode: 0 storage is kept cleared, 1 not
//   IW(6) .. IW(10)  lengths of columns 1 to 5 (4 and 5: 0 when absent)
//   IW(2M+1)         next free word of the storage area
//   IW(2M+2)         last word available for storage (nwiwa)
//   IW(2M+3)         high-water mark
//   IW(2M+5)         position X of the name block, 0 while there is none
//   IW(2M+6) ..      first word of columns 1 to 5
//
//   Array N (11 to M) is entry N of each column: column 1 its dimension,
//   column 2 its words per element (0: not defined), column 3 its first
//   storage word (0: no storage), columns 4 and 5 secondary-storage entries.
//
// Every operation reads the layout through open_mcm, which refuses a header
// whose words would lead outside the work array; the entry accessors are
// then safe for every array number from 1 to M.
#pragma once

#include <cstdint>

#include "dms/dms.h"
#include "platform/words.h"

namespace vinta::dms {

inline constexpr std::int64_t kFirstArray = 11;
inline constexpr std::int32_t kMaxElementWords = 10;

// Fixed header words.
inline constexpr std::int64_t kBaseWord = 1;
inline constexpr std::int64_t kBookEndWord = 2;
inline constexpr std::int64_t kCounterWord = 3;
inline constexpr std::int64_t kUnitWord = 4;
inline constexpr std::int64_t kModeWord = 5;
inline constexpr std::int64_t kColumnLengthWord = 6;  // length of column 1; 2 to 5 follow
inline constexpr std::int64_t kHeaderWords = 10;

// Header words of column 3, counted from its base 2M.
inline constexpr std::int64_t kNextFree = 1;
inline constexpr std::int64_t kLastWord = 2;
inline constexpr std::int64_t kHighWater = 3;
inline constexpr std::int64_t kNameBlock = 5;
inline constexpr std::int64_t kColumnStart = 5;  // column k starts at IW(2M + 5 + k)

// Per-array columns: kDimension, kElementWords and kFirstWord of dms.h,
// then the secondary-storage entries when present.

// Words of the name block, counted from X.
inline constexpr std::int64_t kNextImplicit = 1;
inline constexpr std::int64_t kCaseSwitch = 2;
inline constexpr std::int64_t kHighestNamed = 3;

struct Mcm {
  Words iw;
  std::int64_t m = 0;       // highest array number
  std::int64_t base = 0;    // 2M
  std::int64_t nwiwa = 0;   // last word available
  int columns = 3;          // 3, or 5 with secondary-storage columns
  std::int64_t start[6] = {};  // first word of columns 1 to 5
};

// Reads and checks the header; false when it is impossible (corrupt).
bool open_mcm(Words iw, Mcm& mcm);

inline std::int32_t header(const Mcm& mcm, std::int64_t k) { return mcm.iw.get(mcm.base + k); }
inline void set_header(const Mcm& mcm, std::int64_t k, std::int64_t value) {
  mcm.iw.set(mcm.base + k, static_cast<std::int32_t>(value));
}

inline bool valid_array(const Mcm& mcm, std::int64_t n) { return n >= kFirstArray && n <= mcm.m; }

// Entry n (1 to M) of a column present in this MCM.
inline std::int32_t entry(const Mcm& mcm, int column, std::int64_t n) {
  return mcm.iw.get(mcm.start[column] + n - 1);
}
inline void set_entry(const Mcm& mcm, int column, std::int64_t n, std::int64_t value) {
  mcm.iw.set(mcm.start[column] + n - 1, static_cast<std::int32_t>(value));
}

enum class NameBlockState { None, Present, Corrupt };

// The name block: its position X (2M words from X lie inside the storage
// words) when Present.
NameBlockState name_block(const Mcm& mcm, std::int64_t& x);

// The error counter and the message unit, readable on any view that holds
// the fixed header words.
inline bool has_header(Words iw) { return iw.size >= kHeaderWords; }
void lower_counter(Words iw);
std::int32_t message_unit(Words iw);

// A storage-layer error: lowers STATUS and the error counter and writes the
// message.
void storage_error(Words iw, int code, std::int64_t int1, std::int64_t int2, std::int64_t int3,
                   std::int32_t label, std::int32_t& status);

}  // namespace vinta::dms
