#include "catalogue/model.h"

#include <algorithm>
#include <string>

#include "dms/dms.h"
#include "utilities/text.h"
#include "platform/units.h"

namespace vinta {

namespace catalogue {

namespace {

// RS+S and PO+S are other spellings of S+RS and S+PO; a code turns back into
// the first key that carries it.
constexpr std::array<CategoryKey, 13> kCategories = {{
    {"SKIP", kSkip, false, false, false, true},
    {"SCRA", kSkip, false, false, false, false},
    {"STRU", kStructure, true, false, false, true},
    {"REST", kRestart, false, false, true, true},
    {"POST", kPost, false, true, false, true},
    {"S+RS", kStructureRestart, true, false, true, true},
    {"RS+S", kStructureRestart, true, false, true, true},
    {"S+PO", kStructurePost, true, true, false, true},
    {"PO+S", kStructurePost, true, true, false, true},
    {"CTRL", kControl, true, false, false, true},
    {"GLOB", kGlobal, true, false, false, true},
    {"EXCL", kExclusive, true, false, false, true},
    {"-AR-", kCatalogueArrays, true, false, false, true},
}};

// RE arrays are single precision on file and widened to doubles in memory.
constexpr std::array<TypeKey, 4> kTypes = {{
    {"IN", 1, 0, 1},
    {"SP", 2, 0, 1},
    {"RE", 3, 1, 2},
    {"DP", 3, 0, 2},
}};

constexpr std::string_view kUnknownCategory = "????";
constexpr std::string_view kUnknownType = "??";

// The first entry of the code: its key is the one the code turns back into.
const CategoryKey* category_of(std::int32_t code) {
  for (const CategoryKey& entry : kCategories) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

const CategoryKey* find_category(std::string_view key) {
  const std::string field = utilities::blank_padded(key, 4);
  for (const CategoryKey& entry : kCategories) {
    if (entry.key == field) return &entry;
  }
  return nullptr;
}

std::string_view category_key(std::int32_t code) {
  const CategoryKey* c = category_of(code);
  return c != nullptr ? c->key : kUnknownCategory;
}

bool in_static_block(std::int32_t code) {
  const CategoryKey* c = category_of(code);
  return c != nullptr && c->counted_static;
}

bool in_step_blocks(std::int32_t code) {
  const CategoryKey* c = category_of(code);
  return c != nullptr && (c->counted_post || c->counted_restart);
}

const TypeKey* find_type(std::string_view key) {
  const std::string field = utilities::blank_padded(key, 2);
  for (const TypeKey& entry : kTypes) {
    if (entry.key == field) return &entry;
  }
  return nullptr;
}

std::string_view type_key(std::int32_t code, std::int32_t real_flag) {
  switch (code) {
    case 1:
      return "IN";
    case 2:
      return "SP";
    case 3:
      return real_flag != 0 ? "RE" : "DP";
    default:
      return kUnknownType;
  }
}

std::int64_t file_array_number(std::int32_t category, std::int32_t q1, std::int32_t q2, std::int32_t q3,
                               std::int32_t ns, std::int32_t np, std::int32_t nr, std::int32_t base,
                               std::int32_t step) {
  const std::int64_t s = ns;
  const std::int64_t p = np;
  const std::int64_t r = nr;
  if (s + p + r <= 0) return 0;
  const std::int64_t b = base;
  // Step blocks follow the static block: NP post arrays, then NR restart arrays.
  const std::int64_t block = (std::int64_t{step} - 1) * (p + r);
  switch (category) {
    case kStructure:
    case kControl:
    case kGlobal:
    case kExclusive:
    case kCatalogueArrays:
      return b + q1;
    case kPost:
    case kStructurePost:
      return step >= 1 ? b + s + block + q2 : (category == kStructurePost ? b + q1 : 0);
    case kRestart:
    case kStructureRestart:
      return step >= 1 ? b + s + p + block + q3 : (category == kStructureRestart ? b + q1 : 0);
    default:
      return 0;
  }
}

Words catalogue_record(Words keyraf, std::int32_t number, std::int32_t record_length) {
  if (number < 1 || record_length < kRecordLength) return Words{};
  const std::int64_t first = std::int64_t{record_length} * (number - 1) + 1;
  if (first - 1 + record_length > keyraf.size) return Words{};
  return keyraf.slice(first, record_length);
}

Words array_words(Words iw, std::string_view name, std::int32_t pointer) {
  const std::int64_t dimension = DMSINQ(iw, name, dms::kDimension);
  if (pointer <= 0 || dimension < 0 || pointer - 1 + dimension > iw.size) return Words{};
  return iw.slice(pointer, dimension);
}

}  // namespace catalogue

}  // namespace vinta
