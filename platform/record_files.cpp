// Record files: runs of fixed-length records moved by record number with
// one positioned system call where possible.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "platform/bound_runtime.h"
#include "platform/interruptions.h"
#include "platform/spread_read.h"
#include "platform/env.h"
#include "platform/unit_table.h"
#include "platform/units.h"

namespace vinta::platform {

namespace {

// A run of records to move: its unit and its extent.
struct Run {
  detail::Unit* unit = nullptr;
  std::int64_t size = 0;     // bytes per record
  std::int64_t total = 0;    // bytes of the caller's data
  std::int64_t records = 0;  // records the data covers
};

int start_run(int unit, std::int64_t record, std::size_t bytes, Run& run) {
  run.unit = detail::connected(unit);
  if (run.unit == nullptr || !run.unit->direct) return kNotConnected;
  if (record < 1) return EINVAL;
  run.size = run.unit->record_bytes;
  run.total = static_cast<std::int64_t>(bytes);
  run.records = (run.total + run.size - 1) / run.size;
  return 0;
}

// Zero bytes that complete the last record of a write.
constexpr std::array<char, std::size_t{1} << 16> kZeros{};

// The outcome of a read of `data` from the run, as read_records gives it.
int read_outcome(const SpreadRead& read, std::int64_t record_bytes, std::int64_t records, std::int64_t& done) {
  if (read.error != 0 || read.ended) {
    done = read.got / record_bytes;
    return read.error != 0 ? read.error : kReadPastEnd;
  }
  done = records;
  return 0;
}

}  // namespace

int read_records(int unit, std::int64_t record, std::span<std::byte> data, std::int64_t& done) {
  done = 0;
  Run run;
  if (int refused = start_run(unit, record, data.size(), run); refused != 0) return refused;
  const SpreadRead read = read_spread(run.unit->out.fd, data.data(), run.total, (record - 1) * run.size);
  return read_outcome(read, run.size, run.records, done);
}

int find_record_run(int unit, std::int64_t record, RecordRun& run) {
  Run found;
  if (int refused = start_run(unit, record, 0, found); refused != 0) return refused;
  run = RecordRun{&system_calls(), found.unit->out.fd, (record - 1) * found.size, found.size};
  return 0;
}

int read_record_run(const RecordRun& run, std::span<std::byte> data, std::int64_t& done) {
  done = 0;
  // The thread works in the run's Env alone while it reads, as the reader
  // threads of a spread read do.
  const std::array<BoundPart, 1> env{bound_entry(*run.env)};
  const RuntimeParts reader{env};
  const RuntimeParts* const before = bind_parts(&reader);
  const auto size = static_cast<std::int64_t>(data.size());
  const SpreadRead read = read_spread(run.fd, data.data(), size, run.offset);
  bind_parts(before);
  return read_outcome(read, run.record_bytes, (size + run.record_bytes - 1) / run.record_bytes, done);
}

int write_records(int unit, std::int64_t record, std::span<const std::byte> data, std::int64_t& done) {
  done = 0;
  Run run;
  if (int refused = start_run(unit, record, data.size(), run); refused != 0) return refused;
  if (const int refused = detail::open_for_writing(*run.unit); refused != 0) return refused;
  const std::int64_t size = run.size, wanted = run.total;
  // The last record is completed with zero bytes, so that the file always
  // holds whole records.
  const std::int64_t all = run.records * size;

  std::int64_t put_bytes = 0;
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
      parts[count].iov_base = const_cast<char*>(kZeros.data());
      parts[count].iov_len = static_cast<std::size_t>(std::min<std::int64_t>(pad_left, kZeros.size()));
      ++count;
    }
    const off_t at = (record - 1) * size + put_bytes;
    const ssize_t n = again_if_interrupted([&] { return system_calls().pwritev(run.unit->out.fd, parts, count, at); });
    if (n < 0) {
      done = put_bytes / size;
      return errno;
    }
    if (n == 0) {
      // The system took nothing; trying again would loop for ever.
      done = put_bytes / size;
      return kNoProgress;
    }
    put_bytes += n;
  }
  done = run.records;
  return 0;
}

}  // namespace vinta::platform
