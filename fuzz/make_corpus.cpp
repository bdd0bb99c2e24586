// Writes the seed corpora of the fuzz targets into OUT/whole, OUT/library,
// OUT/fields and OUT/rafdump, from our own result-file writer and byte-level builder.
//
//   make_fuzz_corpus OUT
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/raf_bytes.h"
#include "tests/support/result_file.h"

namespace {

using namespace vinta::testing;

// The result of mkdir is not looked at, so a folder left by an earlier run is simply used again.
void make_folder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

bool write_model(const std::string& path, const ResultFile& file) {
  if (write_result_file(path, file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The change is applied before eigen_model builds the file, so the arrays are built from the
// changed settings. The parameter is a plain function pointer: only lambdas without captures fit.
ResultFile model(void (*change)(EigenModel&)) {
  EigenModel m;
  change(m);
  return eigen_model(m);
}

// Whole result files: what the whole program and the library both start from.
bool result_files(const std::string& out) {
  // The &= keeps going after a failed write, so one bad file is reported and the others are still
  // written.
  bool ok = true;
  ok &= write_model(out + "/model.raf", eigen_model());
  ok &= write_model(out + "/registry.raf", model([](EigenModel& m) { m.registry = true; }));
  ok &= write_model(out + "/single.raf", model([](EigenModel& m) { m.eigen_type = "RE"; }));
  ok &= write_model(out + "/no-nodes.raf", model([](EigenModel& m) { m.nnp = 0; }));
  ok &= write_model(out + "/no-modes.raf", model([](EigenModel& m) { m.neig = 0; }));
  ok &= write_model(out + "/one-line.raf", model([](EigenModel& m) {
                      m.title = {"T"};
                      m.nnp = 1;
                      m.neig = 1;
                    }));
  ok &= write_model(out + "/registry-options.raf", model([](EigenModel& m) {
                      m.registry = true;
                      m.registry_unit = 17;
                      m.registry_case = 1;
                      m.registry_quiet = 1;
                    }));
  // Settings that belong to the file and not to the model are changed after the build, here and in
  // the cases below.
  ResultFile steps = eigen_model();
  steps.steps = 3;
  ok &= write_model(out + "/three-steps.raf", steps);
  ResultFile big_single = model([](EigenModel& m) {
    m.eigen_type = "RE";
    m.registry = true;
  });
  // The computer type and the byte order are separate fields, so each of these variants sets both.
  big_single.computer_type = 8;
  big_single.big_endian = true;
  ok &= write_model(out + "/big-endian-single.raf", big_single);
  ResultFile big = eigen_model();
  big.computer_type = 12;
  big.big_endian = true;
  ok &= write_model(out + "/big-endian.raf", big);
  ResultFile other = eigen_model();
  other.computer_type = 5;
  other.big_endian = true;
  ok &= write_model(out + "/type-5.raf", other);
  return ok;
}

// Files only the inspection reads as they are: a mode array of the wrong
// type, NP = NR = 0 with a post array, a read lock, a count past the file.
bool inspection_files(const std::string& out) {
  bool ok = true;
  ResultFile integers = eigen_model();
  integers.computer_type = 15;
  // A reference into the file itself, so the edits below land in what is written. The pointer is
  // dereferenced unchecked: the model must contain this array.
  ResultArray& eigper = *find_array(integers, "EIGPER");
  eigper.type = "IN";
  // The values move from doubles to ints along with the type, so no values of the old type stay
  // behind.
  eigper.doubles.clear();
  eigper.ints = {1, 2};
  ok &= write_model(out + "/integer-periods.raf", integers);
  ResultFile no_blocks = eigen_model();
  no_blocks.np = 0;
  no_blocks.nr = 0;
  ok &= write_model(out + "/no-step-blocks.raf", no_blocks);
  ResultFile long_count = eigen_model();
  // Only the recorded count changes; the stored values stay as they were, so the directory
  // promises more elements than the array has.
  find_array(long_count, "EIGMOD")->recorded_count = 100000;
  ok &= write_model(out + "/long-count.raf", long_count);
  return ok;
}

// Files laid out byte by byte: old versions, other types, odd layouts.
void layouts(const std::string& out) {
  const std::vector<std::int32_t> ints = {1, -2, 3, 2147483647};
  const std::vector<float> singles = {1.5F, -0.25F};
  const std::vector<double> doubles = {1.0, -2.5e-7, 1.0e300};
  auto arrays = [&] {
    return std::vector<RafArrayBytes>{{1, 1, 4, 4, int_bytes(ints)},
                                      {2, 2, 2, 2, single_bytes(singles)},
                                      {3, 3, 3, 3, double_bytes(doubles)},
                                      {64, 1, 4, 2, int_bytes(ints)},
                                      {65, 3, 3, 3, double_bytes(doubles)}};
  };
  RafFileBytes plain;
  plain.max_arrays = 130;
  plain.arrays = arrays();
  write_bytes(out + "/layout-plain.raf", build_raf_bytes(plain));
  RafFileBytes old = plain;
  // The four-character field reads as version 0, which may_be_converted counts as old when the
  // type is this computer's own.
  old.version = "   0";
  write_bytes(out + "/layout-version-0.raf", build_raf_bytes(old));
  // Copied from old, so it keeps version 0 and differs only in type and byte order; locked below
  // starts from plain instead.
  RafFileBytes old_foreign = old;
  old_foreign.computer_type = 8;
  old_foreign.big_endian = true;
  write_bytes(out + "/layout-version-0-type-8.raf", build_raf_bytes(old_foreign));
  RafFileBytes locked = plain;
  locked.read_lock = "   1";
  locked.write_lock = "   1";
  locked.mfpadr = 5;
  locked.whole_pages = false;
  write_bytes(out + "/layout-locked.raf", build_raf_bytes(locked));
  RafFileBytes one;
  one.max_arrays = 1;
  one.arrays = {{1, 5, 3, 3, {std::byte{1}, std::byte{2}, std::byte{3}}}};
  write_bytes(out + "/layout-one-array.raf", build_raf_bytes(one));
}

// Lays out a seed as one choice byte followed by eight bytes for each pattern, least significant
// first whatever the host's order. The pattern 12345, hexadecimal 3039, becomes 39 30 and six zero
// bytes, so that seed is nine bytes long.
void write_seed(const std::string& path, std::uint8_t choice, const std::vector<std::uint64_t>& patterns) {
  std::vector<std::byte> bytes{static_cast<std::byte>(choice)};
  for (std::uint64_t p : patterns) {
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<std::byte>(p >> (8 * k)));
  }
  write_bytes(path, bytes);
}

// Copies the representation where a cast would convert the value: 0.5 gives hexadecimal
// 3FE0000000000000, not 0. The sign of -0.0 survives as well.
std::uint64_t bits(double v) {
  std::uint64_t p;
  std::memcpy(&p, &v, 8);
  return p;
}

void field_seeds(const std::string& out) {
  // Edge values for number formatting: both zeros, numbers such as 99999.99995 where rounding can
  // carry into a new digit, a three-digit exponent, the smallest subnormal, infinity and NaN.
  const double values[] = {0.0, -0.0, 0.5, 99999.99995, 1.0e-5, 9.99995e99, 1.0e100, 4.9e-324,
                           -2.5e-7, 1.0e308, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 0.12345, 123456.789};
  std::vector<std::uint64_t> row;
  for (double v : values) row.push_back(bits(v));
  // The number in a seed's name is the value's position in the list, so inserting a value in the
  // middle renames the seeds after it.
  int n = 0;
  for (double v : values) {
    // The choice byte packs two numbers, the first in the low two bits and the second above them:
    // 1 and 4 give 17. The integer seeds below pack theirs the same way, 0 and 8 giving 32.
    write_seed(out + "/fixed-" + std::to_string(n), static_cast<std::uint8_t>(1 | (4 << 2)), {bits(v), 10});
    write_seed(out + "/exponent-" + std::to_string(n), 2, {bits(v)});
    ++n;
  }
  write_seed(out + "/int-small", 0 | (8 << 2), {12345});
  // The cast wraps modulo 2 to the 64th, which leaves the two's complement pattern of -1000.
  write_seed(out + "/int-wide", 0 | (3 << 2), {static_cast<std::uint64_t>(-1000)});
  // Only the top bit is set, the pattern of the least signed 64-bit integer.
  write_seed(out + "/int-least", 0, {std::uint64_t{1} << 63});
  write_seed(out + "/row", 3, row);
  // Six patterns make a seed of 49 bytes, against 113 for the full row of fourteen.
  write_seed(out + "/row-six", 3, std::vector<std::uint64_t>(row.begin(), row.begin() + 6));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus OUT\n");
    return 2;
  }
  // The runtime is declared before its scope, so the scope ends first and never outlives the
  // runtime it was given.
  vinta::Runtime runtime;
  const vinta::RuntimeScope scope(runtime);
  const std::string out = argv[1];
  // mkdir creates one level at a time, so OUT has to exist before its subfolders.
  make_folder(out);
  for (const char* leaf : {"/whole", "/library", "/fields", "/rafdump"}) make_folder(out + leaf);
  // The && stops at the first folder whose files fail, but the layouts and field seeds after it
  // are still written.
  bool ok = result_files(out + "/whole") && result_files(out + "/library") && result_files(out + "/rafdump") &&
            inspection_files(out + "/rafdump");
  layouts(out + "/whole");
  layouts(out + "/library");
  layouts(out + "/rafdump");
  field_seeds(out + "/fields");
  return ok ? 0 : 1;
}
