// The catalogue of a result file, read through an inspection.
#include "catalogue/inventory.h"

#include <algorithm>

#include "catalogue/model.h"
#include "catalogue/structure.h"
#include "catalogue/title.h"
#include "dms/name_code.h"
#include "utilities/fields.h"

namespace vinta::catalogue {

namespace {

using raf::Shown;

// Record words this reader uses: 1 to 8.
constexpr std::int32_t kWordsUsed = kRecRealFlag;
constexpr std::string_view kMstru = "MSTRU";
constexpr std::string_view kIctext = "ICTEXT";

constexpr raf::CodeText<Fault> kTexts[] = {
    {Fault::BadHeader, "catalogue: file array 101 must hold at least 20 integers, holds ", Shown::Number},
    {Fault::BadBase, "catalogue: base of file array numbers must be 100, is ", Shown::Number},
    {Fault::BadRecordLength, "catalogue: record length must be at least 8, is ", Shown::Number},
    {Fault::BadHighest, "catalogue: highest array number is negative: ", Shown::Number},
    {Fault::BadBlockSizes, "catalogue: NS, NP and NR must not be negative, one is ", Shown::Number},
    {Fault::ShortRecords, "catalogue: file array 102 is shorter than its records, holds ", Shown::Number},
    {Fault::ShortNames, "catalogue: file array 103 is shorter than its names, holds ", Shown::Number},
    {Fault::NoCatalogue, "the file has no catalogue (file array 101)", Shown::Nothing},
    {Fault::UnknownName, "no array of this name in the catalogue", Shown::Nothing},
    {Fault::NotStored, "no file array holds it for step ", Shown::Number},
    {Fault::TypeMismatch, "its file array has another data type: ", Shown::Number},
    {Fault::CountMismatch, "its catalogued count does not fit its file array: ", Shown::Number},
    {Fault::BadRegistry, "the parameter registry does not lie inside MSTRU; offset ", Shown::Number},
    {Fault::BadTitle, "the title header does not fit ICTEXT; row length ", Shown::Number},
    {Fault::NotIntegers, "must hold integers, holds ", Shown::DataType},
    {Fault::NotReals, "must hold reals (single or double precision), holds ", Shown::DataType},
    {Fault::NoModes, "the file holds no eigenmodes", Shown::Nothing},
    {Fault::NegativeNodes, "the number of nodes NNP is negative: ", Shown::Number},
    {Fault::TooFewForModes, "its catalogued count is too small for the NNP nodes and NEIG modes of MSTRU: ",
     Shown::Number},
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
  raf::inspect_entry(file, n, entry, f);
  if (f.problem != raf::Problem::None) return file_failed(failure, f);
  if (entry.address == 0) return file_failed(failure, raf::Failure{raf::Problem::NotAllocated, 0, n});
  if (entry.type != raf::format::kTypeInteger) return fail(failure, Fault::TypeMismatch, entry.type);
  if (!raf::open_cursor(file, entry, entry.current, raf::Reading::Integers, cursor, f)) {
    return file_failed(failure, f);
  }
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

// The named integer array for step 1 as a cursor over its catalogued count;
// false with Fault::UnknownName when there is no such name.
bool open_named(raf::Inspection& file, const Inventory& inventory, std::string_view name, raf::Cursor& cursor,
                InventoryFailure& failure) {
  const Listed* array = find_listed(inventory, name);
  if (array == nullptr) return fail(failure, Fault::UnknownName, 0, name);
  return open_listed(file, inventory, *array, 1, array->count, raf::Reading::Integers, cursor, failure);
}

}  // namespace

std::string inventory_text(const InventoryFailure& failure) {
  std::string line;
  if (!failure.name.empty()) line = failure.name + ": ";
  if (failure.fault == Fault::File) return line + raf::inquiry_text(failure.file);
  raf::append_code_text(line, kTexts, failure.fault, failure.value);
  return line;
}

void read_inventory(raf::Inspection& file, Inventory& inventory, InventoryFailure& failure) {
  failure = InventoryFailure{};
  inventory = Inventory{};
  if (file.control.mfpmax < kFileNumraf) return;
  raf::Entry entry;
  raf::Failure f;
  raf::inspect_entry(file, kFileNumraf, entry, f);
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
  raf::Cursor numraf;
  if (!raf::open_cursor(file, entry, entry.current, raf::Reading::Integers, numraf, f)) {
    file_failed(failure, f);
    return;
  }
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
  if (!open_integers(file, kFileKeyraf, keyraf, failure) || !open_integers(file, kFileIarrnm, iarrnm, failure)) {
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

std::int64_t file_array_of(const Inventory& inventory, const Listed& array, std::int32_t step) {
  return file_array_number(array.category, array.q1, array.q2, array.q3, inventory.ns, inventory.np,
                           inventory.nr, inventory.base, step);
}

bool next_file_array(raf::Inspection& file, const Inventory& inventory, const Listed& array, FileArrayWalk& walk,
                     std::int64_t& number, std::int32_t& step) {
  if (!walk.static_done) {
    walk.static_done = true;
    if (in_static_block(array.category)) {
      if (const std::int64_t n = file_array_of(inventory, array, 0); n > 0) {
        number = n;
        step = 0;
        return true;
      }
    }
  }
  if (walk.done || !in_step_blocks(array.category)) return false;
  // The steps go on while each names a new allocated file array; more
  // steps than MFPMAX cannot all do so.
  walk.done = true;
  if (walk.step >= file.control.mfpmax) return false;
  const std::int32_t next = walk.step + 1;
  const std::int64_t n = file_array_of(inventory, array, next);
  if (n < 1 || n > file.control.mfpmax || (walk.step > 0 && n <= walk.last)) return false;
  raf::Entry entry;
  raf::Failure f;
  raf::inspect_entry(file, static_cast<std::int32_t>(n), entry, f);
  if (f.problem != raf::Problem::None || entry.address == 0) return false;
  walk.done = false;
  walk.step = next;
  walk.last = n;
  number = n;
  step = next;
  return true;
}

StoredSteps stored_steps(raf::Inspection& file, const Inventory& inventory, const Listed& array) {
  StoredSteps steps;
  steps.step_blocks = in_step_blocks(array.category);
  FileArrayWalk walk;
  std::int64_t number = 0;
  std::int32_t step = 0;
  while (next_file_array(file, inventory, array, walk, number, step)) {
    if (step == 0) {
      steps.static_place = true;
    } else {
      steps.last_step = step;
    }
  }
  return steps;
}

std::string steps_text(const Listed& listed, const StoredSteps& steps) {
  if (!steps.step_blocks) return listed.name + " is not stored by step";
  std::string text = listed.name + " is stored for step";
  const std::int32_t first = steps.static_place ? 0 : 1;
  if (first == steps.last_step) return text + " " + std::to_string(first);
  return text + "s " + std::to_string(first) + " to " + std::to_string(steps.last_step);
}

bool step_allowed(const StoredSteps& steps, std::int32_t step) {
  if (!steps.step_blocks) return step == 1;
  if (!steps.static_place && steps.last_step == 0) return true;
  return (step == 0 && steps.static_place) || (step >= 1 && step <= steps.last_step);
}

const Listed* listed_at(const Inventory& inventory, std::int64_t number, std::int32_t& step) {
  const std::int64_t per_step = std::int64_t{inventory.np} + inventory.nr;
  for (const Listed& a : inventory.arrays) {
    const bool steps = in_step_blocks(a.category);
    if (in_static_block(a.category) && file_array_of(inventory, a, 0) == number) {
      step = steps ? 0 : 1;
      return &a;
    }
    if (!steps) continue;
    const std::int64_t first = file_array_of(inventory, a, 1);
    if (first < 1 || number < first) continue;
    const std::int64_t blocks = per_step > 0 ? (number - first) / per_step : 0;
    if (blocks >= INT32_MAX) continue;
    const auto s = static_cast<std::int32_t>(blocks + 1);
    if (file_array_of(inventory, a, s) == number) {
      step = s;
      return &a;
    }
  }
  return nullptr;
}

void locate_listed(raf::Inspection& file, const Inventory& inventory, const Listed& array, std::int32_t step,
                   raf::Entry& entry, InventoryFailure& failure) {
  failure = InventoryFailure{};
  entry = raf::Entry{};
  const std::int64_t n = file_array_of(inventory, array, step);
  if (n < 1 || n > file.control.mfpmax) {
    fail(failure, Fault::NotStored, step, array.name);
    return;
  }
  raf::Failure f;
  raf::inspect_entry(file, static_cast<std::int32_t>(n), entry, f);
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

bool open_listed(raf::Inspection& file, const Inventory& inventory, const Listed& array, std::int32_t step,
                 std::int64_t count, raf::Reading reading, raf::Cursor& cursor, InventoryFailure& failure) {
  raf::Entry entry;
  locate_listed(file, inventory, array, step, entry, failure);
  if (failure.fault != Fault::None) return false;
  raf::Failure f;
  if (raf::open_cursor(file, entry, count, reading, cursor, f)) return true;
  // A data type the reading does not take is a fault of the named array.
  if (f.problem == raf::Problem::NotIntegers) return fail(failure, Fault::NotIntegers, f.value, array.name);
  if (f.problem == raf::Problem::NotReals) return fail(failure, Fault::NotReals, f.value, array.name);
  // So is a file that is read locked, whichever array is asked for.
  if (f.problem == raf::Problem::ReadLocked) return file_failed(failure, f);
  return file_failed(failure, f, array.name);
}

void read_parameters(raf::Inspection& file, const Inventory& inventory, Parameters& parameters,
                     InventoryFailure& failure) {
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
    const std::int64_t last = std::min<std::int64_t>(mstru.count, kParameterEntries);
    for (std::int32_t k = 1; k <= last; ++k) {
      std::int32_t value = 0;
      if (!word(mstru, k, value, failure)) return;
      const std::string_view name = catalogue::parameter_name(k);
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
    if (!word(mstru, r + registry_name_word(k), nam1, failure) ||
        !word(mstru, r + registry_name_word(k) + 1, nam2, failure) || !word(mstru, k, value, failure)) {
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

void read_title(raf::Inspection& file, const Inventory& inventory, std::vector<std::string>& lines,
                InventoryFailure& failure) {
  failure = InventoryFailure{};
  lines.clear();
  raf::Cursor ictext;
  if (!open_named(file, inventory, kIctext, ictext, failure)) {
    if (failure.fault == Fault::UnknownName) failure = InventoryFailure{};
    return;
  }
  if (ictext.count < kTitleLastRow) {
    if (ictext.count > 0) fail(failure, Fault::BadTitle, 0, kIctext);
    return;
  }
  std::int32_t length = 0, before = 0, last = 0;
  if (!word(ictext, kTitleRowLengthWord, length, failure) || !word(ictext, kTitleRowBeforeFirst, before, failure) ||
      !word(ictext, kTitleLastRow, last, failure)) {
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
