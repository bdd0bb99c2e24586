// The file library on one fuzzed file: open it, look up the directory entry
// of every array number (up to a bound), read every allocated array with
// every typed read into an area of exactly the size that read needs, then
// update and close. Reads must never change the file unless the open may
// convert an old version in place.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/words.h"
#include "raflib/directory.h"
#include "raflib/raflib.h"
#include "raflib/state.h"
#include "raflib/support/context.h"
#include "runtime/runtime.h"

namespace {

constexpr std::int32_t kFile = 31;
constexpr std::int32_t kMessageUnit = 23;
constexpr std::int32_t kMostEntries = 300;
constexpr std::int64_t kMostElements = std::int64_t{1} << 14;

std::string folder;

// Reads `count` elements of array n with each typed read into an area of
// exactly the words that read moves; a refusal is a status, never a crash.
void read_every_way(std::int32_t n, std::int32_t count) {
  struct Read {
    void (*read)(vinta::Words, std::int32_t, std::int32_t, std::int32_t, std::int32_t&);
    std::int64_t words_per_element;
  };
  const std::array<Read, 4> reads = {{{vinta::RAFGIN, 1}, {vinta::RAFGRE, 1}, {vinta::RAFGDP, 2}, {vinta::RAFGRD, 2}}};
  for (const Read& r : reads) {
    // Left uninitialised: filling it would cost more than the read.
    const std::int64_t words = count * r.words_per_element;
    std::unique_ptr<std::int32_t[]> area(new std::int32_t[static_cast<std::size_t>(words)]);
    std::int32_t status = 0;
    r.read(vinta::Words{reinterpret_cast<std::byte*>(area.get()), words}, count, n, kFile, status);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = vinta::fuzz::scratch_folder("vinta-fuzz-library");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder + "/file.raf";
  const std::vector<std::byte> before = vinta::fuzz::bytes_of(data, size);
  vinta::fuzz::write_file(path, before);

  vinta::Runtime runtime;
  const vinta::RuntimeScope scope(runtime);
  // Messages cost more than the reads that refuse: one input in four has
  // them written, the others keep them silent.
  vinta::RAFINI(size % 4 == 0 ? kMessageUnit : 0);
  std::string name = path;
  name.resize(255, ' ');
  std::int32_t status = 0;
  vinta::RAFOLD(kFile, name, status);
  if (status >= 0) {
    vinta::RFFINO(kFile, status);
    const std::int32_t max = status >= 0 ? vinta::raf::current().mfpmax : 0;
    std::vector<std::int32_t> numbers;
    for (std::int32_t n = 1; n <= std::min(max, kMostEntries); ++n) numbers.push_back(n);
    if (max > kMostEntries) numbers.push_back(max);
    for (std::int32_t n : numbers) {
      vinta::RFFINO(kFile, status);
      if (status < 0) break;
      vinta::RFMFPB(n, status);
      if (status < 0) continue;
      const vinta::raf::CurrentContext entry = vinta::raf::context();
      if (entry.address == 0) continue;
      const std::int64_t count = std::clamp<std::int64_t>(entry.elements, 0, kMostElements);
      read_every_way(n, static_cast<std::int32_t>(count));
      // One element more than the entry holds, and none at all.
      if (count < kMostElements) read_every_way(n, static_cast<std::int32_t>(count + 1));
      read_every_way(n, 0);
    }
    const std::vector<std::byte> after = vinta::fuzz::read_bytes(path);
    if (after != before && !vinta::fuzz::may_be_converted(before)) {
      vinta::fuzz::fail("reading the file changed it");
    }
    vinta::RAFUPD(kFile, status);
    vinta::RAFCLS(kFile, status);
  }
  // A failed open leaves its slot opened; the runtime's end frees it.
  return 0;
}
