#include "driver/report.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "platform/units.h"
#include "raflib/format.h"
#include "raflib/raflib.h"
#include "utilities/fields.h"
#include "utilities/report_node_lines.h"
#include "utilities/pipeline.h"
#include "utilities/text.h"

namespace vinta::driver {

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

char* put_record_at(char* out, std::string_view text) {
  out = put_text_at(out, text);
  return put_text_at(out, platform::kRecordEnd);
}

// The period line of the mode, without its record end.
char* put_period_line(char* out, std::int32_t mode, double period) {
  out = put_text_at(out, kPeriodLabel);
  out = fields::put_int(out, mode, kModeNumberWidth);
  out = put_text_at(out, kPeriodSeparator);
  out = fields::put_fixed(out, period, kPeriodWidth, kPeriodDecimals);
  return put_text_at(out, kPeriodUnit);
}

// Writes the period line of the mode on the unit.
void write_period_line(std::int32_t unit, std::int32_t mode, double period) {
  char line[kPeriodLineLength];
  const char* const end = put_period_line(line, mode, period);
  platform::write_record(unit, std::string_view(line, static_cast<std::size_t>(end - line)));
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
// Blocks the workers may run ahead of the writer: six (about 4 MiB, some
// 2.5 ms of writing) also when fewer workers run. A deeper ring costs more
// than it spares: each slot is fresh memory the run faults in, clears and
// gives back, and the workers, faster than the writer, wait for a slot
// however deep the ring is.
constexpr int kLeastRingSlots = 6;
constexpr std::size_t kNumberBytes = utilities::kNodeNumberBytes;
constexpr std::size_t kRealBytes = utilities::kNodeValueBytes / kComponents;
constexpr std::size_t kLineBytes = utilities::node_lines_bytes(1, platform::kRecordEnd.size());
// What comes before a mode's node lines: two blank records, the period
// line, a blank record and the column names.
constexpr std::size_t kModeHeadBytes =
    5 * platform::kRecordEnd.size() + kPeriodLineLength + kShapeHeader.size();
// Every room a block is made in holds a mode's head and a node line.
static_assert(pipeline::kFallbackRoomBytes >= kModeHeadBytes + kLineBytes);

// How a run of the mode shapes fails when it reads their reals: a read of
// the load step, the room for the reals, or a maker's read (a failed write
// returns an error number, which is positive).
constexpr int kReadFailed = -2;
constexpr int kNoValueRoom = -3;
constexpr int kMakerReadFailed = -4;

// The mode shapes as jobs of the ordered pipeline: job j is block
// j % blocks_per_mode (from 0) of mode j / blocks_per_mode + 1. A mode's
// first block begins with the mode's head, so a mode without nodes is one
// job too. The views are only read, by any thread.
struct ModeShapeBlocks {
  platform::CpuFeatures features;  // the workers have no runtime to ask
  std::int32_t nnp = 0;
  std::int64_t blocks_per_mode = 1;
  Words eigper;
  std::span<const std::byte> numbers;  // MNPEX, NNP words
  std::span<const std::byte> values;   // EIGMOD, NEIG * NNP * 6 reals
  // When the reals come from the file, each job's from the record of the
  // file that holds its first real, of `per_record` reals, in a room of
  // value_stride bytes: read and converted by the load step into slot
  // j % value_slots of value_ring; or, when they are used as stored
  // (`parts`), read by the job's maker into its lane's room of value_ring
  // from the part the load step found for it, parts[j % value_slots], and
  // a failed read's error left in read_errors[j % value_slots].
  std::byte* value_ring = nullptr;
  std::int64_t value_slots = 0;
  std::size_t value_stride = 0;
  std::int64_t per_record = 1;
  ArrayPart* parts = nullptr;
  int* read_errors = nullptr;

  // The first real of the job's node lines in the array, and the first of
  // its reals read from the file, where its record begins.
  std::int64_t first_real(std::int64_t job) const {
    const std::int64_t mode = job / blocks_per_mode;
    const std::int64_t first = std::min<std::int64_t>(job % blocks_per_mode * kBlockLines, nnp);
    return (mode * nnp + first) * kComponents;
  }
  std::int64_t first_read(std::int64_t job) const { return first_real(job) / per_record * per_record; }

  // Makes as many of the block's lines, from where the last part ended, as
  // the room holds.
  void operator()(pipeline::Block& block) const {
    const std::int64_t job = block.job;
    const std::int64_t mode = job / blocks_per_mode;
    const std::int64_t first = job % blocks_per_mode * kBlockLines;
    const std::int64_t lines = std::clamp<std::int64_t>(nnp - first, 0, kBlockLines);
    std::byte* own_reals = nullptr;
    if (parts != nullptr) {
      own_reals = value_ring + static_cast<std::size_t>(block.lane) * value_stride;
      const auto slot = static_cast<std::size_t>(job % value_slots);
      if (block.resume == 0 && lines > 0) {
        std::int64_t done = 0;
        const int error = platform::read_record_run(
            parts[slot].run, std::span<std::byte>(own_reals, static_cast<std::size_t>(parts[slot].bytes)), done);
        if (error != 0) {
          read_errors[slot] = error;
          block.status = kMakerReadFailed;
          return;
        }
      }
    }
    char* p = block.room.data();
    if (first == 0 && block.resume == 0) {
      p = put_record_at(p, kEmpty);
      p = put_record_at(p, kEmpty);
      p = put_period_line(p, static_cast<std::int32_t>(mode + 1), eigper.get_real(mode + 1));
      p = put_text_at(p, platform::kRecordEnd);
      p = put_record_at(p, kEmpty);
      p = put_record_at(p, kShapeHeader);
    }
    const std::int64_t done = block.resume;
    const auto room_left = static_cast<std::int64_t>(block.room.size() - static_cast<std::size_t>(p - block.room.data()));
    const std::int64_t count = std::min(lines - done, room_left / static_cast<std::int64_t>(kLineBytes));
    const auto node = static_cast<std::size_t>(first + done);
    const auto value = static_cast<std::size_t>(mode * nnp) + node;
    std::span<const std::byte> reals = values;
    std::int64_t from = 0;
    if (value_ring != nullptr) {
      const std::byte* const room =
          own_reals != nullptr ? own_reals : value_ring + static_cast<std::size_t>(job % value_slots) * value_stride;
      reals = std::span<const std::byte>(room, value_stride);
      from = first_read(job);
    }
    p = utilities::put_node_lines(p, static_cast<std::size_t>(count), numbers.subspan(node * kNumberBytes),
                                  reals.subspan(value * utilities::kNodeValueBytes -
                                                static_cast<std::size_t>(from) * kRealBytes),
                                  platform::kRecordEnd,
                                  features);
    block.resume = done + count;
    block.more = block.resume < lines;
    block.bytes = static_cast<std::size_t>(p - block.room.data());
  }
};

}  // namespace

void echo_title(std::span<const char> title, std::int32_t nlines, std::int32_t console,
                std::int32_t report) {
  platform::write_record(console, kOneBlank);
  platform::write_record(console, kOneBlank);
  const std::size_t available = title.size() / kTitleLineLength;
  const std::size_t count = nlines > 0 ? static_cast<std::size_t>(nlines) : 0;
  for (std::size_t i = 0; i < count && i < available; ++i) {
    const std::string_view line = utilities::as_view(title.subspan(i * kTitleLineLength, kTitleLineLength));
    const std::string_view used = utilities::used_part(line);
    if (used.empty()) continue;
    platform::write_record(console, used);
    platform::write_record(report, used);
  }
  platform::write_record(console, kOneBlank);
  platform::write_record(console, kOneBlank);
}

void write_mode_summary_on(std::int32_t neig, Words eigper, std::int32_t unit, SummaryFor whose,
                           std::int32_t& status) {
  if (!holds(eigper, neig, 2)) {
    status = -1;
    return;
  }
  write_mode_count(unit, neig);
  for (std::int32_t m = 1; m <= neig; ++m) write_period_line(unit, m, eigper.get_real(m));
  platform::write_record(unit, kEmpty);
  platform::write_record(unit, kEmpty);
  platform::write_record(unit, kShapesTitle);
  if (whose == SummaryFor::Console) platform::write_record(unit, kShapesWhere);
  platform::write_record(unit, kEmpty);
  platform::write_record(unit, kEmpty);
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

namespace {

// The blocks and the pipeline's plan of the mode shapes, with the report's
// remaining size taken on disk: it is known now, and taking the space at
// once spares the file system that work during the writes.
ModeShapeBlocks plan_mode_shapes(std::int32_t neig, std::int32_t nnp, Words eigper, Words mnpex,
                                 std::int32_t report, pipeline::Plan& plan) {
  ModeShapeBlocks blocks;
  blocks.features = platform::cpu_features();
  blocks.nnp = nnp;
  blocks.blocks_per_mode = std::max<std::int64_t>(1, (std::int64_t{nnp} + kBlockLines - 1) / kBlockLines);
  blocks.eigper = eigper;
  blocks.numbers = std::span<const std::byte>(mnpex.bytes(1), static_cast<std::size_t>(nnp) * kNumberBytes);
  platform::reserve_text_bytes(
      report, neig * static_cast<std::int64_t>(kModeHeadBytes + utilities::node_lines_bytes(
                                                                  static_cast<std::size_t>(nnp),
                                                                  platform::kRecordEnd.size())));
  plan.jobs = blocks.blocks_per_mode * neig;
  plan.slot_bytes = kModeHeadBytes + static_cast<std::size_t>(std::min<std::int64_t>(nnp, kBlockLines)) * kLineBytes;
  plan.workers = platform::workers_up_to(kMostDefaultWorkers);
  plan.least_slots = kLeastRingSlots;
  return blocks;
}

// Makes and writes the jobs of the plan. After a failed write the rest
// would be dropped: the run stops there, and the unit keeps the failure and
// reports it when the report is closed. Returns whether all were written.
bool run_mode_shapes(ModeShapeBlocks& blocks, const pipeline::Plan& plan, std::int32_t report) {
  auto write = [report](const pipeline::Block& block) {
    platform::write_run(report, pipeline::made_bytes(block));
    return platform::unit_error(report);
  };
  pipeline::Pipeline pipe;
  int stopped = 0;
  pipeline::run_in_order(pipe, plan, blocks, write, stopped);
  return stopped == 0;
}

}  // namespace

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
  pipeline::Plan plan;
  ModeShapeBlocks blocks = plan_mode_shapes(neig, nnp, eigper, mnpex, report, plan);
  blocks.values = std::span<const std::byte>(
      eigmod.bytes(1), static_cast<std::size_t>(node_modes) * utilities::kNodeValueBytes);
  run_mode_shapes(blocks, plan, report);
}

std::int32_t stream_mode_shapes(std::int32_t neig, std::int32_t nnp, Words eigper, Words mnpex,
                                const ModeArrayInFile& modes, std::int32_t report, std::int32_t& status) {
  const std::int64_t node_modes = std::int64_t{neig} * nnp;
  if (neig > 0 && (!holds(eigper, neig, 2) || !holds(mnpex, nnp, 1) ||
                   modes.count / kComponents < node_modes)) {
    status = -1;
    return 0;
  }
  if (neig <= 0) return 0;
  pipeline::Plan plan;
  ModeShapeBlocks blocks = plan_mode_shapes(neig, nnp, eigper, mnpex, report, plan);
  // A part read begins on a record of the file, which holds `per_record`
  // reals; a job's slot holds its reals from the record of its first.
  blocks.per_record = raf::format::kRecordWords / (modes.type == 3 ? 2 : 1);
  const std::int64_t slot_reals = kBlockLines * kComponents + blocks.per_record;
  blocks.value_stride = static_cast<std::size_t>(slot_reals) * kRealBytes;
  // Values used as the file holds them are read by the workers, each job's
  // into its maker's room: the writer's thread then only finds each part,
  // and writes. Others are read and converted by the load step, in job
  // order, each into a room of its own slot.
  const bool makers_read = parts_read_as_stored(modes.widen);
  // The rooms are taken at the first load, when the ring's slots and the
  // workers are known: one a lane, or one a slot, reused by the job a ring
  // later.
  struct Rooms {
    std::byte* values = nullptr;
    std::array<ArrayPart, pipeline::kMostSlots> parts{};
    std::array<int, pipeline::kMostSlots> read_errors{};
    ~Rooms() { platform::release_block(values); }
  } rooms;
  pipeline::Pipeline pipe;
  std::int32_t read_status = 0;
  auto take_rooms = [&] {
    const std::int64_t slots = std::max(pipe.slot_count, 1);
    const std::int64_t rooms_wanted = makers_read ? std::int64_t{pipe.workers} + 1 : slots;
    rooms.values = platform::allocate_block(rooms_wanted * static_cast<std::int64_t>(blocks.value_stride));
    if (rooms.values == nullptr) return false;
    if (makers_read) {
      blocks.parts = rooms.parts.data();
      blocks.read_errors = rooms.read_errors.data();
    }
    blocks.value_ring = rooms.values;
    blocks.value_slots = slots;
    return true;
  };
  // The part of the array job j is made from: its first real, from the
  // record that holds it, and how many.
  auto part_of = [&](std::int64_t job, std::int64_t& from, std::int64_t& reals) {
    from = blocks.first_read(job);
    const std::int64_t first = job % blocks.blocks_per_mode * kBlockLines;
    const std::int64_t lines = std::clamp<std::int64_t>(nnp - first, 0, kBlockLines);
    reals = blocks.first_real(job) + lines * kComponents - from;
    return lines > 0 && job / blocks.blocks_per_mode < neig;
  };
  auto load = [&](std::int64_t job) -> int {
    if (blocks.value_ring == nullptr && !take_rooms()) return kNoValueRoom;
    std::int64_t from = 0;
    std::int64_t reals = 0;
    if (!part_of(job, from, reals)) return 0;
    const std::size_t slot = static_cast<std::size_t>(job % blocks.value_slots);
    if (makers_read) {
      find_array_part(static_cast<std::int64_t>(blocks.value_stride / 4), modes.count, from, reals, modes.number,
                      modes.file, modes.type, modes.widen, rooms.parts[slot], read_status);
    } else {
      std::byte* const room = rooms.values + slot * blocks.value_stride;
      read_array_part(Words{room, 2 * reals}, modes.count, from, reals, modes.number, modes.file, modes.type,
                      modes.widen, read_status);
    }
    return read_status != 0 ? kReadFailed : 0;
  };
  auto write = [report](const pipeline::Block& block) {
    platform::write_run(report, pipeline::made_bytes(block));
    return platform::unit_error(report);
  };
  int stopped = 0;
  pipeline::run_in_order(pipe, plan, blocks, write, load, stopped);
  if (stopped == kNoValueRoom) return kNoStreamRoom;
  // The parts the makers read end here, on the library's thread: the one
  // whose read failed with the whole read's messages, or else the last,
  // counted in the file's usage.
  auto slot_of = [&](std::int64_t job) { return static_cast<std::size_t>(job % blocks.value_slots); };
  if (stopped == kMakerReadFailed) {
    const std::size_t slot = slot_of(pipe.failed_job);
    end_array_part(rooms.parts[slot], rooms.read_errors[slot], read_status);
    return read_status;
  }
  std::int64_t from = 0;
  std::int64_t reals = 0;
  if (makers_read && stopped == 0 && part_of(plan.jobs - 1, from, reals)) {
    end_array_part(rooms.parts[slot_of(plan.jobs - 1)], 0, read_status);
  }
  return stopped == kReadFailed ? read_status : 0;
}

}  // namespace vinta::driver
