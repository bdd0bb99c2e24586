// The catalogue's data model: its three arrays, the category and type keys,
// and the numbering of catalogued arrays in a result file.
//
// NUMRAF (20 words):
//   1-3  arrays counted so far in the static, post and restart groups
//   4-6  NS, NP, NR: static arrays, and post and restart arrays per step block
//   7    record length of KEYRAF (10)   8  highest array number M
//   9    characters per name            10 base of file array numbers (100)
// KEYRAF: one 10-word record per array number k, from word 10(k-1)+1:
//   1 type code  2 words per element  3 elements  4 category code
//   5-7 q1, q2, q3 (NUMRAF words 1-3 right after the array was counted)
//   8 real flag (type key RE)  9 unused  10 pointer of the storage
// IARRNM: words 2k-1 and 2k hold the coded name of array k (0, 0: none).
//
// A result file holds the writer's own three arrays as file arrays 101 to
// 103; a catalogued array lives at the number file_array_number gives.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dms/name_code.h"
#include "platform/words.h"

namespace vinta {

namespace catalogue {

inline constexpr std::string_view kNumrafName = "NUMRAF";
inline constexpr std::string_view kKeyrafName = "KEYRAF";
inline constexpr std::string_view kIarrnmName = "IARRNM";
inline constexpr std::string_view kScratchName = "MSCRA";

inline constexpr std::int32_t kFirstNamed = 11;      // array numbers 1 to 10 are never arrays
inline constexpr std::int32_t kNumrafWords = 20;
inline constexpr std::int32_t kRecordLength = 10;
inline constexpr std::int32_t kFileBase = 100;
// The writer's NUMRAF, KEYRAF and IARRNM in a result file.
inline constexpr std::int32_t kFileNumraf = kFileBase + 1;
inline constexpr std::int32_t kFileKeyraf = kFileBase + 2;
inline constexpr std::int32_t kFileIarrnm = kFileBase + 3;
// Names go to DMS, so a name has at most as many characters as DMS codes.
inline constexpr auto kMaxNameChars = static_cast<std::int32_t>(dms::kMaxNameLength);
// words per element of a named array that was never booked
inline constexpr std::int32_t kNeverBooked = 10;

// NUMRAF words.
inline constexpr std::int32_t kStaticCount = 1;
inline constexpr std::int32_t kPostCount = 2;
inline constexpr std::int32_t kRestartCount = 3;
inline constexpr std::int32_t kStaticArrays = 4;   // NS
inline constexpr std::int32_t kPostArrays = 5;     // NP
inline constexpr std::int32_t kRestartArrays = 6;  // NR
inline constexpr std::int32_t kRecordLengthWord = 7;
inline constexpr std::int32_t kHighestNumberWord = 8;
inline constexpr std::int32_t kNameCharsWord = 9;
inline constexpr std::int32_t kBaseWord = 10;

// KEYRAF record words.
inline constexpr std::int32_t kRecType = 1;
inline constexpr std::int32_t kRecWordsPerElement = 2;
inline constexpr std::int32_t kRecCount = 3;
inline constexpr std::int32_t kRecCategory = 4;
inline constexpr std::int32_t kRecQ1 = 5;
inline constexpr std::int32_t kRecQ2 = 6;
inline constexpr std::int32_t kRecQ3 = 7;
inline constexpr std::int32_t kRecRealFlag = 8;
inline constexpr std::int32_t kRecPointer = 10;

// Category codes.
inline constexpr std::int32_t kSkip = 0;
inline constexpr std::int32_t kStructure = 1;
inline constexpr std::int32_t kRestart = 2;
inline constexpr std::int32_t kPost = 3;
inline constexpr std::int32_t kStructureRestart = 4;
inline constexpr std::int32_t kStructurePost = 5;
inline constexpr std::int32_t kControl = 11;
inline constexpr std::int32_t kGlobal = 13;
inline constexpr std::int32_t kExclusive = 50;
inline constexpr std::int32_t kCatalogueArrays = 51;

struct CategoryKey {
  std::string_view key;
  std::int32_t code;
  bool counted_static;   // NUMRAF word 1
  bool counted_post;     // NUMRAF word 2
  bool counted_restart;  // NUMRAF word 3
  bool keeps_pointer;    // false for SCRA: the pointer is not recorded
};

// The key's entry (its first 4 characters count); nullptr for an unknown key.
const CategoryKey* find_category(std::string_view key);
// The key of a code: SKIP for 0, "????" for a code outside the table.
std::string_view category_key(std::int32_t code);
// Whether arrays of the category have a place in the static block (they
// are counted in NUMRAF word 1), and one in every step block (words 2 or
// 3). False for a code outside the table.
bool in_static_block(std::int32_t code);
bool in_step_blocks(std::int32_t code);

struct TypeKey {
  std::string_view key;
  std::int32_t code;  // 1 integer, 2 single, 3 double
  std::int32_t real_flag;
  std::int32_t words_per_element;
};

// The key's entry (its first 2 characters count); nullptr for an unknown key.
const TypeKey* find_type(std::string_view key);
// The key of a record's type code and real flag; "??" outside the table.
std::string_view type_key(std::int32_t code, std::int32_t real_flag);

// The RAFLIB array number of a catalogued array for a step; 0 when it has
// none. Formed in 64 bits: every input may come from a result file.
std::int64_t file_array_number(std::int32_t category, std::int32_t q1, std::int32_t q2, std::int32_t q3,
                               std::int32_t ns, std::int32_t np, std::int32_t nr, std::int32_t base,
                               std::int32_t step);

// Record `number` (words R(number-1)+1 to R*number) of KEYRAF; an empty view
// when the record length R is shorter than a record or the record does not
// lie inside KEYRAF.
Words catalogue_record(Words keyraf, std::int32_t number, std::int32_t record_length);

// The view of an array of one-word elements from its pointer and its DMS
// dimension; empty when it has no storage or does not lie inside IW.
Words array_words(Words iw, std::string_view name, std::int32_t pointer);

}  // namespace catalogue

}  // namespace vinta
