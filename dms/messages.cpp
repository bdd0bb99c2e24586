/*
 * Turns a DMS message code, an array name and up to three integers into text records on the
 * message unit. Named-layer and storage-layer codes each have their own table of templates; a
 * writer finds the code's entry, fills its placeholders and prints a banner, the message lines and
 * the caller's label, in that order. The error counter moves in the named-layer writer alone, and
 * does so before the unit is looked at. The refusal of DMSOPN gets its unit as an argument and
 * uses neither table nor work array.
 */
#include "dms/messages.h"

#include <string>

#include "utilities/fields.h"
#include "utilities/text.h"
#include "dms/mcm.h"
#include "platform/units.h"

namespace vinta::dms {

namespace {

// A message: its code and up to two lines. In a line, {n} stands for the
// array name and {aW}, {bW}, {cW} for the first, second and third integer
// right-aligned in W columns. Every line is written behind five blanks.
struct Message {
  // Unique only within one table: 13 is an illegal character number in the named table but a
  // corrupt MCM in the storage table.
  int code;
  // A one-line message leaves the second view empty, and write_lines skips it instead of printing
  // a blank record.
  std::string_view lines[2];
};

// Templates here can use {n} and {aW} only: write_named_message passes 0 for the second and third
// integers, so a {bW} would print 0.
constexpr Message kNamedMessages[] = {
    {11, {"Array name  {n}  is too long"}},
    {12, {"Illegal character encountered in array name  {n}"}},
    {13,
     {"Illegal \"character number\" ( ={a10} ) encountered",
      "during conversion from numbers to name - corrupt data?"}},
    {14, {"Subroutine DMSANN is called out of order", "(or the DMS \"book-keeping-system\" is corrupt)"}},
    {15, {"The DMS \"book-keeping-system\" exceeds available", "storage space in work array by {a6} words"}},
    {16, {"Array  {n}  cannot be defined/redefined", "Implicit numbering is requested, but not specified"}},
    {17, {"Array  {n}  cannot be defined/redefined", "The array name already exists (for array no.{a5})"}},
    {18,
     {"Array  {n}  cannot be defined/redefined",
      "Maximum number of data arrays ( ={a4} ) has alreadybeen defined"}},
    {19, {"Array  {n}  cannot be defined/redefined", "Explicit numbering is requested, but not specified"}},
    {20, {"Array  {n}  cannot be defined/redefined", "The DMS \"book-keeping-system\" is corrupt"}},
    {21, {"Array  {n}  cannot be defined/redefined", "Illegal array number ( ={a5} ) requested"}},
    {22, {"Storage allocation/release attempted for a non-", "existing array ({n})"}},
    {23, {"Name requested for an illegal array number (={a5})"}},
    {24, {"Pointer requested for an undefined array ({n})"}},
    {25, {"Inconsistent (corrupt) DMS-info for array {n}"}},
    {26, {"Attempt to assign a secondary storage file to a non-", "existing array ({n})"}},
    {27, {"Attempt to transfer a non-existing array ({n})", "to/from file"}},
    {28, {"Attempt to retrieve an element from a non-existing", "array ({n})"}},
    {29, {"Attempt to introduce an element into a non-existing", "array ({n})"}},
    {kOccuredFor, {"Occured for array  {n}"}},
};

// No template here uses {n}, because the storage layer knows arrays by number and passes an empty
// name. The order of the integers is fixed by the template: code 14 wants the available words
// first, then the excess, then the array number.
constexpr Message kStorageMessages[] = {
    {1, {"Primary storage requested for an array (no.{a5} )", "already occupying storage  -  old storage used"}},
    {2, {"File unit no.{a4} is already defined"}},
    {11, {"Illegal data array number ( ={a6} ) specified"}},
    {12, {"Illegal number of words per element ( ={a4} )", "specified for array number{b5}"}},
    {13, {"The DMS \"book-keeping-system\" (MCM) is corrupt"}},
    {14, {"Available primary (\"core\") storage (of{a8} words)", "exceeded (by{b7} words) for array number{c5}"}},
    {15, {"Implicit data array specification is incorrect"}},
    {16, {"Primary storage address requested for", "an array ( no.{a5} ) having no storage"}},
    {17, {"Zero or negative file unit or file address specified"}},
    {18, {"An undefined file unit ( ={a5} ) is specified"}},
    {19, {"Error during transfer of array number{a5}"}},
    {20, {"Incorrect control data (MCM) retrieved from file"}},
    {21, {"Copying :  data array{a6}  does not exist"}},
    {22, {"Copying :  data array{a6}  too small"}},
    {23, {"Copying :  data array{a6} and{b6} of diff. type"}},
    {24, {"Primary storage allocation attempted for", "an undefined array  (no.{a5} )"}},
    {25, {"Primary storage address requested for", "an undefined array  (no.{a5} )"}},
    {26, {"Negative dimension specified for array number{a5}"}},
    {27, {"Negative shrinking (i.e. expansion) attempted", "for array number{a5}"}},
    {28, {"Maximum number of files (5) already defined"}},
    {29, {"Attempt to merge two existing files"}},
    {30, {"Attempt to redefine an array ( no.{a5} ) for which", "primary storage is already reserved"}},
    {31, {"Incorrect subroutine reference or corrupt  MCM"}},
    {32, {"Illegal array version number ( ={a6} ) specified"}},
    {33, {"Attempt to transfer a non-existing data array ( no.{a6} )", "to secondary storage"}},
    {34, {"Attempt to transfer a non-existing data record ( no.{a6} )", "into data array number{b6}"}},
};

constexpr std::string_view kIndent = "     ";
constexpr std::string_view kErrorBanner = " *** ERROR return from a  Z E L  library routine";
constexpr std::string_view kWarningBanner = " *** WARNING from a  Z E L  library routine";
constexpr std::string_view kLabelText = "Detected by a DMS-routine called with label";
constexpr int kLabelWidth = 6;
constexpr int kBlankLinesBeforeBanner = 3;

// Takes the table by reference so that its length N is deduced and one search serves both tables.
// The result points into a constant table and stays valid; an unknown code gives null, which
// write_lines accepts.
template <std::size_t N>
const Message* find_message(const Message (&table)[N], int code) {
  for (const Message& message : table) {
    if (message.code == code) return &message;
  }
  return nullptr;
}

// The indent goes in first and the filled template is appended behind it. With code 23 and the
// value 7, {a5} becomes four blanks and a 7, so the line ends in "(=    7)".
std::string render(std::string_view line, std::string_view name, const std::int64_t (&ints)[3]) {
  std::string out(kIndent);
  utilities::append_filled(out, line, name, ints);
  return out;
}

void write_banner(std::int32_t unit, std::string_view banner) {
  for (int k = 0; k < kBlankLinesBeforeBanner; ++k) platform::write_record(unit, "");
  platform::write_record(unit, banner);
}

// A code without a table entry prints no text, but the writers still put out the banner and label
// that its number calls for.
void write_lines(std::int32_t unit, const Message* message, std::string_view name,
                 const std::int64_t (&ints)[3]) {
  if (message == nullptr) return;
  for (std::string_view line : message->lines) {
    if (!line.empty()) platform::write_record(unit, render(line, name, ints));
  }
}

void write_label(std::int32_t unit, std::int32_t label) {
  std::string line(kIndent);
  line += kLabelText;
  fields::append_int(line, label, kLabelWidth);
  platform::write_record(unit, line);
}

}  // namespace

// Lowering the counter first keeps an error visible to DMSSTA when the unit is 0 or less; DMSINQ,
// which silences the unit, therefore has to restore the counter itself. kOccuredFor (51) is not
// counted because the failure it follows has already been counted by its own message.
void write_named_message(Words iw, int code, std::string_view name, std::int64_t value, std::int32_t label) {
  if (code < 50) lower_counter(iw);
  const std::int32_t unit = message_unit(iw);
  if (unit <= 0) return;
  // The follow-up 51 falls outside this range, so it prints without a banner, directly as a
  // continuation of the message before it.
  if (code >= 11 && code <= 49) write_banner(unit, kErrorBanner);
  write_lines(unit, find_message(kNamedMessages, code), name, {value, 0, 0});
  // The out-of-order call of DMSANN, code 28 and the follow-up carry no label.
  if (code != 14 && code != 28 && code != kOccuredFor) write_label(unit, label);
}

// Leaves the counter alone because storage_error lowers it for storage failures; lowering it here
// too would count one failure twice.
void write_storage_message(Words iw, int code, std::int64_t int1, std::int64_t int2, std::int64_t int3,
                           std::int32_t label) {
  const std::int32_t unit = message_unit(iw);
  if (unit <= 0) return;
  // The code alone picks the banner, so a new storage message must be numbered up to 10 for a
  // warning and above 10 for an error.
  write_banner(unit, code <= 10 ? kWarningBanner : kErrorBanner);
  write_lines(unit, find_message(kStorageMessages, code), "", {int1, int2, int3});
  // Label 0 means no label line here, whereas the named writer prints a 0 like any other label.
  if (label != 0) write_label(unit, label);
}

void write_open_refusal(std::int32_t unit, std::int64_t nwiwa, std::int64_t nla) {
  if (unit <= 0) return;
  constexpr int kValueWidth = 8;
  for (int k = 0; k < kBlankLinesBeforeBanner; ++k) platform::write_record(unit, "");
  // This banner names DMSOPN itself, so no label line is needed to tell where the refusal came
  // from.
  platform::write_record(unit, " *** ERROR RETURN - Z E L LIBRARY ROUTINE DMSOPN ***");
  std::string line(kIndent);
  line += "ILLEGAL PARAMETER(S) : NWIWA, NLA  =";
  fields::append_int(line, nwiwa, kValueWidth);
  fields::append_int(line, nla, kValueWidth);
  platform::write_record(unit, line);
}

}  // namespace vinta::dms
