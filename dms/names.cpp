// Array names: the name code, the name block next to the MCM, and the
// operations that find and define arrays by name.
//
// A name is kept as the two integers of the name code (dms/name_code.h).
// The name block of 2M words holds:
//
//   X(1)            next number for implicit numbering; 0 when explicit
//   X(2)            case switch: 1 folds lowercase letters to uppercase
//   X(3)            highest array number that has been given a name
//   X(2N-1), X(2N)  NAM1, NAM2 of array N; 0, 0 when it has no name
#include <cstdint>

#include "dms/dms.h"
#include "dms/mcm.h"
#include "dms/messages.h"
#include "dms/name_code.h"
#include "utilities/text.h"
#include "utilities/vectors.h"

namespace vinta {

using namespace dms;

namespace {

// Named-layer codes.
constexpr int kTooLong = 11;
constexpr int kIllegalCharacter = 12;
constexpr int kIllegalCharacterNumber = 13;
constexpr int kOutOfOrder = 14;
constexpr int kBlockTooLarge = 15;
constexpr int kImplicitNotChosen = 16;
constexpr int kNameExists = 17;
constexpr int kAllNumbersUsed = 18;
constexpr int kExplicitNotChosen = 19;
constexpr int kDefinitionCorrupt = 20;
constexpr int kIllegalDefineNumber = 21;
constexpr int kReleaseUnknown = 22;
constexpr int kIllegalNameNumber = 23;
constexpr int kPointerUndefined = 24;
constexpr int kPointerInconsistent = 25;
constexpr int kFirstCode = 33;
constexpr int kLastCode = 126;
constexpr int kCodeOffset = 30;
constexpr std::int32_t kPairWeights[4] = {1000000, 10000, 100, 1};

// Word k of the name block at x.
std::int32_t block_word(const Mcm& mcm, std::int64_t x, std::int64_t k) { return mcm.iw.get(x + k - 1); }
void set_block_word(const Mcm& mcm, std::int64_t x, std::int64_t k, std::int64_t value) {
  mcm.iw.set(x + k - 1, static_cast<std::int32_t>(value));
}

bool folds_case(Words iw) {
  Mcm mcm;
  std::int64_t x = 0;
  return open_mcm(iw, mcm) && name_block(mcm, x) == NameBlockState::Present &&
         block_word(mcm, x, kCaseSwitch) == 1;
}

// Codes the name; false (after its message) when it cannot be coded.
bool encode(Words iw, std::string_view name, std::int32_t label, std::int32_t& nam1, std::int32_t& nam2) {
  switch (code_name(name, folds_case(iw), nam1, nam2)) {
    case NameCode::Coded:
      return true;
    case NameCode::TooLong:
      write_named_message(iw, kTooLong, name, 0, label);
      return false;
    case NameCode::IllegalCharacter:
      write_named_message(iw, kIllegalCharacter, name, 0, label);
      return false;
  }
  return false;
}

// Decodes one integer of a pair into the field; false when a digit pair
// gives no printable character (after its message). `complete` tells
// whether all four pairs gave characters.
bool decode_word(Words iw, std::int32_t word, std::int32_t label, std::span<char> name, std::int32_t& count,
                 bool& complete) {
  complete = false;
  std::int32_t rest = word;
  for (std::int32_t weight : kPairWeights) {
    const std::int32_t pair = rest / weight;
    rest %= weight;
    if (pair == 0) return true;
    const std::int32_t code = pair + kCodeOffset;
    if (code < kFirstCode || code > kLastCode) {
      write_named_message(iw, kIllegalCharacterNumber, "", code, label);
      return false;
    }
    // Characters beyond the field are dropped; count tells what the field holds.
    const auto position = static_cast<std::size_t>(count);
    if (position < name.size()) {
      name[position] = static_cast<char>(code);
      ++count;
    }
  }
  complete = true;
  return true;
}

bool decode(Words iw, std::int32_t nam1, std::int32_t nam2, std::int32_t label, std::span<char> name,
            std::int32_t& count) {
  utilities::fill_blanks(name);
  count = 0;
  bool complete = false;
  if (!decode_word(iw, nam1, label, name, count, complete)) return false;
  if (!complete || nam2 <= 0) return true;
  return decode_word(iw, nam2, label, name, count, complete);
}

// The array that carries the pair, 0 when none does. The empty pair names
// no array, although unnamed arrays hold it too.
std::int64_t find_pair(const Mcm& mcm, std::int64_t x, std::int32_t nam1, std::int32_t nam2) {
  if (nam1 == 0 && nam2 == 0) return 0;
  const std::int64_t highest = block_word(mcm, x, kHighestNamed);
  for (std::int64_t n = kFirstArray; n <= highest; ++n) {
    if (block_word(mcm, x, 2 * n - 1) == nam1 && block_word(mcm, x, 2 * n) == nam2) return n;
  }
  return 0;
}

void store_pair(const Mcm& mcm, std::int64_t x, std::int64_t n, std::int32_t nam1, std::int32_t nam2) {
  set_block_word(mcm, x, 2 * n - 1, nam1);
  set_block_word(mcm, x, 2 * n, nam2);
}

// Names are looked up over arrays 11 to X(3) only. An array defined by
// number alone and named afterwards may lie above X(3); raising X(3) to it
// keeps its name findable and so keeps names unique.
void raise_highest_named(const Mcm& mcm, std::int64_t x, std::int64_t n) {
  if (block_word(mcm, x, kHighestNamed) < n) set_block_word(mcm, x, kHighestNamed, n);
}

// The book-keeping of a named operation: the MCM and the state of the name
// block. A book-keeping that cannot be read is reported as corrupt, with the
// follow-up naming the array.
bool named_context(Words iw, std::string_view name, std::int32_t label, Mcm& mcm, std::int64_t& x,
                   NameBlockState& state) {
  if (open_mcm(iw, mcm)) {
    state = name_block(mcm, x);
    if (state != NameBlockState::Corrupt) return true;
  }
  std::int32_t status = 0;
  storage_error(iw, kCorruptMcm, 0, 0, 0, label, status);
  write_named_message(iw, kOccuredFor, name, 0, label);
  return false;
}

// What an operation on an array given by name starts from: the name's code
// pair and the book-keeping it is looked up in.
struct NamedLookup {
  std::int32_t nam1 = 0;
  std::int32_t nam2 = 0;
  Mcm mcm;
  std::int64_t x = 0;
  NameBlockState state = NameBlockState::None;
};

// Codes the name and reads the book-keeping; false, after the messages of
// the step that failed, when either cannot be done.
bool look_up_name(Words iw, std::string_view name, std::int32_t label, NamedLookup& found) {
  if (!encode(iw, name, label, found.nam1, found.nam2)) {
    write_named_message(iw, kOccuredFor, name, 0, label);
    return false;
  }
  return named_context(iw, name, label, found.mcm, found.x, found.state);
}

}  // namespace

namespace dms {

NameCode code_name(std::string_view name, bool fold, std::int32_t& nam1, std::int32_t& nam2) {
  if (name.size() > kMaxNameLength) return NameCode::TooLong;
  nam1 = 0;
  nam2 = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::int32_t code = static_cast<unsigned char>(name[i]);
    if (code < kFirstCode || code > kLastCode) return NameCode::IllegalCharacter;
    if (fold && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    std::int32_t& target = i < 4 ? nam1 : nam2;
    target += (code - kCodeOffset) * kPairWeights[i % 4];
  }
  return NameCode::Coded;
}

bool decode_name(std::int32_t nam1, std::int32_t nam2, std::string& name) {
  name.clear();
  bool ended = false;
  for (const std::int32_t coded : {nam1, nam2}) {
    if (coded < 0 || coded > 99999999) return false;
    for (const std::int32_t weight : kPairWeights) {
      const std::int32_t d = coded / weight % 100;
      if (d == 0) {
        ended = true;
        continue;
      }
      // A character after the end, or one outside the codable range, is no name.
      if (ended || d + kCodeOffset < kFirstCode || d + kCodeOffset > kLastCode) return false;
      name += static_cast<char>(d + kCodeOffset);
    }
  }
  return !name.empty();
}

}  // namespace dms

void DMSANN(Words iw, std::int32_t impl, std::int32_t kase, std::int32_t label) {
  Mcm mcm;
  if (!open_mcm(iw, mcm)) return write_named_message(iw, kOutOfOrder, "", 0, label);
  // The next free word still at the end of the MCM: no storage handed out
  // and no name block made yet.
  const std::int64_t x = header(mcm, kNextFree);
  const std::int64_t mcm_end = 2 * static_cast<std::int64_t>(iw.get(kColumnLengthWord + 3)) + 3 * mcm.m + 1;
  if (x > mcm_end) return write_named_message(iw, kOutOfOrder, "", 0, label);
  const std::int64_t length = mcm.base;
  if (x + length - 1 > mcm.nwiwa) {
    return write_named_message(iw, kBlockTooLarge, "", x + length - 1 - mcm.nwiwa, label);
  }

  set_header(mcm, kNameBlock, x);
  set_header(mcm, kNextFree, x + length);
  if (iw.get(kModeWord) == 1) IVFILL(iw.from(x), length, 1, 0);
  set_block_word(mcm, x, kNextImplicit, impl == 1 ? kFirstArray : 0);
  set_block_word(mcm, x, kCaseSwitch, kase);
  set_block_word(mcm, x, kHighestNamed, kFirstArray - 1);
  iw.set(kBookEndWord, static_cast<std::int32_t>(iw.get(kBookEndWord) + length));
}

void DMSENC(Words iw, std::string_view name, std::int32_t label, std::int32_t& nam1, std::int32_t& nam2) {
  encode(iw, name, label, nam1, nam2);
}

void DMSDEC(Words iw, std::int32_t nam1, std::int32_t nam2, std::int32_t label, std::span<char> name,
            std::int32_t& count) {
  decode(iw, nam1, nam2, label, name, count);
}

std::int32_t DMSNUM(Words iw, std::string_view name, std::int32_t label) {
  NamedLookup found;
  if (!look_up_name(iw, name, label, found)) return 0;
  if (found.state == NameBlockState::None) return 0;
  return static_cast<std::int32_t>(find_pair(found.mcm, found.x, found.nam1, found.nam2));
}

void DMSGNM(Words iw, std::int32_t n, std::int32_t label, std::span<char> name, std::int32_t& count) {
  utilities::fill_blanks(name);
  count = 0;
  Mcm mcm;
  std::int64_t x = 0;
  NameBlockState state = NameBlockState::None;
  if (!named_context(iw, "", label, mcm, x, state)) return;
  if (n < kFirstArray || n > iw.get(kColumnLengthWord + 2)) {
    return write_named_message(iw, kIllegalNameNumber, "", n, label);
  }
  if (state == NameBlockState::None) return;
  if (!decode(iw, block_word(mcm, x, 2 * n - 1), block_word(mcm, x, 2 * n), label, name, count)) {
    write_named_message(iw, kOccuredFor, utilities::as_view(name.first(static_cast<std::size_t>(count))), 0, label);
  }
}

std::int32_t DMSINQ(Words iw, std::string_view name, std::int32_t code) {
  if (!has_header(iw)) return -1;
  // Silent: whatever the coding reports is neither written nor counted.
  const std::int32_t counter = iw.get(kCounterWord);
  const std::int32_t unit = iw.get(kUnitWord);
  iw.set(kUnitWord, 0);
  std::int32_t nam1 = 0;
  std::int32_t nam2 = 0;
  std::int32_t result = -1;
  Mcm mcm;
  std::int64_t x = 0;
  if (!name.empty() && encode(iw, name, 0, nam1, nam2) && open_mcm(iw, mcm) &&
      name_block(mcm, x) == NameBlockState::Present) {
    const std::int64_t n = find_pair(mcm, x, nam1, nam2);
    if (n != 0) {
      result = 0;
      if (code >= 1 && code <= mcm.columns) result = entry(mcm, code, n);
    }
  }
  iw.set(kCounterWord, counter);
  iw.set(kUnitWord, unit);
  return result;
}

void DMSDEF(Words iw, std::string_view name, std::int32_t n, std::int32_t dim, std::int32_t nwpe,
            std::int32_t label) {
  NamedLookup found;
  if (!look_up_name(iw, name, label, found)) return;
  const auto& [nam1, nam2, mcm, x, state] = found;
  // Names need the name block to be kept in.
  if (state == NameBlockState::None) return write_named_message(iw, kDefinitionCorrupt, name, 0, label);

  std::int32_t status = 0;
  if (n == 0) {
    const std::int64_t k = block_word(mcm, x, kNextImplicit);
    if (k < kFirstArray) return write_named_message(iw, kImplicitNotChosen, name, 0, label);
    if (k > mcm.m) return write_named_message(iw, kAllNumbersUsed, name, mcm.m, label);
    const std::int64_t owner = find_pair(mcm, x, nam1, nam2);
    if (owner != 0) return write_named_message(iw, kNameExists, name, owner, label);
    DMSDIM(iw, static_cast<std::int32_t>(k), dim, nwpe, label, status);
    if (status < 0) return;
    store_pair(mcm, x, k, nam1, nam2);
    raise_highest_named(mcm, x, k);
    set_block_word(mcm, x, kNextImplicit, k + 1);
    return;
  }

  if (!valid_array(mcm, n)) return write_named_message(iw, kIllegalDefineNumber, name, n, label);
  const std::int32_t words = entry(mcm, kElementWords, n);
  if (words < 0) return write_named_message(iw, kDefinitionCorrupt, name, 0, label);
  if (words == 0 && block_word(mcm, x, kNextImplicit) != 0) {
    return write_named_message(iw, kExplicitNotChosen, name, 0, label);
  }
  const std::int64_t owner = find_pair(mcm, x, nam1, nam2);
  if (owner != 0 && owner != n) return write_named_message(iw, kNameExists, name, owner, label);
  // A defined array keeps its number and takes the new name; an undefined
  // one must not take a name that is in use, also not its own stale pair.
  if (words == 0 && owner != 0) return write_named_message(iw, kNameExists, name, owner, label);
  DMSDIM(iw, n, dim, nwpe, label, status);
  if (status < 0) return write_named_message(iw, kOccuredFor, name, 0, label);
  store_pair(mcm, x, n, nam1, nam2);
  raise_highest_named(mcm, x, n);
}

std::int32_t DMSPTR(Words iw, std::string_view name, std::int32_t label) {
  NamedLookup found;
  if (!look_up_name(iw, name, label, found)) return 0;
  const auto& [nam1, nam2, mcm, x, state] = found;
  const std::int64_t n = state == NameBlockState::Present ? find_pair(mcm, x, nam1, nam2) : 0;
  if (n == 0 || n > block_word(mcm, x, kHighestNamed)) {
    write_named_message(iw, kPointerUndefined, name, 0, label);
    return 0;
  }
  const std::int64_t w = entry(mcm, kElementWords, n);
  const std::int64_t a = entry(mcm, kFirstWord, n);
  if (w == 0) {
    write_named_message(iw, kPointerUndefined, name, 0, label);
    return 0;
  }
  // A pointer is only given for storage that suits the element size and
  // lies inside the storage area.
  if (w < 0 || w > kMaxElementWords || a < 0 || a - 1 > mcm.nwiwa || (a != 0 && (a - 1) % w != 0)) {
    write_named_message(iw, kPointerInconsistent, name, 0, label);
    return 0;
  }
  if (a != 0) return static_cast<std::int32_t>((a - 1) / w + 1);
  std::int32_t p = 0;
  std::int32_t status = 0;
  DMSADR(iw, static_cast<std::int32_t>(n), p, label, status);
  if (status < 0) {
    write_named_message(iw, kOccuredFor, name, 0, label);
    return 0;
  }
  return p;
}

void DMSREL(Words iw, std::string_view name, std::int32_t label) {
  const std::int32_t n = DMSNUM(iw, name, label);
  if (n < kFirstArray) return write_named_message(iw, kReleaseUnknown, name, 0, label);
  std::int32_t status = 0;
  DMSFRE(iw, n, label, status);
  if (status < 0) write_named_message(iw, kOccuredFor, name, 0, label);
}

}  // namespace vinta
