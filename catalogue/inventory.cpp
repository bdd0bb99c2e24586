// The catalogue of a result file, read through an inspection.
#include "catalogue/inventory.h"

#include <algorithm>

#include "catalogue/model.h"
#include "catalogue/structure.h"
#include "dms/name_code.h"
#include "utilities/fields.h"

namespace vinta::catalogue {

namespace {

constexpr std::int32_t kNumrafArray = 101;
constexpr std::int32_t kKeyrafArray = 102;
constexpr std::int32_t kIarrnmArray = 103;
// Record words this reader uses: 1 to 8.
constexpr std::int32_t kWordsUsed = kRecRealFlag;
constexpr std::string_view kMstru = "MSTRU";
constexpr std::string_view kIctext = "ICTEXT";

// ICTEXT header words.
constexpr std::int32_t kRowLength = 1;
constexpr std::int32_t kRowBefore = 3;
constexpr std::int32_t kLastRow = 4;

// Registry words (I(j)).
constexpr std::int32_t kRegistryCount = 3;

struct FaultText {
  Fault fault;
  std::string_view text;
  bool shows_value;
};

constexpr FaultText kTexts[] = {
    {Fault::BadHeader, "catalogue: file array 101 must hold at least 20 integers, holds ", true},
    {Fault::BadBase, "catalogue: base of file array numbers must be 100, is ", true},
    {Fault::BadRecordLength, "catalogue: record length must be at least 8, is ", true},
    {Fault::BadHighest, "catalogue: highest array number is negative: ", true},
    {Fault::BadBlockSizes, "catalogue: NS, NP and NR must not be negative, one is ", true},
    {Fault::ShortRecords, "catalogue: file array 102 is shorter than its records, holds ", true},
    {Fault::ShortNames, "catalogue: file array 103 is shorter than its names, holds ", true},
    {Fault::NoCatalogue, "the file has no catalogue (file array 101)", false},
    {Fault::UnknownName, "no array of this name in the catalogue", false},
    {Fault::NotStored, "no file array holds it for step ", true},
    {Fault::TypeMismatch, "its file array has another data type: ", true},
    {Fault::CountMismatch, "its catalogued count does not fit its file array: ", true},
    {Fault::BadRegistry, "the parameter registry does not lie inside MSTRU; offset ", true},
    {Fault::BadTitle, "the title header does not fit ICTEXT; row length ", true},
};

bool fail(InventoryFailure& failure, Fault fault, std::int64_t value, std::string_view name = {}) {
  failure.fault = fault;
  failure.value = value;
  failure.name = std::string(name);
  return false;
}

bool file_failed(InventoryFailure& failure, const raf::Failure& file, std::string_view name = {}) {
  failure.fault = Fault::File;
  failure.file = file;
  failure.name = std::string(name);
  return false;
}

// A cursor over an integer file array's current elements.
bool open_integers(raf::Inspection& file, std::int32_t n, raf::Cursor& cursor, InventoryFailure& failure) {
  raf::Entry entry;
  raf::Failure f;
  raf::RAFINE(file, n, entry, f);
  if (f.problem != raf::Problem::None) return file_failed(failure, f);
  if (entry.address == 0) return file_failed(failure, raf::Failure{raf::Problem::NotAllocated, 0, n});
  if (entry.type != raf::format::kTypeInteger) return fail(failure, Fault::TypeMismatch, entry.type);
  cursor = raf::make_cursor(file, entry, entry.current);
  return true;
}

bool word(raf::Cursor& cursor, std::int64_t k, std::int32_t& value, InventoryFailure& failure) {
  raf::Failure f;
  if (!raf::cursor_fetch(cursor, k - 1, f)) return file_failed(failure, f);
  value = raf::cursor_int(cursor, k - 1);
  return true;
}

// The listed name for the codes: the name, or "?" and the codes.
std::string shown_name(std::int32_t nam1, std::int32_t nam2) {
  std::string name;
  if (dms::decode_name(nam1, nam2, name)) return name;
  name = "?";
  fields::append_int(name, nam1, 0);
  name += ',';
  fields::append_int(name, nam2, 0);
  return name;
}

bool in_static_block(std::int32_t category) {
  return category == kStructure || category == kControl || category == kGlobal || category == kExclusive ||
         category == kCatalogueArrays || category == kStructurePost || category == kStructureRestart;
}

bool in_step_blocks(std::int32_t category) {
  return category == kPost || category == kRestart || category == kStructurePost ||
         category == kStructureRestart;
}

// The file array of a named array for the step, opened as a cursor over its
// catalogued count; false with Fault::UnknownName when there is no such name.
bool open_named(raf::Inspection& file, const Inventory& inventory, std::string_view name, raf::Cursor& cursor,
                InventoryFailure& failure) {
  const Listed* array = find_listed(inventory, name);
  if (array == nullptr) return fail(failure, Fault::UnknownName, 0, name);
  raf::Entry entry;
  ARINOP(file, inventory, *array, 1, entry, failure);
  if (failure.fault != Fault::None) return false;
  cursor = raf::make_cursor(file, entry, array->count);
  return true;
}

}  // namespace

std::string inventory_text(const InventoryFailure& failure) {
  std::string line;
  if (!failure.name.empty()) line = failure.name + ": ";
  if (failure.fault == Fault::File) return line + raf::inquiry_text(failure.file);
  for (const FaultText& t : kTexts) {
    if (t.fault != failure.fault) continue;
    line += t.text;
    if (t.shows_value) fields::append_int(line, failure.value, 0);
    return line;
  }
  return line + "unknown problem";
}

void ARINVT(raf::Inspection& file, Inventory& inventory, InventoryFailure& failure) {
  failure = InventoryFailure{};
  inventory = Inventory{};
  if (file.mfpmax < kNumrafArray) return;
  raf::Entry entry;
  raf::Failure f;
  raf::RAFINE(file, kNumrafArray, entry, f);
  if (f.problem != raf::Problem::None) {
    file_failed(failure, f);
    return;
  }
  if (entry.address == 0) return;
  inventory.present = true;
  if (entry.type != raf::format::kTypeInteger || entry.current < kNumrafWords) {
    fail(failure, Fault::BadHeader, entry.type != raf::format::kTypeInteger ? 0 : entry.current);
    return;
  }
  raf::Cursor numraf = raf::make_cursor(file, entry, entry.current);
  std::int32_t* targets[] = {&inventory.ns, &inventory.np, &inventory.nr, &inventory.record_length,
                             &inventory.highest};
  for (std::int32_t k = kStaticArrays; k <= kHighestNumberWord; ++k) {
    if (!word(numraf, k, *targets[k - kStaticArrays], failure)) return;
  }
  if (!word(numraf, kBaseWord, inventory.base, failure)) return;
  if (inventory.base != kFileBase) {
    fail(failure, Fault::BadBase, inventory.base);
  } else if (inventory.ns < 0 || inventory.np < 0 || inventory.nr < 0) {
    fail(failure, Fault::BadBlockSizes, std::min({inventory.ns, inventory.np, inventory.nr}));
  } else if (inventory.record_length < kWordsUsed) {
    fail(failure, Fault::BadRecordLength, inventory.record_length);
  } else if (inventory.highest < 0) {
    fail(failure, Fault::BadHighest, inventory.highest);
  }
  if (failure.fault != Fault::None || inventory.highest == 0) return;

  raf::Cursor keyraf, iarrnm;
  if (!open_integers(file, kKeyrafArray, keyraf, failure) || !open_integers(file, kIarrnmArray, iarrnm, failure)) {
    return;
  }
  const std::int64_t l = inventory.record_length;
  const std::int64_t n = inventory.highest;
  if (keyraf.count < l * n) {
    fail(failure, Fault::ShortRecords, keyraf.count);
    return;
  }
  if (iarrnm.count < 2 * n) {
    fail(failure, Fault::ShortNames, iarrnm.count);
    return;
  }
  for (std::int64_t j = 1; j <= n; ++j) {
    std::array<std::int32_t, kWordsUsed> r{};
    for (std::int32_t k = 1; k <= kWordsUsed; ++k) {
      if (!word(keyraf, l * (j - 1) + k, r[static_cast<std::size_t>(k - 1)], failure)) return;
    }
    if (r[kRecType - 1] == 0) continue;
    std::int32_t nam1 = 0, nam2 = 0;
    if (!word(iarrnm, 2 * j - 1, nam1, failure) || !word(iarrnm, 2 * j, nam2, failure)) return;
    Listed a;
    a.writer_number = static_cast<std::int32_t>(j);
    a.name = shown_name(nam1, nam2);
    a.type_code = r[kRecType - 1];
    a.words_per_element = r[kRecWordsPerElement - 1];
    a.count = r[kRecCount - 1];
    a.category = r[kRecCategory - 1];
    a.q1 = r[kRecQ1 - 1];
    a.q2 = r[kRecQ2 - 1];
    a.q3 = r[kRecQ3 - 1];
    a.real_flag = r[kRecRealFlag - 1];
    inventory.arrays.push_back(std::move(a));
  }
}

const Listed* find_listed(const Inventory& inventory, std::string_view name) {
  for (const Listed& a : inventory.arrays) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

std::vector<std::int64_t> listed_numbers(raf::Inspection& file, const Inventory& inventory, const Listed& array) {
  std::vector<std::int64_t> numbers;
  auto number = [&](std::int32_t step) {
    return file_array_number(array.category, array.q1, array.q2, array.q3, inventory.ns, inventory.np,
                             inventory.nr, inventory.base, step);
  };
  if (in_static_block(array.category)) {
    if (const std::int64_t n = number(0); n > 0) numbers.push_back(n);
  }
  if (!in_step_blocks(array.category)) return numbers;
  for (std::int32_t step = 1; step <= file.mfpmax; ++step) {
    const std::int64_t n = number(step);
    if (n < 1 || n > file.mfpmax) break;
    raf::Entry entry;
    raf::Failure f;
    raf::RAFINE(file, static_cast<std::int32_t>(n), entry, f);
    if (f.problem != raf::Problem::None || entry.address == 0) break;
    numbers.push_back(n);
  }
  return numbers;
}

void ARINOP(raf::Inspection& file, const Inventory& inventory, const Listed& array, std::int32_t step,
            raf::Entry& entry, InventoryFailure& failure) {
  failure = InventoryFailure{};
  const std::int64_t n = file_array_number(array.category, array.q1, array.q2, array.q3, inventory.ns,
                                           inventory.np, inventory.nr, inventory.base, step);
  if (n < 1 || n > file.mfpmax) {
    fail(failure, Fault::NotStored, step, array.name);
    return;
  }
  raf::Failure f;
  raf::RAFINE(file, static_cast<std::int32_t>(n), entry, f);
  if (f.problem != raf::Problem::None) {
    file_failed(failure, f, array.name);
    return;
  }
  if (entry.address == 0) {
    fail(failure, Fault::NotStored, step, array.name);
    return;
  }
  // RE arrays are single precision on file and widened in memory.
  const std::int32_t on_file = array.type_code == 3 && array.real_flag != 0 ? raf::format::kTypeSingle
                                                                            : array.type_code;
  if (entry.type != on_file) {
    fail(failure, Fault::TypeMismatch, entry.type, array.name);
  } else if (array.count < entry.current || array.count > entry.allocated) {
    fail(failure, Fault::CountMismatch, array.count, array.name);
  }
}

void ARINPA(raf::Inspection& file, const Inventory& inventory, Parameters& parameters, InventoryFailure& failure) {
  failure = InventoryFailure{};
  parameters = Parameters{};
  raf::Cursor mstru;
  if (!open_named(file, inventory, kMstru, mstru, failure)) {
    if (failure.fault == Fault::UnknownName) failure = InventoryFailure{};
    return;
  }
  parameters.found = true;
  if (mstru.count == 0) return;
  std::int32_t first = 0;
  if (!word(mstru, 1, first, failure)) return;
  if (first >= 0) {
    const std::int64_t last = std::min<std::int64_t>(mstru.count, 200);
    for (std::int32_t k = 1; k <= last; ++k) {
      std::int32_t value = 0;
      if (!word(mstru, k, value, failure)) return;
      const std::string_view name = parameter_name(k);
      if (value != 0 && !name.empty()) parameters.values.push_back(Parameter{std::string(name), value});
    }
    return;
  }
  parameters.registry = true;
  std::int32_t offset = 0, identifiers = 0;
  if (mstru.count < 2 || !word(mstru, 2, offset, failure)) {
    if (failure.fault == Fault::None) fail(failure, Fault::BadRegistry, 0, kMstru);
    return;
  }
  const std::int64_t r = offset;
  if (r < 0 || r + kRegistryHeader > mstru.count) {
    fail(failure, Fault::BadRegistry, offset, kMstru);
    return;
  }
  if (!word(mstru, r + kRegistryCount, identifiers, failure)) return;
  if (identifiers < 0 || r + kRegistryHeader + 2 * std::int64_t{identifiers} > mstru.count ||
      identifiers > mstru.count) {
    fail(failure, Fault::BadRegistry, offset, kMstru);
    return;
  }
  for (std::int32_t k = 1; k <= identifiers; ++k) {
    std::int32_t nam1 = 0, nam2 = 0, value = 0;
    if (!word(mstru, r + 4 + 2 * k, nam1, failure) || !word(mstru, r + 5 + 2 * k, nam2, failure) ||
        !word(mstru, k, value, failure)) {
      return;
    }
    parameters.values.push_back(Parameter{shown_name(nam1, nam2), value});
  }
}

std::int32_t parameter_value(const Parameters& parameters, std::string_view name) {
  for (const Parameter& p : parameters.values) {
    if (p.name == name) return p.value;
  }
  return 0;
}

void ARINTI(raf::Inspection& file, const Inventory& inventory, std::vector<std::string>& lines,
            InventoryFailure& failure) {
  failure = InventoryFailure{};
  lines.clear();
  raf::Cursor ictext;
  if (!open_named(file, inventory, kIctext, ictext, failure)) {
    if (failure.fault == Fault::UnknownName) failure = InventoryFailure{};
    return;
  }
  if (ictext.count < kLastRow) {
    if (ictext.count > 0) fail(failure, Fault::BadTitle, 0, kIctext);
    return;
  }
  std::int32_t length = 0, before = 0, last = 0;
  if (!word(ictext, kRowLength, length, failure) || !word(ictext, kRowBefore, before, failure) ||
      !word(ictext, kLastRow, last, failure)) {
    return;
  }
  if (last <= before) return;
  if (length <= 0 || before < 0 || std::int64_t{last} * length > ictext.count) {
    fail(failure, Fault::BadTitle, length, kIctext);
    return;
  }
  for (std::int64_t row = std::int64_t{before} + 1; row <= last; ++row) {
    std::string line;
    for (std::int64_t k = 1; k <= length; ++k) {
      std::int32_t code = 0;
      if (!word(ictext, (row - 1) * length + k, code, failure)) return;
      if (code == 0) break;
      line += static_cast<char>(code & 0xff);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
}

}  // namespace vinta::catalogue
