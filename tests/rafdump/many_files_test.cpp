// rafdump over several files, and the mode set as JSON and as .npy files.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/rafdump/fixtures.h"
#include "tests/rafdump/run.h"
#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"

namespace vinta::testing {
namespace {

using Json = nlohmann::json;

// Three files in one folder: a little-endian model, a damaged copy of it
// (cut inside its catalogue) and a big-endian model.
struct Three {
  std::string dir;
  // The order is that of the command line, with the damaged file in the middle, so the tests also
  // see that the run goes on to c.raf after b.raf has failed.
  std::vector<std::string> names = {"a.raf", "b.raf", "c.raf"};
};

Three three_files() {
  Three t;
  t.dir = temp_dir();
  EXPECT_EQ(write_result_file(t.dir + "/a.raf", byte_model(15, false)), 0);
  EXPECT_EQ(write_result_file(t.dir + "/c.raf", byte_model(8, true)), 0);
  const std::string a = read_file(t.dir + "/a.raf");
  // Cuts the last 1024 bytes off the finished copy. The control record at the front stays whole,
  // so b.raf opens as a result file and fails only when array 102 is found to run past the end.
  write_file(t.dir + "/b.raf", a.substr(0, a.size() - 1024));
  return t;
}

DumpResult run_on(const Three& t, std::vector<std::string> args, const std::vector<std::string>& names) {
  // args is a copy, so the options given by the caller come first and the file names follow them.
  // The same names go into DumpOptions.
  args.insert(args.end(), names.begin(), names.end());
  return run_rafdump(t.dir, args, "", DumpOptions{"", names});
}

// The damage is reported once for a run over all three files. The tests compare the whole of
// standard error with this line, so a message about a.raf or c.raf would fail them too.
const std::string kDamage = "rafdump: b.raf: array 102: the data run past the end of the file, to record 20\n";

TEST(RafdumpManyFiles, TheListingTakesEachFileUnderALineNamingIt) {
  const Three t = three_files();
  // The expected text is put together from runs on one file at a time. What b.raf prints before
  // its damage is part of it, so the joint run must show the same partial listing.
  std::string want;
  for (const std::string& name : t.names) {
    const DumpResult one = run_on(t, {}, {name});
    // A blank line stands between two files, with none before the first: want is still empty
    // there.
    if (!want.empty()) want += "\n";
    want += "==> " + name + " <==\n" + one.out;
  }
  const DumpResult all = run_on(t, {}, t.names);
  // One damaged file is enough for exit code 1, although the other two are listed in full.
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_EQ(all.out, want);
  EXPECT_EQ(all.err, kDamage);
}

TEST(RafdumpManyFiles, JsonIsOneWholeDocumentALineWithTheSameContentAsForOneFile) {
  const Three t = three_files();
  const DumpResult all = run_on(t, {"--json"}, t.names);
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_EQ(all.err, kDamage);
  std::istringstream lines(all.out);
  std::size_t i = 0;
  for (std::string line; std::getline(lines, line); ++i) {
    // Fatal, because t.names[i] below would be read past its end if the run wrote more lines than
    // there are files. Too few lines are caught by the count after the loop.
    ASSERT_LT(i, t.names.size());
    ASSERT_TRUE(Json::accept(line)) << line;
    const DumpResult one = run_on(t, {"--json"}, {t.names[i]});
    // Compares parsed documents, so spacing and the order of keys play no part. The damaged file
    // also has to give a valid document, with its message under "error".
    EXPECT_EQ(Json::parse(line), Json::parse(one.out)) << t.names[i];
    EXPECT_EQ(Json::parse(line)["file"], t.names[i]);
    if (t.names[i] == "b.raf") {
      EXPECT_EQ(Json::parse(line)["error"], "array 102: the data run past the end of the file, to record 20");
    }
  }
  EXPECT_EQ(i, t.names.size());
}

TEST(RafdumpManyFiles, ModesCsvIsOneTableWithAFileColumn) {
  const Three t = three_files();
  const DumpResult all = run_on(t, {"--modes", "--csv"}, t.names);
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_EQ(all.err, "rafdump: b.raf: array 102: the data run past the end of the file, to record 20\n");
  std::string want = "file,mode,period_s,node,dx,dy,dz,rx,ry,rz\n";
  // b.raf is left out on purpose: a damaged file adds no rows to the table and shows only in the
  // exit code and on standard error.
  for (const std::string& name : {std::string("a.raf"), std::string("c.raf")}) {
    const DumpResult one = run_on(t, {"--modes", "--csv"}, {name});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    // Drops the header of the single run, as the joint table has one header for all files. A row
    // that begins "1,2.5,1001," must then come back as "a.raf,1,2.5,1001,".
    std::istringstream rows(one.out.substr(one.out.find('\n') + 1));
    for (std::string row; std::getline(rows, row);) want += name + "," + row + "\n";
  }
  EXPECT_EQ(all.out, want);
}

TEST(RafdumpManyFiles, ArrayCsvAndJsonNameTheFileAQuotedNameWhereNeeded) {
  const std::string dir = temp_dir();
  EXPECT_EQ(write_result_file(dir + "/x,\"y\".raf", byte_model(15, false)), 0);
  EXPECT_EQ(write_result_file(dir + "/z.raf", byte_model(15, false)), 0);
  // The first name holds a comma and quotes. CSV puts such a field in quotes and doubles the inner
  // ones, JSON puts a backslash before them, and z.raf has to stay bare in the CSV.
  const std::vector<std::string> names = {"x,\"y\".raf", "z.raf"};
  std::vector<std::string> args = {"--array", "EIGPER", "--csv"};
  args.insert(args.end(), names.begin(), names.end());
  const DumpResult csv = run_rafdump(dir, args, "", DumpOptions{"", names});
  EXPECT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.out, "file,index,value\n\"x,\"\"y\"\".raf\",1,2.5\n\"x,\"\"y\"\".raf\",2,1.25\nz.raf,1,2.5\nz.raf,2,1.25\n");
  // Index 2 is still the format option, since the file names were added behind it.
  args[2] = "--json";
  const DumpResult json = run_rafdump(dir, args, "", DumpOptions{"", names});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"file\":\"x,\\\"y\\\".raf\",\"name\":\"EIGPER\",\"file_array\":110,\"step\":1,\"type\":\"DP\","
            "\"count\":2,\"values\":[2.5,1.25]}\n"
            "{\"file\":\"z.raf\",\"name\":\"EIGPER\",\"file_array\":110,\"step\":1,\"type\":\"DP\",\"count\":2,"
            "\"values\":[2.5,1.25]}\n");
}

TEST(RafdumpModes, JsonHoldsPeriodsNodesAndShapesAtFullPrecision) {
  for (const std::string type : {"DP", "RE"}) {
    SCOPED_TRACE(type);
    EigenModel m;
    m.eigen_type = type;
    const DumpResult r = run_rafdump(folder_with(byte_model(15, false, m)), {"--modes", "--json", kFile}, kFile);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(Json::accept(r.out)) << r.out;
    const Json doc = Json::parse(r.out);
    // Exactly periods, nodes and shapes: a run on one file has no further key such as "file".
    ASSERT_EQ(doc.size(), 3u);
    ASSERT_EQ(doc["periods"].size(), 2u);
    EXPECT_EQ(doc["nodes"], Json::parse("[1001,1002,1003]"));
    ASSERT_EQ(doc["shapes"].size(), 2u);
    // A single-precision value's text reads back to the same float.
    const auto same = [&](const Json& text, double v) {
      const double read = text.get<double>();
      // The text 0.1 read as a double is not the float 0.1 widened to a double, so RE values are
      // narrowed before they are compared. DP values must match as they are.
      return type == "RE" ? static_cast<float>(read) == static_cast<float>(v) : read == v;
    };
    // Modes, nodes and components count from 1 in the model functions and from 0 in the document,
    // hence the - 1 on each index. The nesting is mode, then node, then component.
    for (std::int32_t mode = 1; mode <= 2; ++mode) {
      EXPECT_TRUE(same(doc["periods"][mode - 1], model_period(mode)));
      ASSERT_EQ(doc["shapes"][mode - 1].size(), 3u);
      for (std::int32_t node = 1; node <= 3; ++node) {
        ASSERT_EQ(doc["shapes"][mode - 1][node - 1].size(), 6u);
        for (std::int32_t c = 1; c <= 6; ++c) {
          EXPECT_TRUE(same(doc["shapes"][mode - 1][node - 1][c - 1], model_component(mode, node, c)));
        }
      }
    }
  }
}

// The .npy files of the mode set read back to the values of the model, as
// the file holds them.
void expect_mode_files(const std::string& stem, const std::string& type, std::int32_t nnp, std::int32_t neig) {
  const std::string descr = type == "RE" ? "<f4" : "<f8";
  NpyArray periods, nodes, shapes;
  std::string why;
  // A failed ASSERT leaves only this function; the caller goes on with its next file name.
  ASSERT_TRUE(read_npy(read_file(stem + ".periods.npy"), periods, why)) << why;
  ASSERT_TRUE(read_npy(read_file(stem + ".nodes.npy"), nodes, why)) << why;
  ASSERT_TRUE(read_npy(read_file(stem + ".shapes.npy"), shapes, why)) << why;
  EXPECT_EQ(periods.descr, descr);
  EXPECT_EQ(nodes.descr, "<i4");
  EXPECT_EQ(shapes.descr, descr);
  EXPECT_FALSE(periods.fortran_order || nodes.fortran_order || shapes.fortran_order);
  EXPECT_EQ(periods.shape, (std::vector<std::int64_t>{neig}));
  EXPECT_EQ(nodes.shape, (std::vector<std::int64_t>{nnp}));
  EXPECT_EQ(shapes.shape, (std::vector<std::int64_t>{neig, nnp, 6}));
  // Item i of the data as a double. The bytes are copied out with memcpy because a string's buffer
  // is not an array of float or double; a float widens to double without loss.
  const auto value = [&](const std::string& data, std::size_t i) {
    if (type == "RE") {
      float f;
      std::memcpy(&f, data.data() + 4 * i, 4);
      return double{f};
    }
    double d;
    std::memcpy(&d, data.data() + 8 * i, 8);
    return d;
  };
  // What the file can hold of a model value: for RE the model's double is first rounded to a
  // float, so the comparison below can be exact.
  const auto stored = [&](double v) { return type == "RE" ? double{static_cast<float>(v)} : v; };
  for (std::int32_t m = 1; m <= neig; ++m) {
    EXPECT_EQ(value(periods.data, static_cast<std::size_t>(m - 1)), stored(model_period(m)));
    for (std::int32_t n = 1; n <= nnp; ++n) {
      for (std::int32_t c = 1; c <= 6; ++c) {
        // Row-major position, with the component running fastest. For nnp = 3, mode 2, node 3,
        // component 6 it is ((1 * 3 + 2) * 6) + 5 = 35, the last of 36 values.
        const auto i = static_cast<std::size_t>(((m - 1) * nnp + (n - 1)) * 6 + (c - 1));
        // Fatal, so that one wrong offset does not print a message for each of many thousands of
        // values.
        ASSERT_EQ(value(shapes.data, i), stored(model_component(m, n, c))) << m << " " << n << " " << c;
      }
    }
  }
  for (std::int32_t n = 1; n <= nnp; ++n) {
    std::int32_t number;
    std::memcpy(&number, nodes.data.data() + 4 * (n - 1), 4);
    EXPECT_EQ(number, 1000 + n);
  }
}

TEST(RafdumpModes, NpyFilesReadBackExactly) {
  for (const std::string type : {"DP", "RE"}) {
    SCOPED_TRACE(type);
    EigenModel m;
    m.eigen_type = type;
    // More values than one chunk of the cursor, in a big-endian file.
    m.nnp = 3000;
    // 3 modes of 3000 nodes with 6 components make 54,000 values in the shapes file.
    m.neig = 3;
    const std::string dir = folder_with(byte_model(8, true, m));
    // A stem, or a name ending in .npy, which is taken off.
    for (const std::string out : {"modes", "shapes.npy"}) {
      const DumpResult r = run_rafdump(dir, {"--modes", "--npy", out, kFile}, kFile);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, "");
      // Both spellings must lead to a stem: "shapes.npy" becomes "shapes", so its third file is
      // shapes.shapes.npy.
      expect_mode_files(dir + "/" + (out == "modes" ? "modes" : "shapes"), type, m.nnp, m.neig);
    }
    std::vector<std::string> names;
    // The iterator gives names in no set order, hence the sort. Comparing the whole folder also
    // shows that no other file, such as a temporary one, is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"model.raf", "modes.nodes.npy", "modes.periods.npy", "modes.shapes.npy",
                                               "shapes.nodes.npy", "shapes.periods.npy", "shapes.shapes.npy"}));
  }
}

// numpy itself, where Debian's python3-numpy is installed.
TEST(RafdumpModes, NumpyLoadsTheFiles) {
  // Any nonzero status, be it a missing interpreter or a missing module, skips the test instead of
  // failing it.
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "numpy is not installed for /usr/bin/python3";
  }
  const std::string dir = folder_with(byte_model(15, false));
  ASSERT_EQ(run_rafdump(dir, {"--modes", "--npy", "m", kFile}, kFile).exit_code, 0);
  const std::string script =
      "import numpy as np\n"
      "s = np.load('m.shapes.npy'); p = np.load('m.periods.npy'); n = np.load('m.nodes.npy')\n"
      "print(s.shape, s.dtype, p.tolist(), n.tolist(), repr(s[1, 2, 5]))\n";
  write_file(dir + "/check.py", script);
  // The script loads its files by relative names, so it has to run in the folder. Its error text
  // goes to out.txt as well, which the assertion prints when the script fails.
  const std::string command = "cd '" + dir + "' && /usr/bin/python3 check.py > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir + "/out.txt");
  // s[1, 2, 5]: component rZ of node 3 in mode 2.
  EXPECT_EQ(read_file(dir + "/out.txt"), "(2, 3, 6) float64 [2.5, 1.25] [1001, 1002, 1003] -0.00023600000000000002\n");
}

TEST(RafdumpModes, NpyIsNeverWrittenOverAResultFile) {
  const std::string dir = folder_with(byte_model(15, false));
  // The third of the three files would replace a result file: none is
  // written, and the result file stays.
  std::filesystem::copy_file(dir + "/" + kFile, dir + "/m.shapes.npy");
  // With stem m the shapes file is the last of the three, so the two checks for absent files below
  // show that all names are tested before the first file is written.
  const DumpResult modes = run_rafdump(dir, {"--modes", "--npy", "m", kFile}, kFile, DumpOptions{"", {"m.shapes.npy"}});
  EXPECT_EQ(modes.exit_code, 1);
  EXPECT_EQ(modes.err, "rafdump: m.shapes.npy: a RAFLIB result file has this name; it is never written over\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/m.periods.npy"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/m.nodes.npy"));
  // Here the output name is the input file itself.
  const DumpResult array = run_rafdump(dir, {"--array", "EIGPER", "--npy", kFile, kFile}, kFile);
  EXPECT_EQ(array.exit_code, 1);
  EXPECT_EQ(array.err, "rafdump: model.raf: a RAFLIB result file has this name; it is never written over\n");
  // Any other file of that name is replaced whole.
  write_file(dir + "/old.npy", std::string(100000, 'x'));
  // The old file is far longer than the two periods need. read_npy wants the data to end exactly
  // where the shape says, so a tail of x characters would fail it.
  EXPECT_EQ(run_rafdump(dir, {"--array", "EIGPER", "--npy", "old.npy", kFile}, kFile).exit_code, 0);
  NpyArray a;
  std::string why;
  EXPECT_TRUE(read_npy(read_file(dir + "/old.npy"), a, why)) << why;
}

TEST(RafdumpModes, AnNpyFileThatCannotBeMadeIsNamed) {
  const std::string dir = folder_with(byte_model(15, false));
  // The folder "missing" does not exist. The message names the periods file, the first one to be
  // created.
  const DumpResult r = run_rafdump(dir, {"--modes", "--npy", "missing/m", kFile}, kFile);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "rafdump: missing/m.periods.npy: cannot create the file: No such file or directory (system error 2)\n");
}

TEST(RafdumpCommandLine, HelpAndVersionToAFullDiskFail) {
  for (const std::string option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // On Linux every write to /dev/full fails for lack of space, so text that did not get out must
    // end in exit code 1 and not pass as printed.
    const DumpResult r = run_rafdump(temp_dir(), {option}, "", DumpOptions{"/dev/full", {}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "rafdump: cannot write to standard output\n");
  }
}

TEST(RafdumpArray, NumberNamesTheCatalogueArrayAndItsStep) {
  ResultFile f = byte_model(15, false);
  f.steps = 3;
  // Gives step 2 of DISPL 18 values of 0.25. File array 113 below must be traced back to that name
  // and that step.
  f.step_values = {{.name = "DISPL", .step = 2, .doubles = std::vector<double>(18, 0.25)}};
  const std::string dir = folder_with(f);
  struct Case {
    std::string number, json;
  };
  const std::vector<Case> cases = {
      {"110", "{\"name\":\"EIGPER\",\"file_array\":110,\"step\":1,\"type\":\"DP\",\"count\":2,\"values\":[2.5,1.25]}\n"},
      {"106", "{\"name\":\"MNPEX\",\"file_array\":106,\"step\":1,\"type\":\"IN\",\"count\":3,"
              "\"values\":[1001,1002,1003]}\n"},
      {"113", "{\"name\":\"DISPL\",\"file_array\":113,\"step\":2,\"type\":\"DP\",\"count\":18,\"values\":["
              "0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25]}\n"},
  };
  for (const Case& c : cases) {
    const DumpResult r = run_rafdump(dir, {"--number", c.number, "--json", kFile}, kFile);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.json);
  }
  // An array no catalogue names: its type by its data type.
  RafFileBytes b;
  // Array 5 has data type 2 and two values, allocated and current. With no catalogue the name
  // comes out as null, there is no "step" key, and the type is shown as SP.
  b.arrays = {{5, 2, 2, 2, single_bytes(std::vector<float>{0.5f, -1.5f})}};
  const DumpResult bare = run_rafdump(folder_with_bytes(build_raf_bytes(b)), {"--number", "5", "--json", kFile}, kFile);
  EXPECT_EQ(bare.exit_code, 0) << bare.err;
  EXPECT_EQ(bare.out, "{\"name\":null,\"file_array\":5,\"type\":\"SP\",\"count\":2,\"values\":[0.5,-1.5]}\n");
}

}  // namespace
}  // namespace vinta::testing
