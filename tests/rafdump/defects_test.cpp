// rafdump on damaged and hostile files: wrong data types, catalogued
// counts the file cannot hold, read locks, huge counts and wide numbers.
// Every refusal comes before the first byte of output: standard output
// stays empty and no .npy file (nor a part of one) is left behind.
#include <climits>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/rafdump/fixtures.h"
#include "tests/rafdump/run.h"
#include "tests/support/capture.h"

namespace vinta::testing {
namespace {

// Every way of writing the mode set, and of writing one array.
const std::vector<std::vector<std::string>> kModeForms = {
    {"--modes"}, {"--modes", "--csv"}, {"--modes", "--json"}, {"--modes", "--npy", "m"}};
std::vector<std::vector<std::string>> array_forms(const std::vector<std::string>& choice) {
  std::vector<std::vector<std::string>> forms;
  for (const std::vector<std::string>& form :
       std::vector<std::vector<std::string>>{{}, {"--csv"}, {"--json"}, {"--npy", "out.npy"}}) {
    std::vector<std::string> args = choice;
    args.insert(args.end(), form.begin(), form.end());
    forms.push_back(args);
  }
  return forms;
}

// The files in the folder besides the result file.
std::vector<std::string> left_behind(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename() != kFile) names.push_back(e.path().filename().string());
  }
  return names;
}

void expect_refused(const std::string& dir, const std::vector<std::vector<std::string>>& forms,
                    const std::string& message) {
  for (std::vector<std::string> args : forms) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.push_back(kFile);
    const DumpResult r = run_rafdump(dir, args, kFile);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("rafdump: ") + kFile + ": " + message + "\n");
    EXPECT_EQ(left_behind(dir), std::vector<std::string>{});
  }
}

struct TypeCase {
  std::string what;
  std::function<void(ResultFile&)> change;
  std::string message;
};

TEST(RafdumpDefects, ModeArraysOfTheWrongTypeAreRefusedBeforeAnyOutput) {
  const std::vector<TypeCase> cases = {
      {"integers as EIGPER",
       [](ResultFile& f) {
         ResultArray& a = *find_array(f, "EIGPER");
         a.type = "IN";
         a.doubles.clear();
         a.ints = {3, 4};
       },
       "EIGPER: must hold reals (single or double precision), holds integers"},
      {"integers as EIGMOD",
       [](ResultFile& f) {
         ResultArray& a = *find_array(f, "EIGMOD");
         a.type = "IN";
         a.doubles.clear();
         a.ints.assign(36, 7);
       },
       "EIGMOD: must hold reals (single or double precision), holds integers"},
      {"doubles as MNPEX",
       [](ResultFile& f) {
         ResultArray& a = *find_array(f, "MNPEX");
         a.type = "DP";
         a.ints.clear();
         a.doubles = {1001, 1002, 1003};
       },
       "MNPEX: must hold integers, holds double-precision reals"},
      {"doubles as MSTRU",
       [](ResultFile& f) {
         ResultArray& a = *find_array(f, "MSTRU");
         a.type = "DP";
         a.doubles.assign(a.ints.begin(), a.ints.end());
         a.ints.clear();
       },
       "MSTRU: must hold integers, holds double-precision reals"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResultFile f = byte_model(15, false);
    c.change(f);
    expect_refused(folder_with(f), kModeForms, c.message);
  }
}

TEST(RafdumpDefects, AReadLockedFileIsRefusedBeforeAnyOutput) {
  const std::string dir = folder_with(byte_model(15, false));
  patch(dir, 109, "   1");
  std::vector<std::vector<std::string>> forms = array_forms({"--number", "101"});
  for (const auto& f : array_forms({"--array", "EIGPER"})) forms.push_back(f);
  forms.insert(forms.end(), kModeForms.begin(), kModeForms.end());
  expect_refused(dir, forms, "the file is read locked");
}

TEST(RafdumpDefects, AnArrayEndingBeforeItsCataloguedCountIsRefusedBeforeAnyOutput) {
  ResultFile f = byte_model(15, false);
  find_array(f, "EIGMOD")->recorded_count = 24000;
  const std::string dir = folder_with(f);
  patch_entry(dir, 111, 3, 24000);
  expect_refused(dir, array_forms({"--array", "EIGMOD"}),
                 "EIGMOD: array 111: the data run past the end of the file, to record 391");
}

TEST(RafdumpDefects, CountsNearTwoToThe31AreCheckedWithoutOverflow) {
  // NNP = NEIG = 2^31 - 1, and EIGPER and MNPEX catalogued (and allocated)
  // that long: 6 x NNP x NEIG does not fit 64 bits.
  ResultFile f = byte_model(15, false);
  std::vector<std::int32_t>& mstru = find_array(f, "MSTRU")->ints;
  mstru[0] = INT32_MAX;
  mstru[72] = INT32_MAX;
  find_array(f, "EIGPER")->recorded_count = INT32_MAX;
  find_array(f, "MNPEX")->recorded_count = INT32_MAX;
  const std::string dir = folder_with(f);
  patch_entry(dir, 110, 3, INT32_MAX);
  patch_entry(dir, 106, 3, INT32_MAX);
  expect_refused(dir, kModeForms,
                 "EIGMOD: its catalogued count is too small for the NNP nodes and NEIG modes of MSTRU: 36");
  // The listing shows the counts and the records they reserve.
  const DumpResult r = run_rafdump(dir, {kFile}, kFile);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\n       110  double   2147483647           2          16  33554432\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  NNP       2147483647\n"), std::string::npos) << r.out;
}

TEST(RafdumpDefects, AFileWithoutEigenmodesIsRefused) {
  EigenModel m;
  m.neig = 0;
  expect_refused(folder_with(byte_model(15, false, m)), kModeForms, "the file holds no eigenmodes");
}

TEST(RafdumpDefects, WideNodeAndModeNumbersKeepTheirOwnColumns) {
  EigenModel m;
  m.nnp = 3;
  m.neig = 1;
  m.node_numbers = {1234567890, -1000000000, INT32_MIN};
  const DumpResult r = run_rafdump(folder_with(byte_model(15, false, m)), {"--modes", kFile}, kFile);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            " mode                 period_s        node                       dx                       dy"
            "                       dz                       rx                       ry                       rz\n"
            "    1                      2.5  1234567890                    0.111                   -0.112"
            "                    0.113                -0.000114                 0.000115  -0.00011600000000000001\n"
            "    1                      2.5 -1000000000     -0.12100000000000001      0.12200000000000001"
            "     -0.12300000000000001                 0.000124                -0.000125                 0.000126\n"
            "    1                      2.5 -2147483648                    0.131                   -0.132"
            "                    0.133                -0.000134                 0.000135  -0.00013600000000000003\n");
}

TEST(RafdumpDefects, ModeNumbersOfSixDigitsKeepTheirOwnColumn) {
  EigenModel m;
  m.nnp = 1;
  m.neig = 100000;
  const DumpResult r = run_rafdump(folder_with(byte_model(15, false, m)), {"--modes", kFile}, kFile);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "   mode                 period_s      node                       dx                       dy"
            "                       dz                       rx                       ry                       rz");
  const std::size_t last = r.out.rfind('\n', r.out.size() - 2) + 1;
  EXPECT_EQ(r.out.substr(last),
            " 100000                  2.5e-05      1001                10000.011               -10000.012"
            "                10000.013      -10.000014000000002                10.000015               -10.000016\n");
}

// With NP = NR = 0 every step names the same file array: it is listed once.
TEST(RafdumpDefects, AStepArrayWithoutStepBlocksIsListedOnce) {
  ResultFile f = byte_model(15, false);
  f.np = 0;
  f.nr = 0;
  f.max_arrays = 5000;
  const std::string dir = folder_with(f);
  const DumpResult text = run_rafdump(dir, {kFile}, kFile);
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("\n  DISPL     POST      DP        18      2  112\n"), std::string::npos) << text.out;
  const DumpResult json = run_rafdump(dir, {"--json", kFile}, kFile);
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(json.out.find("\"name\": \"DISPL\",\n        \"category\": \"POST\",\n        \"type\": \"DP\",\n"
                          "        \"count\": 18,\n        \"words_per_element\": 2,\n        \"file_arrays\": [\n"
                          "          112\n        ]\n"),
            std::string::npos)
      << json.out;
  const DumpResult step = run_rafdump(dir, {"--array", "DISPL", "--step", "2", kFile}, kFile);
  EXPECT_EQ(step.exit_code, 2);
  EXPECT_EQ(step.err, std::string("rafdump: ") + kFile + ": --step 2: DISPL is stored for step 1\n");
}

}  // namespace
}  // namespace vinta::testing
