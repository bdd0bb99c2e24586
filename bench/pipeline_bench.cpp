// The ordered pipeline on rows of shortest reals, the work of a CSV of mode
// shapes: 20 modes of 50,000 nodes, a million rows of a mode number, its
// period, a node number and six reals (three translations in [-1, 1], three
// rotations a thousand times smaller), made on 0 to 12 workers and written
// to a text file. Shows the worker count beyond which more workers stop
// paying, and what the copy into the unit's buffer costs beside a write
// straight from the slots. The values are in memory: the reads a program
// makes first are not part of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/units.h"
#include "utilities/fields.h"
#include "utilities/pipeline.h"
#include "utilities/shortest.h"

namespace {

using vinta::pipeline::Block;

constexpr std::int64_t kModes = 20;
constexpr std::int64_t kNodes = 50000;
constexpr int kComponents = 6;
constexpr std::int64_t kRowsPerJob = 4096;
// The longest row: two integers of at most 20 characters, seven reals of at
// most 24, eight commas and the line end.
constexpr std::size_t kMostRowBytes = 2 * 20 + 7 * vinta::utilities::kMaxShortestLength + 9;
constexpr int kUnit = 44;

struct Model {
  std::vector<double> periods;
  std::vector<std::int32_t> nodes;
  std::vector<double> values;  // modes, then nodes, then components
};

const Model& model() {
  static const Model m = [] {
    Model made;
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (std::int64_t k = 0; k < kModes; ++k) made.periods.push_back(1.3 / static_cast<double>(k + 1));
    for (std::int64_t n = 0; n < kNodes; ++n) made.nodes.push_back(static_cast<std::int32_t>(1001 + n));
    for (std::int64_t i = 0; i < kModes * kNodes * kComponents; ++i) {
      made.values.push_back(std::sin(angle(random)) * (i % kComponents < 3 ? 1.0 : 1e-3));
    }
    return made;
  }();
  return m;
}

// Job j is rows j * kRowsPerJob on of the table of modes by nodes; a part
// holds as many whole rows as its room has.
struct Rows {
  const Model* m = nullptr;

  void operator()(Block& block) const {
    const std::int64_t first = block.job * kRowsPerJob;
    const std::int64_t end = std::min(first + kRowsPerJob, kModes * kNodes);
    char* p = block.room.data();
    char* const last = p + block.room.size();
    std::int64_t row = first + block.resume;
    for (; row < end && last - p >= static_cast<std::ptrdiff_t>(kMostRowBytes); ++row) {
      const std::int64_t mode = row / kNodes, node = row % kNodes;
      p = vinta::fields::put_int(p, mode + 1, 0);
      *p++ = ',';
      p = vinta::utilities::put_shortest(p, m->periods[static_cast<std::size_t>(mode)]);
      *p++ = ',';
      p = vinta::fields::put_int(p, m->nodes[static_cast<std::size_t>(node)], 0);
      for (int c = 0; c < kComponents; ++c) {
        *p++ = ',';
        p = vinta::utilities::put_shortest(p, m->values[static_cast<std::size_t>(row * kComponents + c)]);
      }
      *p++ = '\n';
    }
    block.resume = row - first;
    block.more = row < end;
    block.bytes = static_cast<std::size_t>(p - block.room.data());
  }
};

// Arguments: workers; 1 to write long parts straight from the slots, 0 to
// copy them into the unit's buffer as raw bytes.
void BM_CsvRows(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const bool straight = state.range(1) != 0;
  const std::string path = "/tmp/vinta-pipeline-bench-" + std::to_string(::getpid()) + ".csv";
  Rows rows{&model()};
  vinta::pipeline::Plan plan;
  plan.jobs = (kModes * kNodes + kRowsPerJob - 1) / kRowsPerJob;
  plan.slot_bytes = static_cast<std::size_t>(kRowsPerJob) * kMostRowBytes;
  plan.workers = workers;
  std::int64_t bytes = 0;
  int ran = 0;
  for (auto _ : state) {
    vinta::platform::OpenRequest request;
    request.name = path;
    if (vinta::platform::open_unit(kUnit, request) != 0) {
      state.SkipWithError("cannot open the output file");
      return;
    }
    auto write = [&](const Block& block) {
      bytes += static_cast<std::int64_t>(block.bytes);
      // write_run sends a run of 64 KiB or more to the system as it is (it
      // takes the bytes as records only below that).
      if (straight && block.bytes >= (std::size_t{64} << 10)) {
        vinta::platform::write_run(kUnit, vinta::pipeline::made_bytes(block));
      } else {
        vinta::platform::write_raw(kUnit, vinta::pipeline::made_bytes(block));
      }
      return vinta::platform::unit_error(kUnit);
    };
    vinta::pipeline::Pipeline pipe;
    int status = 0;
    vinta::pipeline::run_in_order(pipe, plan, rows, write, status);
    if (vinta::platform::close_unit(kUnit) != 0 || status != 0) {
      state.SkipWithError("writing failed");
      return;
    }
    ran = pipe.workers;
  }
  ::unlink(path.c_str());
  state.counters["workers"] = ran;
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CsvRows)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 8, 12}, {0, 1}})
    ->ArgNames({"workers", "straight"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
