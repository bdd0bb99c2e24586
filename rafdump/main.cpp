// rafdump's command line.
#include <CLI/CLI.hpp>

#include "platform/units.h"
#include "raflib/raflib.h"
#include "rafdump/rafdump.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
  vinta::Runtime runtime;
  const vinta::RuntimeScope scope(runtime);
  using vinta::rafdump::Format;
  vinta::rafdump::Options options;
  CLI::App app{"Shows what a RAFLIB result file holds and writes its arrays and eigenmodes at full precision.",
               "rafdump"};
  app.set_version_flag("--version", std::string(vinta::rafdump::kVersion));
  bool csv = false, json = false;
  app.add_option("FILE", options.file, "the result file (.raf); it is only read")->required();
  auto* array = app.add_option("--array", options.array, "write the values of the catalogued array NAME");
  auto* number = app.add_option("--number", options.number, "write the values of file array K")
                     ->check(CLI::Range(1, 99999999));
  auto* step = app.add_option("--step", options.step, "step of a post or restart array (default 1)");
  auto* modes = app.add_flag("--modes", options.modes, "write the eigenmodes as one table");
  auto* as_csv = app.add_flag("--csv", csv, "comma-separated values with a header line");
  auto* as_json = app.add_flag("--json", json, "one JSON document");
  auto* npy = app.add_option("--npy", options.npy, "write the array as a NumPy .npy file OUT");
  array->excludes(number)->excludes(modes);
  number->excludes(modes)->excludes(step);
  modes->excludes(step);
  as_csv->excludes(as_json)->excludes(npy);
  as_json->excludes(npy)->excludes(modes);
  // The one place where the command-line library reports by exception.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? vinta::rafdump::kDone : vinta::rafdump::kUsage;
  }
  // Combinations the options alone do not rule out.
  std::string misuse;
  if (!options.npy.empty() && options.array.empty() && number->count() == 0) misuse = "--npy needs --array or --number";
  if (step->count() > 0 && options.array.empty()) misuse = "--step needs --array";
  if (!misuse.empty()) {
    vinta::rafdump::report(misuse);
    vinta::rafdump::report("Run with --help for more information.");
    return vinta::rafdump::kUsage;
  }
  if (csv) options.format = Format::Csv;
  if (json) options.format = Format::Json;
  if (!options.npy.empty()) options.format = Format::Npy;
  vinta::RAFINI(0);
  return vinta::rafdump::RDMAIN(options);
}
