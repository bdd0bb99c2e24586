// Record files: runs of fixed-length records moved by record number with
// one positioned system call where possible.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/fault_table.h"
#include "platform/spread_read.h"
#include "platform/system_calls.h"
#include "platform/unit_table.h"
#include "platform/units.h"

namespace vinta::platform {

namespace {

// A run of records to move: its unit, its extent and the bytes that may be
// moved before an armed fault stops it.
struct Run {
  detail::Unit* unit = nullptr;
  std::int64_t size = 0;     // bytes per record
  std::int64_t total = 0;    // bytes of the caller's data
  std::int64_t records = 0;  // records the data covers
  std::int64_t failing = 0;  // record of the armed fault
  int fault = 0;
  std::int64_t wanted = 0;   // bytes to move
};

int start_run(FaultKind kind, int unit, std::int64_t record, std::size_t bytes, Run& run) {
  run.unit = detail::connected(unit);
  if (run.unit == nullptr || !run.unit->direct) return kNotConnected;
  if (record < 1) return EINVAL;
  run.size = run.unit->record_bytes;
  run.total = static_cast<std::int64_t>(bytes);
  run.records = (run.total + run.size - 1) / run.size;
  run.fault = detail::find_fault(kind, unit, record, run.records, run.failing);
  run.wanted = run.fault != 0 ? std::min(run.total, (run.failing - record) * run.size) : run.total;
  return 0;
}

}  // namespace

int read_records(int unit, std::int64_t record, std::span<std::byte> data, std::int64_t& done) {
  done = 0;
  Run run;
  if (int refused = start_run(FaultKind::Read, unit, record, data.size(), run); refused != 0) return refused;
  const detail::Unit* const u = run.unit;
  const std::int64_t size = run.size, records = run.records, wanted = run.wanted, failing = run.failing;
  const int fault = run.fault;

  const SpreadRead read = read_spread(u->out.fd, data.data(), wanted, (record - 1) * size);
  if (read.error != 0 || read.ended) {
    done = read.got / size;
    return read.error != 0 ? read.error : kReadPastEnd;
  }
  if (fault != 0) {
    done = failing - record;
    return fault;
  }
  done = records;
  return 0;
}

int write_records(int unit, std::int64_t record, std::span<const std::byte> data, std::int64_t& done) {
  done = 0;
  Run run;
  if (int refused = start_run(FaultKind::Write, unit, record, data.size(), run); refused != 0) return refused;
  const detail::Unit* const u = run.unit;
  const std::int64_t size = run.size, total = run.total, records = run.records, wanted = run.wanted,
                     failing = run.failing;
  const int fault = run.fault;
  // The last record is completed with zero bytes, so that the file always
  // holds whole records.
  std::int64_t pad = fault != 0 ? 0 : (records * size - total);
  static const std::vector<char> zeros(1 << 16, 0);

  std::int64_t put_bytes = 0;
  const std::int64_t all = wanted + pad;
  int interruptions = 0;
  while (put_bytes < all) {
    iovec parts[2];
    int count = 0;
    if (put_bytes < wanted) {
      parts[count].iov_base = const_cast<std::byte*>(data.data() + put_bytes);
      parts[count].iov_len = static_cast<std::size_t>(std::min<std::int64_t>(wanted - put_bytes, INT_MAX / 2));
      ++count;
    }
    std::int64_t pad_left = all - std::max(put_bytes, wanted);
    if (pad_left > 0) {
      parts[count].iov_base = const_cast<char*>(zeros.data());
      parts[count].iov_len = static_cast<std::size_t>(std::min<std::int64_t>(pad_left, zeros.size()));
      ++count;
    }
    ssize_t n = system_calls().pwritev(u->out.fd, parts, count, (record - 1) * size + put_bytes);
    if (n < 0) {
      if (errno == EINTR && ++interruptions < detail::kMaxInterruptions) continue;
      done = put_bytes / size;
      return errno;
    }
    if (n == 0) {
      // The system took nothing; trying again would loop for ever.
      done = put_bytes / size;
      return kNoProgress;
    }
    interruptions = 0;
    put_bytes += n;
  }
  if (fault != 0) {
    done = failing - record;
    return fault;
  }
  done = records;
  return 0;
}

}  // namespace vinta::platform
