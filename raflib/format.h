// The bytes of a RAFLIB file.
//
// A RAFLIB file is a plain run of 512-byte records (128 words of 4 bytes),
// numbered from 1; record r is bytes (r-1)*512 .. r*512-1. No markers, no
// length prefixes. Every area starts on a record boundary, and bytes of a
// record beyond the words it carries have no meaning.
//
//   records 1-2                      control record CHKEY, 1024 characters
//   MFPADR .. MFPADR+MFPLEN-1        array directory (MFP), MFPADR is 3 in
//                                    files this library creates
//   MFPADR+MFPLEN .. MFPNXT-1        data areas, in order of allocation
//   MFPNXT                           where the next area will be placed
//
// CHKEY is text and is the same on every computer. Character k is byte k-1.
// Numbers are right-justified decimal: I4 = 4 characters, I8 = 8. Blanks in
// a number field are ignored (all blanks = 0); anything other than blanks, a
// sign and digits cannot be decoded. A value too wide is written as
// asterisks.
//
//   chars     form   field
//   1-8       text   "RAFLIB  " identifies the file
//   9-12      I4     format version (this library writes 2)
//   13-16     I4     revision (1)
//   17-56     text   name of the writing computer type, informative only
//   57-60     I4     computer-type code of the writer; decides conversion
//   61-76     stamp  created
//   77-92     stamp  open stamp of the last use that wrote the file
//   93-108    stamp  open stamp of the last use that read the file
//   109-112   I4     read lock, 0 = not locked
//   113-116   I4     write lock, 0 = not locked
//   117-124   I8     MFPADR  first directory record, > 1
//   125-132   I8     MFPMAX  number of directory entries, >= 1
//   133-140   I8     MFPCUR  highest array number allocated, 0..MFPMAX
//   141-148   I8     MFPNXT  next free record, > MFPADR
//   149-156   I8     MFPSP1  carried unchanged
//   157-160   I4     MFPSP2  carried unchanged
//   161-168   I8     MFPLEN  records reserved for the directory
//   169-176   I8     record length 512; written, never read
//   177-1024  text   blanks
//
// A stamp is "yyyymmdd  hhmmss"; a never-set stamp is "  000000  000000".
//
// Directory entry of array n (4 words, 16 bytes, integers in the number
// format of the writing computer), at byte (MFPADR-1)*512 + 16*(n-1):
//
//   word  content
//   1     file address: first record of the data area, 0 = not allocated
//   2     data type 1..5 (integer, single, double, 4-byte, 1-byte)
//   3     allocated elements (capacity of the area)
//   4     current elements (length last written)
//
// The directory is handled in pages of 64 entries (256 words, 2 records):
// page p is records MFPADR + 2*(p-1) and the next one. A new file gets
// MFPLEN = ceil(4*MFPMAX/128) records, and its directory is zeroed in whole
// pages, so with MFPLEN odd the last page's second record is the first
// record after the directory.
//
// A data area of capacity c and type t reserves ceil(c*size(t)/4) words in
// whole records; elements are packed from the area's first byte in the
// byte order of the writing computer.
#pragma once

#include <cstdint>

namespace vinta::raf::format {

inline constexpr std::int32_t kWordBytes = 4;
inline constexpr std::int32_t kRecordWords = 128;
inline constexpr std::int32_t kRecordBytes = kRecordWords * kWordBytes;

// Control record: records 1 and 2.
inline constexpr std::int32_t kKeyRecord = 1;
inline constexpr std::int32_t kKeyChars = 1024;
inline constexpr std::int32_t kKeyWords = kKeyChars / kWordBytes;

inline constexpr std::int32_t kI4 = 4;
inline constexpr std::int32_t kI8 = 8;
inline constexpr std::int32_t kStampChars = 16;
inline constexpr std::int32_t kLargestI4 = 9999;
inline constexpr std::int32_t kLargestI8 = 99999999;

// 1-based character positions of the control-record fields.
inline constexpr std::int32_t kIdentPos = 1;
inline constexpr std::int32_t kIdentChars = 8;
inline constexpr std::int32_t kVersionPos = 9;
inline constexpr std::int32_t kRevisionPos = 13;
inline constexpr std::int32_t kMachineNamePos = 17;
inline constexpr std::int32_t kMachineNameChars = 40;
inline constexpr std::int32_t kComputerTypePos = 57;
inline constexpr std::int32_t kCreatedPos = 61;
inline constexpr std::int32_t kLastWritePos = 77;
inline constexpr std::int32_t kLastReadPos = 93;
inline constexpr std::int32_t kReadLockPos = 109;
inline constexpr std::int32_t kWriteLockPos = 113;
inline constexpr std::int32_t kMfpadrPos = 117;
inline constexpr std::int32_t kMfpmaxPos = 125;
inline constexpr std::int32_t kMfpcurPos = 133;
inline constexpr std::int32_t kMfpnxtPos = 141;
inline constexpr std::int32_t kMfpsp1Pos = 149;
inline constexpr std::int32_t kMfpsp2Pos = 157;
inline constexpr std::int32_t kMfplenPos = 161;
inline constexpr std::int32_t kRecordLengthPos = 169;
inline constexpr std::int32_t kBlankTailPos = 177;
// The directory numbers are written as one 56-character field from MFPADR
// to the end of MFPLEN's 8 characters plus 4 blanks (positions 117..172).
inline constexpr std::int32_t kDirectoryFieldChars = 56;

inline constexpr char kIdent[] = "RAFLIB  ";
inline constexpr char kZeroStamp[] = "  000000  000000";

inline constexpr std::int32_t kVersion = 2;
inline constexpr std::int32_t kRevision = 1;
inline constexpr std::int32_t kCreatedMfpadr = 3;

// Directory.
inline constexpr std::int32_t kEntryWords = 4;
inline constexpr std::int32_t kEntriesPerPage = 64;
inline constexpr std::int32_t kPageRecords = 2;
inline constexpr std::int32_t kPageWords = kEntriesPerPage * kEntryWords;
// Entry words.
inline constexpr std::int32_t kEntryAddress = 1;
inline constexpr std::int32_t kEntryType = 2;
inline constexpr std::int32_t kEntryAllocated = 3;
inline constexpr std::int32_t kEntryCurrent = 4;

// Data types.
inline constexpr std::int32_t kTypeInteger = 1;
inline constexpr std::int32_t kTypeSingle = 2;
inline constexpr std::int32_t kTypeDouble = 3;
inline constexpr std::int32_t kTypeFirst = 1;
inline constexpr std::int32_t kTypeLast = 5;

// Ceiling of a / b for a >= 0, b > 0.
constexpr std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

}  // namespace vinta::raf::format
