#include "catalogue/catalogue.h"

#include "dms/dms.h"
#include "utilities/text.h"

namespace vinta {

std::int32_t ARWPEL(Words iw, std::string_view name) {
  const std::string_view used = utilities::used_part(name);
  if (DMSINQ(iw, used, dms::kFirstWord) <= 0) return -1;
  return DMSINQ(iw, used, dms::kElementWords);
}

}  // namespace vinta
