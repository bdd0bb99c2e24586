/*
 * Turns a message identifier into text through one table and sends it to an output unit. Two paths
 * share the table and its filling step. write_message fills a template and writes it record by
 * record, while set_message puts the filled text into a caller's MessageBuffer, which ARMESS
 * writes as a single record. end_buffered joins the second path to the error count: it first
 * adjusts ierr, then writes only if the result is negative.
 */
#include "catalogue/messages.h"

#include <algorithm>
#include <string>

#include "platform/units.h"
#include "utilities/text.h"

namespace vinta {

namespace catalogue {

namespace {

// A message and its lines, a line feed between two lines. In a line, {n}
// stands for the text passed (a name, a key, an instruction) and {aW}, {bW}
// for the first and second integer right-aligned in W columns
// (append_filled). A direct message starts with its empty line.
struct Entry {
  // The key of the look-up; rows are found by this value, so their order in the table carries no
  // meaning.
  Message message;
  std::string_view lines;
};

// Each row views a string literal, which lives as long as the program, so lines_of can hand out
// its view without copying. Adjacent literals in a row join into one text with no line feed
// between them unless it is written out.
constexpr Entry kMessages[] = {
    {Message::kBookFailed, "*** ERROR IN ARBOOK ***"},
    {Message::kBookNoNames,
     "*** ERROR IN ARBOOK ***\nDMS not prepared for Name Option  \nOccured during booking of: {n}"},
    {Message::kBookNewType, "*** ERROR IN ARBOOK ***\nRe-allocatng with new data-type for array: {n}"},
    {Message::kBookNewLength, "*** ERROR IN ARBOOK ***\nRe-allocatng with new lengthfor array: {n}"},
    {Message::kBookNoSpace, "*** ERROR IN ARBOOK ***\nInsufficient space for array {n}"},
    {Message::kRecallFailed, "*** ERROR IN ARRECL ***"},
    {Message::kRecallUnknownInstruction, "*** ERROR IN ARRECL ***\nUnknown Instruction      : {n}"},
    {Message::kRecallNotRead, "*** ERROR IN ARRECL ***\nOccured during recall  of: {n}"},
    {Message::kNoFileName, "*** ERROR IN INIRAF ***\nNo File name Specified"},
    {Message::kOpenFailed, "*** ERROR IN INIRAF ***\nError Opening raf_file   : {n}"},
    {Message::kFileTableFull, "*** ERROR IN INIRAF ***\nProblems with Raf Book Keeping System"},
    {Message::kInidmsFailed, "*** ERROR IN INIDMS ***"},
    {Message::kArinitFailed, "*** ERROR IN ARINIT ***"},
    {Message::kArini1Failed, "*** ERROR IN ARINI1 ***"},
    {Message::kGtarafFailed, "*** ERROR IN GTARAF ***"},
    {Message::kInfoType, "\n  *** ERROR IN ARINFO ***\n      UNKNOWN ARRAY-TYPE:{n}\n      LEAVING ARINFO\n\n\n"},
    {Message::kInfoCategory, "\n  *** ERROR IN ARINFO ***\n      UNKNOWN STORE-INFO:{n}\n      LEAVING ARINFO\n\n\n"},
    {Message::kInfoNoRecord, "\n  *** ERROR IN ARINFO ***\n      LEAVING ARINFO\n\n\n"},
    {Message::kUpdaType, "\n  *** ERROR IN ARUPDA ***\n      UNKNOWN ARRAY-TYPE:{n}\n      LEAVING ARUPDA\n\n\n"},
    {Message::kUpdaCategory, "\n  *** ERROR IN ARUPDA ***\n      UNKNOWN STORE-INFO:{n}\n      LEAVING ARUPDA\n\n\n"},
    {Message::kUpdaNoRecord, "\n  *** ERROR IN ARUPDA ***\n      LEAVING ARUPDA\n\n\n"},
    {Message::kZeroFailed, "\n  *** ERROR IN ARZERO ***"},
    {Message::kNumbFailed, "\n  *** ERROR IN ARNUMB ***"},
    {Message::kKeysFailed, "\n  *** ERROR IN ARKEYS ***"},
    {Message::kFreeFailed, "\n  *** ERROR IN ARFREE ***"},
    {Message::kFreeIllegalOption, "\n  *** ERROR IN ARFREE ***\n      Illegal release message for array :{n}\n"},
    {Message::kFreeIllegalNumber, "\n  *** ERROR IN ARFREE ***\n      Illegal raf - number for array :{n}\n"},
    {Message::kPoinFailed, "\n  *** ERROR IN ARPOIN ***"},
    {Message::kPoinNotAllocated, "\n  *** ERROR IN ARPOIN ***\n\n  *** Array not allocated : {n}\n\n"},
    {Message::kPoinReleased, "\n  *** ERROR IN ARPOIN ***\n\n  *** Array is released   : {n}\n\n"},
    {Message::kGtipFailed, "\n  *** ERROR IN ARGTIP ***"},
    {Message::kGtipNotAllocated, "\n  *** ERROR IN ARGTIP ***\n\n  *** Array not allocated : {n}\n\n"},
    {Message::kGtipReleased, "\n  *** ERROR IN ARGTIP ***\n\n  *** Array is released   : {n}\n\n"},
    {Message::kTooFewNumbers,
     "\n  *** ERROR IN ARINIT ***\n\n      DMS initiated with too few array_numbers \n"
     "      Required : {a8}\n      Available: {b8}"},
    {Message::kParameterNotFound,
     "\n  *** ERROR IN GTSTRU ***\n      PARAMETER NOT FOUND:{n}\n      LEAVING GTSTRU\n\n\n"},
    {Message::kIllegalIdentifier, "\n  *** ERROR IN IDXIST  ***\n\n    Illegal Identifier : {n}"},
    {Message::kHeadFailed, "\n  *** ERROR IN GTHEAD ***"},
    {Message::kIllegalLength,
     "\n\n   Error in routine *INT2CH*              \n\n\n"
     "   Inpus string has illegal length            :{a10}"},
};

std::string_view lines_of(Message message) {
  for (const Entry& entry : kMessages) {
    if (entry.message == message) return entry.lines;
  }
  // Reached for a value that has no row; the caller gets an empty template rather than an error.
  return {};
}

std::string render(Message message, std::string_view text, std::int64_t a, std::int64_t b) {
  std::string out;
  // Only the first two integers come from the caller; the third is fixed at 0, and the templates
  // here use only {aW} and {bW}.
  utilities::append_filled(out, lines_of(message), text, {a, b, 0});
  return out;
}

}  // namespace

void set_message(MessageBuffer& buffer, Message message, std::string_view text) {
  utilities::put_text(buffer, message == Message::kNone ? std::string() : render(message, text, 0, 0));
}

// ierr counts downwards. With kSetMinusOne an earlier -3 becomes -1, so the count is lost;
// otherwise -3 becomes -4.
void end_buffered(std::int32_t iout, std::int32_t& ierr, OnFailure rule, Message message, std::string_view text) {
  if (message != Message::kNone) {
    if (rule == OnFailure::kSetMinusOne) {
      ierr = -1;
    } else {
      ierr -= 1;
    }
  }
  // The test is on ierr, not on the message: an ierr already negative on entry goes on to ARMESS
  // even with kNone, while a count lowered from 2 to 1 writes nothing.
  if (ierr >= 0) return;
  MessageBuffer buffer;
  set_message(buffer, message, text);
  ARMESS(iout, buffer);
}

void write_message(std::int32_t unit, Message message, std::string_view text, std::int64_t a, std::int64_t b) {
  const std::string out = render(message, text, a, b);
  // A view into out, which must therefore stay alive and unchanged until the loop ends.
  std::string_view rest = out;
  // Writes one more record than there are line feeds: kPoinFailed, with one leading line feed,
  // gives an empty record and then its title. On the last piece end is npos, so substr takes all
  // that is left before the loop stops; a closing line feed thus yields a final empty record.
  for (;;) {
    const std::size_t end = rest.find('\n');
    platform::write_record(unit, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

// The comparison is strict, so the keyboard unit itself also becomes 0.
std::int32_t unit_above_keyboard(std::int32_t iout) { return iout > platform::kKeyboard ? iout : 0; }

}  // namespace catalogue

// The length comes from the buffer's size, not from a terminator, and used_part then picks the
// portion to write. Line feeds are not split here, unlike in write_message.
void ARMESS(std::int32_t iout, const catalogue::MessageBuffer& buffer) {
  platform::write_record(iout, utilities::used_part(std::string_view(buffer.data(), buffer.size())));
}

}  // namespace vinta
