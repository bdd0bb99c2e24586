// Result files for tests: a list of named arrays with their category and
// type keys and their values, written with the writer's catalogue (file
// arrays 101 to 103) and every array at the file array number its category
// and sequence numbers give, as the analysis program lays a file out.
//
// Own-type files are written through the library (raf_writer.h); files of
// another computer type are laid out byte by byte (raf_bytes.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vinta::testing {

struct ResultArray {
  std::string name{};                 // 1 to 8 characters
  std::string category = "STRU";    // SKIP, SCRA, STRU, CTRL, GLOB, POST, REST, S+RS, S+PO, EXCL, ...
  std::string type = "IN";          // IN, SP, RE, DP
  std::vector<std::int32_t> ints{};   // IN
  std::vector<float> floats{};        // SP and RE (RE: single precision on file)
  std::vector<double> doubles{};      // DP
  // The writer's array number (its catalogue record and name pair); 0: the
  // next free number from 11 on, in list order.
  std::int32_t writer_number = 0;
  // Element count recorded in the catalogue; -1: the number of values.
  std::int32_t recorded_count = -1;
  // false: catalogued but not written into the file.
  bool stored = true;
  // File array number to write the values at instead of the derived one
  // (0: derived). The catalogue keeps the derived sequence numbers.
  std::int32_t file_number = 0;
};

// Values of a post or restart array for a later step block (2, 3, ...);
// step blocks without an entry repeat the array's own values.
struct StepValues {
  std::string name{};
  std::int32_t step = 2;
  std::vector<std::int32_t> ints{};
  std::vector<float> floats{};
  std::vector<double> doubles{};
};

struct ResultFile {
  std::vector<ResultArray> arrays{};
  std::int32_t steps = 1;                 // step blocks written for post and restart arrays
  std::vector<StepValues> step_values{};
  // Writer catalogue (file array 101). -1: derived from the categories.
  std::int32_t ns = -1;
  std::int32_t np = -1;
  std::int32_t nr = -1;
  std::int32_t record_length = 10;        // L, word 7; records of 102 are L words
  std::int32_t highest_number = -1;       // N, word 8; -1: the writer's highest number
  std::int32_t base = 100;                // word 10
  // Last changes to the three catalogue arrays just before they are written.
  std::function<void(std::vector<std::int32_t>& numraf, std::vector<std::int32_t>& keyraf,
                     std::vector<std::int32_t>& iarrnm)>
      patch_catalogue{};
  // Backend: 0 writes an own-type file through the library; any other
  // computer type lays the bytes out itself (big_endian: values reversed).
  std::int32_t computer_type = 0;
  bool big_endian = false;
  std::int32_t max_arrays = 0;            // 0: the highest file array number + 8
};

// Writes the file; returns 0 or the status of the library call that failed.
// The own-type backend initialises RAFLIB with RAFINI(0) before and after
// writing, on unit kWriterUnit.
inline constexpr std::int32_t kWriterUnit = 41;
std::int32_t write_result_file(const std::string& path, const ResultFile& file);

// The array of that name (the first one), nullptr when there is none.
ResultArray* find_array(ResultFile& file, std::string_view name);
// Removes every array of that name.
void remove_array(ResultFile& file, std::string_view name);

// The DMS name code of a name (as in file array 103).
std::pair<std::int32_t, std::int32_t> coded_name(std::string_view name);

// ICTEXT with rows of row_length words: row 1 the header (L, rows in all,
// the row before the first text line = 1, the row of the last one), then
// one row per line, blank-filled.
std::vector<std::int32_t> title_words(const std::vector<std::string>& lines, std::int32_t row_length = 80);

// A typical eigenmode model: MSTRU, ICTEXT and MNPEX (STRU, IN), a control
// array, MGLRES (GLOB, IN) and TGLRES (GLOB, DP), a post array for the step
// blocks, and EIGPER and EIGMOD (EXCL, DP or RE).
struct EigenModel {
  std::int32_t nnp = 3;
  std::int32_t neig = 2;
  std::int32_t mxglpr = 12;
  std::vector<std::string> title = {"EIGENMODE TEST MODEL", "SECOND TITLE LINE"};
  std::string eigen_type = "DP";          // EIGMOD and EIGPER: DP or RE
  // MSTRU in the registry layout (identifiers IDXFLG, IDXOFS, NNP, MXGLPR,
  // NEIG at 1 to 5, registry from word 11) instead of the fixed layout
  // (NNP at word 1, MXGLPR at 42, NEIG at 73; 200 words).
  bool registry = false;
  std::int32_t registry_unit = 0;
  std::int32_t registry_case = 0;
  std::int32_t registry_quiet = 0;
  std::vector<std::int32_t> node_numbers{};  // MNPEX; empty: 1001, 1002, ...
};

// Period of mode m (1-based) and component c (1 to 6: dX, dY, dZ, rX, rY,
// rZ) of node n in mode m, as the model stores them.
double model_period(std::int32_t m);
double model_component(std::int32_t m, std::int32_t n, std::int32_t c);

ResultFile eigen_model(const EigenModel& model = {});

// Writes the eigenmode model for a computer type (0: this one's, through
// the library; otherwise laid out byte by byte) into a fresh folder as
// model.raf, and returns its path.
std::string eigen_model_file(const EigenModel& model, std::int32_t computer_type, bool big_endian);

}  // namespace vinta::testing
