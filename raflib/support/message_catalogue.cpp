// The catalogue of RAFLIB's numbered messages 1000 to 1079: text, severity
// class and context kind of each.
#include "raflib/support/message_catalogue.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "utilities/fields.h"
#include "utilities/text.h"
#include "raflib/support/messages.h"

namespace vinta {

namespace raf {

namespace {

// Context kinds: which context line the writer prints above the text.
constexpr std::int32_t kNoContext = 0;
constexpr std::int32_t kFileContext = 1;
constexpr std::int32_t kArrayContext = 4;

struct MessageRecord {
  std::int32_t klass = kError;
  std::int32_t kind = kNoContext;
  std::string_view text;
};

struct ListedMessage {
  std::int32_t number;
  MessageRecord record;
};

constexpr std::string_view kUndefinedText = "NOT YET DEFINED";

// The messages that have a text of their own.
constexpr ListedMessage kListed[] = {
    {1000, {kInfo, kNoContext, "RAFLIB version 1.0 - Random Access File LIBrary"}},
    {1001, {kInfo, kFileContext, "RAFLIB file opened"}},
    {1002, {kInfo, kFileContext, "RAFLIB file initialized"}},
    {1003, {kInfo, kArrayContext, "Array read from file"}},
    {1004, {kInfo, kArrayContext, "Array written to file"}},
    {1010, {kWarning, kFileContext, "File converted from RAFLIB revision <A>"}},
    {1011, {kWarning, kFileContext, "File converted from computer type <A>"}},
    {1012, {kWarning, kFileContext, "No RAFLIB file open with this number"}},
    {1020, {kError, kFileContext, "File is not a RAFLIB file"}},
    {1021, {kError, kFileContext, "RAFLIB file generated on another computer (<A>)"}},
    {1022, {kError, kFileContext, "No RAFLIB open/initialize routine called for this file"}},
    {1023, {kError, kFileContext, "File is read locked"}},
    {1024, {kError, kFileContext, "File is write locked"}},
    {1025, {kError, kArrayContext, "Array type mismatch"}},
    {1026, {kError, kArrayContext, "Array length mismatch (too few elements specified)"}},
    {1027, {kError, kArrayContext, "Array length mismatch (too many elements specified)"}},
    {1028, {kError, kFileContext, "Too old RAFLIB file (version <A>)"}},
    {1029, {kError, kFileContext, "Too new RAFLIB file (version <A>) - update program"}},
    {1030, {kError, kArrayContext, "Corrupt MFP: Negative file address"}},
    {1031, {kError, kArrayContext, "Corrupt MFP: Negative file address"}},
    {1032, {kError, kArrayContext, "Corrupt MFP: Unknown datatype no (<I>)"}},
    {1033, {kError, kArrayContext, "Corrupt MFP: Negative no of elements (<I>)"}},
    {1034, {kError, kFileContext, "Cannot open file - Computer's error flag = <I>"}},
    {1035, {kError, kArrayContext, "Cannot write to file - Computer's error flag = <I>"}},
    {1036, {kError, kArrayContext, "Cannot read from file - Computer's error flag = <I>"}},
    {1037, {kError, kNoContext, "File no already in use for another RAFLIB file"}},
    {1038, {kError, kNoContext, "Attempt to open more than <I> RAFLIB files simultanously"}},
    {1039, {kError, kNoContext, "Attempt to reinitialize the file without close and reopen"}},
    {1040, {kError, kNoContext, "Illegal file status code (Not NEW, OLD or UNKNOWN)"}},
    {1041, {kError, kArrayContext, "Illegal file no in FFILE"}},
    {1042, {kError, kArrayContext, "Illegal operation code in FFILE"}},
    {1043, {kError, kArrayContext, "Negative file address in FFILE"}},
    {1045, {kError, kArrayContext, "Negative word count in FFILE"}},
    {1046, {kError, kNoContext, "Attempt to define max no of arrays in file as zero or negative"}},
    {1047, {kError, kArrayContext, "Attempt to allocate an already allocated array"}},
    {1048, {kError, kArrayContext, "Attempt to read a non-allocated array"}},
    {1049, {kError, kNoContext, "Illegal array numbers (or wrong order) specified for delete"}},
    {1050, {kFatalError, kFileContext, "Core copy of CHKEY corrupted (overwritten) during execution"}},
    {1060, {kError, kFileContext, "Inconsistent CHKEY: MFPADR = <I> is illegal"}},
    {1061, {kError, kFileContext, "Inconsistent CHKEY: MFPMAX = <I> is illegal"}},
    {1062, {kError, kFileContext, "Inconsistent CHKEY: MFPCUR = <I> is illegal"}},
    {1063, {kError, kFileContext, "Inconsistent CHKEY: MFPNXT = <I> is illegal"}},
    {1064, {kError, kNoContext, "Inconsistent CHKEY: Decode error - Computer's error flag=<I>"}},
    {1065, {kError, kNoContext, "Cannot open internal scratchfile - Computer's error flag=<I>"}},
    {1066, {kError, kNoContext, "Cannot write internal scratchfile - Computer's error flag=<I>"}},
    {1067, {kError, kNoContext, "Cannot read internal scratchfile - Computer's error flag=<I>"}},
    {1069, {kError, kArrayContext, "Attempt to access an array outside allocated MFP range"}},
    {1070, {kError, kFileContext, "Cannot read files generated on <A>"}},
    {1071, {kError, kFileContext, "Cannot generate files for <A>"}},
};

// The class of an undefined number follows its group: 1000-1009 INFO,
// 1010-1019 WARNING, 1020-1049 ERROR, 1050-1059 FATAL ERROR, 1060-1079 ERROR.
constexpr std::int32_t group_class(std::int32_t number) {
  if (number < 1010) return kInfo;
  if (number < 1020) return kWarning;
  if (number < 1050) return kError;
  if (number < 1060) return kFatalError;
  return kError;
}

constexpr std::size_t kMessageCount = kLastMessage - kFirstMessage + 1;

constexpr std::array<MessageRecord, kMessageCount> build_catalogue() {
  std::array<MessageRecord, kMessageCount> records{};
  for (std::size_t i = 0; i < kMessageCount; ++i) {
    records[i] = {group_class(kFirstMessage + static_cast<std::int32_t>(i)), kNoContext, kUndefinedText};
  }
  for (const ListedMessage& m : kListed) records[static_cast<std::size_t>(m.number - kFirstMessage)] = m.record;
  return records;
}

constexpr std::array<MessageRecord, kMessageCount> kCatalogue = build_catalogue();

constexpr bool texts_fit() {
  for (const MessageRecord& r : kCatalogue) {
    if (r.text.size() > kMessageTextLength) return false;
  }
  return true;
}
static_assert(texts_fit(), "a message text is longer than its 70-character field");

constexpr std::string_view kNoTextBefore = "Error no";
constexpr std::string_view kNoTextAfter = " (No text defined for this error number)";
constexpr int kNoTextNumberWidth = 10;

}  // namespace

void look_up_message(std::int64_t number, std::span<char> text, std::int32_t& klass, std::int32_t& kind) {
  if (number >= kFirstMessage && number <= kLastMessage) {
    const MessageRecord& r = kCatalogue[static_cast<std::size_t>(number - kFirstMessage)];
    utilities::put_text(text, r.text);
    klass = r.klass;
    kind = r.kind;
    return;
  }
  // "Error no", the number in 10 columns and the explanation: 58 characters.
  std::array<char, kMessageTextLength> fallback;
  utilities::fill_blanks(fallback);
  char* p = fallback.data();
  p = std::copy(kNoTextBefore.begin(), kNoTextBefore.end(), p);
  p = fields::put_int(p, number, kNoTextNumberWidth);
  std::copy(kNoTextAfter.begin(), kNoTextAfter.end(), p);
  utilities::put_text(text, utilities::as_view(fallback));
  klass = kError;
  kind = kNoContext;
}

}  // namespace raf

void RFMTXT(std::int32_t number, std::span<char> text, std::int32_t& klass, std::int32_t& kind) {
  raf::look_up_message(number, text, klass, kind);
}

}  // namespace vinta
