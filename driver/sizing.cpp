#include "driver/sizing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "catalogue/model.h"
#include "catalogue/recall.h"
#include "dms/dms.h"
#include "driver/startup.h"
#include "utilities/fields.h"

namespace vinta {

namespace {

using namespace catalogue;

constexpr std::size_t kNameField = 8;
constexpr std::int64_t kWordsPerTenth = 100'000;
constexpr double kWordsPerMillion = 1'000'000.0;

}  // namespace

std::int64_t words_for_run(Words iw, std::span<const std::string_view> recalls) {
  const std::int32_t highest = DMSINF(iw, 1);
  const std::int32_t next_free = DMSINF(iw, 4);
  if (highest < kFirstNamed || next_free <= 0) return 0;
  std::int64_t free_word = next_free;
  std::vector<bool> placed(static_cast<std::size_t>(highest) + 1, false);
  bool any_keys = false;

  for (const std::string_view recall : recalls) {
    const std::array<std::int32_t, 3> codes = recall_categories(recall);
    for (std::int32_t k = kFirstNamed; k <= highest; ++k) {
      if (placed[static_cast<std::size_t>(k)]) continue;
      std::array<char, kNameField> name{};
      std::int32_t count = 0;
      DMSGNM(iw, k, 0, name, count);
      if (count == 0) continue;
      const std::string_view name_field(name.data(), name.size());
      const std::string_view used = name_field.substr(0, static_cast<std::size_t>(count));

      ArrayKeys keys;
      std::int32_t status = 0;
      ARKEYS(iw, name_field, 1, keys, 0, status);
      if (status != 0) continue;
      any_keys = true;
      if (keys.category == kCatalogueArrays || keys.category == 0 ||
          std::find(codes.begin(), codes.end(), keys.category) == codes.end() || keys.file_number == 0) {
        continue;
      }
      placed[static_cast<std::size_t>(k)] = true;
      if (DMSINQ(iw, used, 3) > 0) continue;  // booked by an earlier recall
      // Booked as the recall books it: by its type key.
      const TypeKey* type = find_type(keys.type_key);
      const std::int32_t w = type != nullptr ? type->words_per_element : 0;
      if (w == 0 || keys.count < 0) continue;
      // The first word at or after the next free one that suits the element
      // size; an array without elements takes one word.
      const std::int64_t start = (free_word - 1 + w - 1) / w * w + 1;
      free_word = start + std::max<std::int64_t>(std::int64_t{w} * keys.count, 1);
    }
  }
  return any_keys ? free_word - 1 : 0;
}

std::string memory_argument_for(std::int64_t words) {
  std::int64_t tenths = (words + kWordsPerTenth - 1) / kWordsPerTenth;
  for (;;) {
    std::string text;
    fields::append_int(text, tenths / 10, 0);
    text += '.';
    fields::append_int(text, tenths % 10, 0);
    // Read back as the start-up reads it: a decimal such as 12.1 may come
    // out a word short when it is multiplied by a million.
    if (std::trunc(leading_number(text) * kWordsPerMillion) >= static_cast<double>(words)) return text;
    ++tenths;
  }
}

}  // namespace vinta
