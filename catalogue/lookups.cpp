#include "catalogue/lookups.h"

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/model.h"
#include "dms/dms.h"
#include "utilities/text.h"
#include "platform/units.h"

namespace vinta {

using namespace catalogue;

namespace {

// Detail texts of the two named failures.
constexpr std::string_view kNotAllocated = "*** Array not allocated : ";
constexpr std::string_view kReleased = "*** Array is released   : ";

// The shared look-up; false after the failure has been written on `unit`.
bool look_up(Words iw, std::string_view name, std::int32_t& pointer, std::string_view routine,
             std::int32_t unit) {
  const std::string_view used = used_part(name);
  const std::int32_t dimension = DMSINQ(iw, used, dms::kDimension);
  const std::int32_t words = DMSINQ(iw, used, dms::kElementWords);
  const std::int32_t first = DMSINQ(iw, used, dms::kFirstWord);
  std::string_view detail;
  // DMSPTR would give an array without storage fresh storage instead of
  // reporting its absence, so both states are caught before it.
  if (dimension == 0 && words == kNeverBooked) {
    detail = kNotAllocated;
  } else if (first == 0) {
    detail = kReleased;
  } else {
    const std::int32_t found = DMSPTR(iw, used, 0);
    if (DMSSTA(iw) >= 0) {
      pointer = found;
      return true;
    }
  }
  write_error_header(unit, routine);
  if (!detail.empty()) {
    platform::write_record(unit, "");
    platform::write_record(unit, "  " + std::string(detail) + std::string(used));
    platform::write_record(unit, "");
    platform::write_record(unit, "");
  }
  return false;
}

}  // namespace

void ARPOIN(Words iw, std::string_view name, std::int32_t& pointer, std::int32_t iout, std::int32_t& ierr) {
  if (!look_up(iw, name, pointer, "ARPOIN", iout)) ierr -= 1;
}

std::int32_t ARGTIP(Words iw, std::string_view name, std::int32_t iout, std::int32_t& ierr) {
  std::int32_t pointer = 0;
  if (!look_up(iw, name, pointer, "ARGTIP", iout > 5 ? iout : 0)) {
    ierr -= 1;
    return 0;
  }
  return pointer;
}

std::int64_t ARLENG(Words iw, std::string_view name) {
  const std::string_view used = used_part(name);
  if (DMSINQ(iw, used, dms::kFirstWord) <= 0) return -1;
  return DMSINQ(iw, used, dms::kDimension);
}

}  // namespace vinta
