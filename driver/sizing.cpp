#include "driver/sizing.h"

#include <cmath>

#include "catalogue/model.h"
#include "catalogue/recall.h"
#include "dms/dms.h"
#include "utilities/fields.h"
#include "utilities/text.h"

namespace vinta {

namespace {

constexpr std::int32_t kStep = 1;
constexpr std::int64_t kWordsPerTenth = 100'000;
constexpr double kWordsPerMillion = 1'000'000.0;

}  // namespace

std::int64_t words_for_arrays(std::int64_t next_free, std::span<const catalogue::RecalledArray> arrays) {
  for (const catalogue::RecalledArray& a : arrays) {
    next_free = dms::place(next_free, a.elements, a.words_per_element).next_free;
  }
  return next_free - 1;
}

std::int64_t words_for_run(Words iw, std::span<const std::string_view> recalls) {
  const std::int32_t next_free = DMSINF(iw, 4);
  if (DMSINF(iw, 1) < catalogue::kFirstNamed || next_free <= 0) return 0;
  const auto arrays = catalogue::arrays_to_recall(iw, recalls, kStep);
  return arrays ? words_for_arrays(next_free, *arrays) : 0;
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
