#include "platform/spread_read.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "platform/bound_runtime.h"
#include "platform/interruptions.h"
#include "platform/state.h"
#include "platform/env.h"
#include "platform/threads.h"
#include "platform/unit_table.h"

namespace vinta::platform {

namespace {

constexpr int kMostSlices = 4;
// Slices start on these boundaries of memory, so that no page is filled
// by two threads.
constexpr std::int64_t kSliceAlignment = std::int64_t{2} << 20;

struct Slice {
  int fd = -1;
  std::byte* data = nullptr;
  std::int64_t size = 0;
  std::int64_t offset = 0;
  SpreadRead result;
};

void read_slice(Slice& s) {
  while (s.result.got < s.size) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(s.size - s.result.got, INT_MAX / 2));
    const ssize_t n = again_if_interrupted(
        [&] { return system_calls().pread(s.fd, s.data + s.result.got, chunk, s.offset + s.result.got); });
    if (n < 0) {
      s.result.error = errno;
      return;
    }
    if (n == 0) {
      s.result.ended = true;
      return;
    }
    s.result.got += n;
  }
}

// A slice on a thread of its own, which reads through the Env of the
// runtime that started it (so that a test's counting sees its calls) and
// reaches nothing else of it.
struct ReaderSlice {
  Slice* slice = nullptr;
  const RuntimeParts* parts = nullptr;
};

void read_slice_on_thread(void* argument) {
  const ReaderSlice& r = *static_cast<const ReaderSlice*>(argument);
  bind_parts(r.parts);
  read_slice(*r.slice);
  bind_parts(nullptr);
}

}  // namespace

SpreadRead read_spread(int fd, std::byte* data, std::int64_t size, std::int64_t offset) {
  int slices = 1;
  if (size >= kSpreadReadBytes) {
    slices = static_cast<int>(std::min<std::int64_t>({kMostSlices, usable_processors(), size / (kSpreadReadBytes / 2)}));
  }
  std::array<Slice, kMostSlices> slice{};
  std::array<Thread, kMostSlices> thread{};
  // Cut points on the memory boundaries nearest to equal shares.
  const auto base = reinterpret_cast<std::uintptr_t>(data);
  std::int64_t start = 0;
  for (int i = 0; i < slices; ++i) {
    std::int64_t end = size;
    if (i + 1 < slices) {
      const std::uint64_t cut = base + static_cast<std::uint64_t>(size / slices * (i + 1));
      end = static_cast<std::int64_t>(cut / kSliceAlignment * kSliceAlignment - base);
      end = std::clamp(end, start, size);
    }
    slice[static_cast<std::size_t>(i)] = Slice{fd, data + start, end - start, offset + start, {}};
    start = end;
  }
  const std::array<BoundPart, 1> env{bound_entry(system_calls())};
  const RuntimeParts readers{env};
  std::array<ReaderSlice, kMostSlices> reader{};
  for (int i = 1; i < slices; ++i) {
    const auto k = static_cast<std::size_t>(i);
    reader[k] = ReaderSlice{&slice[k], &readers};
    if (start_thread(thread[k], read_slice_on_thread, &reader[k]) != 0) read_slice(slice[k]);
  }
  read_slice(slice[0]);
  for (int i = 1; i < slices; ++i) join_thread(thread[static_cast<std::size_t>(i)]);

  // The bytes are complete up to the first slice that stopped short.
  SpreadRead all;
  for (int i = 0; i < slices; ++i) {
    const SpreadRead& r = slice[static_cast<std::size_t>(i)].result;
    all.got += r.got;
    if (r.error != 0 || r.ended || r.got < slice[static_cast<std::size_t>(i)].size) {
      all.error = r.error;
      all.ended = r.error == 0;
      return all;
    }
  }
  return all;
}

}  // namespace vinta::platform
