// The faults armed by tests, as the unit layer consults them.
#pragma once

#include <cstdint>

#include "platform/faults.h"

namespace vinta::platform::detail {

// The error number of the first armed fault of that kind on the unit whose
// record lies in [first, first + count), and that record in `record`;
// 0 when none applies. For Open and Close the records are ignored.
int find_fault(FaultKind kind, int unit, std::int64_t first, std::int64_t count, std::int64_t& record);

}  // namespace vinta::platform::detail
