#include "driver/meigpri.h"

#include <array>

#include "driver/eigpri.h"
#include "utilities/text.h"

namespace vinta {

std::int32_t meigpri(Words iw, std::int32_t& nwiwa, std::span<const std::string_view> names,
                     std::int32_t console) {
  std::array<char, kNameSlotLength> result_name{};
  std::array<char, kNameSlotLength> spare_name{};
  std::array<char, kNameSlotLength> report_name{};
  utilities::fill_blanks(result_name);
  utilities::fill_blanks(spare_name);
  utilities::fill_blanks(report_name);

  // The supplied names go into the result and report slots; the spare slot
  // stays blank. A name's length is its used length, also when it is longer
  // than its slot: the main routine refuses such a name rather than cut it.
  std::int32_t supplied = 0;
  std::array<std::int32_t, 3> lengths{};
  const std::array<std::span<char>, 3> slots{result_name, spare_name, report_name};
  constexpr std::array<std::size_t, 2> kSuppliedSlots{0, 2};
  for (std::size_t k = 0; k < kSuppliedSlots.size() && k < names.size(); ++k) {
    const std::string_view name = utilities::used_part(names[k]);
    if (name.empty()) continue;
    utilities::put_text(slots[kSuppliedSlots[k]], name);
    lengths[kSuppliedSlots[k]] = static_cast<std::int32_t>(name.size());
    ++supplied;
  }
  const std::int32_t status =
      EIGPRI(iw, nwiwa, supplied, result_name, spare_name, report_name, lengths[0], lengths[1], lengths[2], console);
  return status == 0 || status == kAnswersEnded ? status : -1;
}

}  // namespace vinta
