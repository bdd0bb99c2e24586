#include "driver/report.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cpu.h"
#include "platform/threads.h"
#include "platform/units.h"
#include "utilities/fields.h"
#include "utilities/node_lines.h"
#include "utilities/text.h"

namespace vinta {

namespace {

constexpr std::string_view kOneBlank = " ";
constexpr std::string_view kEmpty = "";

constexpr std::string_view kModeCountLabel = " Number of Mode Shapes :";
constexpr int kModeCountWidth = 3;

// " Mode no." I3 " : " F10.4 " [s]": 29 characters.
constexpr std::string_view kPeriodLabel = " Mode no.";
constexpr std::string_view kPeriodSeparator = " : ";
constexpr std::string_view kPeriodUnit = " [s]";
constexpr int kModeNumberWidth = 3;
constexpr int kPeriodWidth = 10;
constexpr int kPeriodDecimals = 4;
constexpr std::size_t kPeriodLineLength = 29;

constexpr std::string_view kShapesTitle = " ----- Print of Mode Shapes    --------";
constexpr std::string_view kShapesWhere = " ----- is found on output file.--------";

// Column names above the node lines, aligned with the fields below them.
constexpr std::string_view kShapeHeader =
    "  NodeID      dX           dY          dZ        rX           rY         rZ     ";

// A node line: the node number in 8 columns, then six 12-column exponent
// fields.
constexpr int kComponents = utilities::kNodeValues;
static_assert(utilities::kNodeLineLength == kShapeHeader.size());

char* put_text_at(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

// Writes the period line of mode m on the unit.
void write_period_line(std::int32_t unit, std::int32_t mode, double period) {
  char line[kPeriodLineLength];
  char* p = put_text_at(line, kPeriodLabel);
  p = fields::put_int(p, mode, kModeNumberWidth);
  p = put_text_at(p, kPeriodSeparator);
  p = fields::put_fixed(p, period, kPeriodWidth, kPeriodDecimals);
  p = put_text_at(p, kPeriodUnit);
  platform::write_record(unit, std::string_view(line, static_cast<std::size_t>(p - line)));
}

void write_mode_count(std::int32_t unit, std::int32_t neig) {
  char line[kModeCountLabel.size() + kModeCountWidth];
  char* p = put_text_at(line, kModeCountLabel);
  p = fields::put_int(p, neig, kModeCountWidth);
  platform::write_record(unit, kEmpty);
  platform::write_record(unit, std::string_view(line, static_cast<std::size_t>(p - line)));
  platform::write_record(unit, kEmpty);
}

// Whether the view holds `count` values of `words_each` words; the division
// keeps the test free of overflow for any count.
bool holds(Words view, std::int64_t count, std::int64_t words_each) {
  return count <= 0 || count <= view.size / words_each;
}

// Node lines are made and written in blocks of this many lines (a run of
// 656 KiB), each one run of records: large enough that handing a block to a
// worker and back costs little beside making it, small enough that a few of
// them stay in the caches.
constexpr std::int64_t kBlockLines = 8192;
// Workers used at most when neither a test nor VINTA_WORKERS says: the
// report is written by one thread, which three workers keep busy.
constexpr int kMostDefaultWorkers = 3;
// Blocks in the ring per worker: one being made, one made and waiting.
constexpr int kSlotsPerWorker = 2;
constexpr std::size_t kNumberBytes = utilities::kNodeNumberBytes;

int node_line_workers() {
  if (const int requested = platform::requested_workers(); requested >= 0) return requested;
  // One processor is the writer's; a single worker would only take turns
  // with it.
  const int spare = platform::usable_processors() - 1;
  return spare >= 2 ? std::min(spare, kMostDefaultWorkers) : 0;
}

// The node-line blocks of the report, numbered in the order they are
// written: block b of mode m is job (m - 1) * blocks_per_mode + b. Workers
// take the next job while its slot of the ring is free, that is, once the
// job that used the slot before has been written; the writer takes the jobs
// in order, each once its slot holds it.
struct NodeLineJobs {
  // Set before any worker starts, then only read.
  platform::CpuFeatures features;  // the workers have no runtime to ask
  std::int32_t nnp = 0;
  std::int64_t blocks_per_mode = 0;
  std::int64_t total = 0;
  std::span<const std::byte> numbers;  // MNPEX, NNP words
  std::span<const std::byte> values;   // EIGMOD, NEIG * NNP * 6 reals
  std::size_t slot_bytes = 0;
  int slots = 0;
  std::vector<char> ring;

  // Guarded by mutex.
  std::mutex mutex;
  std::condition_variable slot_free;   // workers wait here
  std::condition_variable block_made;  // the writer waits here
  std::int64_t next = 0;               // the job the next worker takes
  std::int64_t written = 0;            // jobs written so far
  bool stop = false;
  std::vector<std::int64_t> held;      // per slot: the job made in it, or -1
  std::vector<std::size_t> held_bytes;
};

char* slot_of(NodeLineJobs& jobs, std::int64_t job) {
  return jobs.ring.data() + static_cast<std::size_t>(job % jobs.slots) * jobs.slot_bytes;
}

// Makes the node lines of the job in its slot; returns them.
std::string_view format_block(NodeLineJobs& jobs, std::int64_t job) {
  const std::int64_t mode = job / jobs.blocks_per_mode;
  const std::int64_t first = job % jobs.blocks_per_mode * kBlockLines;
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kBlockLines, jobs.nnp - first));
  const std::size_t value_start = static_cast<std::size_t>(mode * jobs.nnp + first) * utilities::kNodeValueBytes;
  char* const out = slot_of(jobs, job);
  const char* const end =
      utilities::put_node_lines(out, count, jobs.numbers.subspan(static_cast<std::size_t>(first) * kNumberBytes),
                             jobs.values.subspan(value_start), platform::kRecordEnd, jobs.features);
  return std::string_view(out, static_cast<std::size_t>(end - out));
}

void work(void* argument) {
  NodeLineJobs& jobs = *static_cast<NodeLineJobs*>(argument);
  std::unique_lock lock(jobs.mutex);
  for (;;) {
    jobs.slot_free.wait(lock, [&] { return jobs.stop || jobs.next >= jobs.total || jobs.next < jobs.written + jobs.slots; });
    if (jobs.stop || jobs.next >= jobs.total) return;
    const std::int64_t job = jobs.next++;
    lock.unlock();
    const std::size_t bytes = format_block(jobs, job).size();
    lock.lock();
    const auto slot = static_cast<std::size_t>(job % jobs.slots);
    jobs.held[slot] = job;
    jobs.held_bytes[slot] = bytes;
    jobs.block_made.notify_one();
  }
}

// Waits until the job's lines are made and returns them.
std::string_view take_block(NodeLineJobs& jobs, std::int64_t job) {
  const auto slot = static_cast<std::size_t>(job % jobs.slots);
  std::unique_lock lock(jobs.mutex);
  jobs.block_made.wait(lock, [&] { return jobs.held[slot] == job; });
  return std::string_view(slot_of(jobs, job), jobs.held_bytes[slot]);
}

// The job is written: its slot may take the job `slots` further on.
void give_back_slot(NodeLineJobs& jobs, std::int64_t job) {
  {
    std::lock_guard lock(jobs.mutex);
    jobs.written = job + 1;
  }
  jobs.slot_free.notify_one();
}

struct Workers {
  std::array<platform::Thread, 64> threads{};
  int started = 0;
};

// Starts up to `count` workers; as many as the system lets start work.
void start_workers(NodeLineJobs& jobs, Workers& workers, int count) {
  count = std::min<int>(count, static_cast<int>(workers.threads.size()));
  if (count <= 0) return;
  jobs.slots = kSlotsPerWorker * count;
  jobs.ring.resize(jobs.slot_bytes * static_cast<std::size_t>(jobs.slots));
  jobs.held.assign(static_cast<std::size_t>(jobs.slots), -1);
  jobs.held_bytes.assign(static_cast<std::size_t>(jobs.slots), 0);
  for (int i = 0; i < count; ++i) {
    if (platform::start_thread(workers.threads[static_cast<std::size_t>(i)], work, &jobs) != 0) break;
    ++workers.started;
  }
}

void stop_workers(NodeLineJobs& jobs, Workers& workers) {
  if (workers.started == 0) return;
  {
    std::lock_guard lock(jobs.mutex);
    jobs.stop = true;
  }
  jobs.slot_free.notify_all();
  for (int i = 0; i < workers.started; ++i) platform::join_thread(workers.threads[static_cast<std::size_t>(i)]);
  workers.started = 0;
}

}  // namespace

void echo_title(std::span<const char> title, std::int32_t nlines, std::int32_t console,
                std::int32_t report) {
  platform::write_record(console, kOneBlank);
  platform::write_record(console, kOneBlank);
  const std::size_t available = title.size() / kTitleLineLength;
  const std::size_t count = nlines > 0 ? static_cast<std::size_t>(nlines) : 0;
  for (std::size_t i = 0; i < count && i < available; ++i) {
    const std::string_view line = as_view(title.subspan(i * kTitleLineLength, kTitleLineLength));
    const std::string_view used = used_part(line);
    if (used.empty()) continue;
    platform::write_record(console, used);
    platform::write_record(report, used);
  }
  platform::write_record(console, kOneBlank);
  platform::write_record(console, kOneBlank);
}

void write_mode_summary(std::int32_t neig, Words eigper, std::int32_t console, std::int32_t report,
                        std::int32_t& status) {
  if (!holds(eigper, neig, 2)) {
    status = -1;
    return;
  }
  write_mode_count(report, neig);
  write_mode_count(console, neig);
  for (std::int32_t m = 1; m <= neig; ++m) {
    const double period = eigper.get_real(m);
    write_period_line(console, m, period);
    write_period_line(report, m, period);
  }
  platform::write_record(console, kEmpty);
  platform::write_record(console, kEmpty);
  platform::write_record(console, kShapesTitle);
  platform::write_record(console, kShapesWhere);
  platform::write_record(console, kEmpty);
  platform::write_record(console, kEmpty);
  platform::write_record(report, kEmpty);
  platform::write_record(report, kEmpty);
  platform::write_record(report, kShapesTitle);
  platform::write_record(report, kEmpty);
  platform::write_record(report, kEmpty);
}

void set_node_line_workers(std::int32_t count) { platform::request_workers(count); }

void write_mode_shapes(std::int32_t neig, std::int32_t nnp, Words eigper, Words mnpex, Words eigmod,
                       std::int32_t report, std::int32_t& status) {
  // One node of one mode is six reals of two words.
  const std::int64_t node_modes = std::int64_t{neig} * nnp;
  if (neig > 0 && (!holds(eigper, neig, 2) || !holds(mnpex, nnp, 1) ||
                   !holds(eigmod, node_modes, 2 * kComponents))) {
    status = -1;
    return;
  }
  if (neig <= 0) return;
  NodeLineJobs jobs;
  jobs.features = platform::cpu_features();
  jobs.nnp = nnp;
  jobs.blocks_per_mode = (std::int64_t{nnp} + kBlockLines - 1) / kBlockLines;
  jobs.total = jobs.blocks_per_mode * neig;
  jobs.numbers = std::span<const std::byte>(mnpex.bytes(1), static_cast<std::size_t>(nnp) * kNumberBytes);
  jobs.values = std::span<const std::byte>(
      eigmod.bytes(1), static_cast<std::size_t>(node_modes) * utilities::kNodeValueBytes);
  const std::int64_t block_lines = std::min<std::int64_t>(nnp, kBlockLines);
  jobs.slot_bytes = utilities::node_lines_bytes(static_cast<std::size_t>(block_lines), platform::kRecordEnd.size());

  // The report's remaining size is known now: taking its disk space at once
  // spares the file system that work during the writes.
  const std::int64_t mode_head = 4 * platform::kRecordEnd.size() + kPeriodLineLength + kShapeHeader.size();
  platform::reserve_text_bytes(
      report, neig * (mode_head + static_cast<std::int64_t>(utilities::node_lines_bytes(
                                      static_cast<std::size_t>(nnp), platform::kRecordEnd.size()))));

  Workers workers;
  // Workers pay off only when there is a block to format while one is
  // written.
  if (jobs.total >= 2) start_workers(jobs, workers, node_line_workers());
  if (workers.started == 0) {
    jobs.slots = 1;
    jobs.ring.resize(jobs.slot_bytes);
  }

  std::int64_t job = 0;
  bool failed = false;
  for (std::int32_t m = 1; m <= neig && !failed; ++m) {
    platform::write_record(report, kEmpty);
    platform::write_record(report, kEmpty);
    write_period_line(report, m, eigper.get_real(m));
    platform::write_record(report, kEmpty);
    platform::write_record(report, kShapeHeader);
    for (std::int64_t b = 0; b < jobs.blocks_per_mode && !failed; ++b, ++job) {
      const std::string_view block = workers.started > 0 ? take_block(jobs, job) : format_block(jobs, job);
      platform::write_run(report, block);
      // After a failed write the rest would be dropped: stop making it. The
      // failure is reported when the report is closed.
      failed = platform::unit_error(report) != 0;
      if (workers.started > 0) give_back_slot(jobs, job);
    }
  }
  stop_workers(jobs, workers);
}

}  // namespace vinta
