#include "platform/faults.h"

#include <vector>

#include "platform/fault_table.h"

namespace vinta::platform {

namespace {

struct Fault {
  FaultKind kind;
  int unit;
  std::int64_t record;
  int error_number;
};

std::vector<Fault>& armed() {
  static std::vector<Fault> faults;
  return faults;
}

}  // namespace

void inject_fault(FaultKind kind, int unit, std::int64_t record, int error_number) {
  armed().push_back(Fault{kind, unit, record, error_number});
}

void clear_faults() { armed().clear(); }

namespace detail {

int find_fault(FaultKind kind, int unit, std::int64_t first, std::int64_t count, std::int64_t& record) {
  for (const Fault& f : armed()) {
    if (f.kind != kind || f.unit != unit) continue;
    if (kind == FaultKind::Open || kind == FaultKind::OpenWritable || kind == FaultKind::Close) {
      return f.error_number;
    }
    if (f.record == 0) {
      record = first;
      return f.error_number;
    }
    if (f.record >= first && f.record < first + count) {
      record = f.record;
      return f.error_number;
    }
  }
  return 0;
}

}  // namespace detail
}  // namespace vinta::platform
