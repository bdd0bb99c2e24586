#include "driver/meigpri.h"

#include <array>

#include "driver/eigpri.h"
#include "utilities/text.h"

namespace vinta {

std::int32_t meigpri(Words iw, std::int32_t& nwiwa) {
  std::array<char, kNameSlotLength> result_name{};
  std::array<char, kNameSlotLength> spare_name{};
  std::array<char, kNameSlotLength> report_name{};
  fill_blanks(result_name);
  fill_blanks(spare_name);
  fill_blanks(report_name);

  // A slot that starts with a non-blank character holds a name supplied by
  // the caller; the main routine asks for the others.
  std::int32_t supplied = 0;
  std::array<std::int32_t, 3> lengths{};
  const std::array<std::span<char>, 3> slots{result_name, spare_name, report_name};
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (slots[k][0] != ' ') {
      ++supplied;
      lengths[k] = USDLEN(as_view(slots[k]));
    }
  }
  const std::int32_t status =
      EIGPRI(iw, nwiwa, supplied, result_name, spare_name, report_name, lengths[0], lengths[1], lengths[2]);
  return status == 0 ? 0 : -1;
}

}  // namespace vinta
