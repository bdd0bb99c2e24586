#include "rafdump/rows.h"

#include <algorithm>

#include "platform/units.h"
#include "rafdump/output.h"
#include "rafdump/rafdump.h"

namespace vinta::rafdump {

std::int64_t rows_per_job(std::size_t row_room, std::int64_t most) {
  return std::clamp(static_cast<std::int64_t>(kJobBytes / std::max<std::size_t>(row_room, 1)), std::int64_t{1},
                    std::max<std::int64_t>(most, 1));
}

int row_workers(std::int64_t jobs) {
  if (jobs < 2) return 0;
  return static_cast<int>(std::min<std::int64_t>(platform::workers_up_to(kMostRowWorkers), jobs));
}

bool reserve_elements(raf::Cursor& cursor, std::int64_t elements) {
  try {
    cursor.chunk.reserve(static_cast<std::size_t>(elements * raf::element_bytes(cursor.entry.type)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace detail {

int write_to_console(const pipeline::Block& block) {
  // Each slot goes to the system at once, so that a failed write stops the
  // run where it happened.
  return platform::write_console_run(pipeline::made_bytes(block));
}

int table_code(std::string_view name, int status, std::span<const LaneFailure> failures) {
  if (status == 0) return kDone;
  if (status == kReadFailed) {
    // Each lane stops at its first failure; the run ended at the earliest.
    const LaneFailure* first = nullptr;
    for (const LaneFailure& f : failures) {
      if (f.job >= 0 && (first == nullptr || f.job < first->job)) first = &f;
    }
    if (first != nullptr) report_file(name, raf::inquiry_text(first->failure));
  }
  return kUnreadable;
}

}  // namespace detail

}  // namespace vinta::rafdump
