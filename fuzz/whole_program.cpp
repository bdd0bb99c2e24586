// The whole program on one fuzzed result file, in this process: the answers
// name the file and a scratch report and are all of standard input, and the
// main routine runs on a fresh work array in a fresh runtime.
//
// Oracles checked here: the sizing of `auto`, which reads the file first,
// leaves it byte for byte unchanged, whatever its version; so does the run,
// unless the file is an old-version file that may be converted in place; a
// run that reports success leaves a complete report (every mode block with
// the same number of node lines, its period line as in the summary).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/meigpri.h"
#include "driver/sizing.h"
#include "fuzz/fuzz_support.h"
#include "platform/units.h"
#include "platform/words.h"
#include "runtime/runtime.h"

namespace {

constexpr std::int32_t kWorkWords = 400'000;

std::string folder;

// Standard input from the file at `path`.
void answer_from(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::dup2(fd, 0) < 0) vinta::fuzz::fail("cannot set up standard input");
  ::close(fd);
}

void check_report(const std::string& path) {
  const std::string text = vinta::fuzz::read_file(path);
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
    vinta::fuzz::fail("a successful run left a report that does not end with a line end");
  }
  const std::vector<std::string> lines = vinta::fuzz::split_records(text);
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind(" Number of Mode Shapes :", 0) != 0) ++i;
  if (i + 2 >= lines.size()) vinta::fuzz::fail("the report has no mode summary");
  i += 2;
  std::vector<std::string> periods;
  while (i < lines.size() && lines[i].rfind(" Mode no.", 0) == 0) periods.push_back(lines[i++]);
  if (periods.empty()) vinta::fuzz::fail("a successful run reported no mode");
  if (i + 5 > lines.size() || !lines[i].empty() || !lines[i + 1].empty() ||
      lines[i + 2] != " ----- Print of Mode Shapes    --------" || !lines[i + 3].empty() || !lines[i + 4].empty()) {
    vinta::fuzz::fail("the report lacks the lines before the mode shapes");
  }
  i += 5;
  std::size_t nodes = SIZE_MAX;
  for (const std::string& period : periods) {
    if (i + 5 > lines.size() || !lines[i].empty() || !lines[i + 1].empty() || lines[i + 2] != period ||
        !lines[i + 3].empty() || lines[i + 4].size() != 80) {
      vinta::fuzz::fail("a mode block does not begin with its period line and the header");
    }
    i += 5;
    std::size_t n = 0;
    while (i < lines.size() && !lines[i].empty()) {
      if (lines[i].size() != 80) vinta::fuzz::fail("a node line is not 80 characters long");
      ++i, ++n;
    }
    if (nodes != SIZE_MAX && n != nodes) vinta::fuzz::fail("two mode blocks hold different numbers of nodes");
    nodes = n;
  }
  if (i != lines.size()) vinta::fuzz::fail("the report goes on after the last mode block");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = vinta::fuzz::scratch_folder("vinta-fuzz-whole");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string result = folder + "/model.raf";
  const std::string report = folder + "/report.txt";
  const std::string second_report = folder + "/second.txt";
  const std::vector<std::byte> before = vinta::fuzz::bytes_of(data, size);
  vinta::fuzz::write_file(result, before);
  std::remove(report.c_str());
  std::remove(second_report.c_str());

  // A file without eigenmodes asks again: the second answer names a file
  // that does not exist, which ends the run.
  const std::string answers =
      result + "\n" + report + "\n" + folder + "/missing.raf\n" + second_report + "\n";
  const std::string answers_path = folder + "/answers";
  const std::vector<std::byte> answer_bytes = vinta::fuzz::bytes_of(
      reinterpret_cast<const std::uint8_t*>(answers.data()), answers.size());
  vinta::fuzz::write_file(answers_path, answer_bytes);
  answer_from(answers_path);

  std::int32_t status = 0;
  {
    vinta::Runtime runtime;
    const vinta::RuntimeScope scope(runtime);
    if (vinta::driver::words_for_result_file(result) < 0) vinta::fuzz::fail("the sizing gave a negative size");
    if (vinta::fuzz::read_bytes(result) != before) vinta::fuzz::fail("the sizing changed the result file");
    std::int32_t nwiwa = kWorkWords;
    std::unique_ptr<std::byte[]> block(new std::byte[std::size_t{kWorkWords} * 4]);
    status = vinta::meigpri(vinta::Words{block.get(), nwiwa}, nwiwa);
    vinta::platform::close_all_units();
  }

  const std::vector<std::byte> after = vinta::fuzz::read_bytes(result);
  if (after != before && !vinta::fuzz::may_be_converted(before)) {
    vinta::fuzz::fail("the run changed the result file");
  }
  if (status == 0) check_report(report);
  return 0;
}
