/*
 * Turns a list of named arrays into a complete result file for tests. write_result_file has
 * lay_out number the arrays, build the three catalogue arrays and list the file places of each
 * entry; one of two backends then walks the entries and writes the values that values_for picks
 * for each step. Both backends work from the same Layout, so places and catalogue do not depend on
 * the computer type. The Layout points into the ResultFile, which must stay unchanged until
 * writing is done. eigen_model builds a ResultFile whose periods and mode values follow from
 * simple formulas, so a test can compute what it should read back.
 */
#include "tests/support/result_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <gtest/gtest.h>

#include "catalogue/model.h"
#include "dms/name_code.h"
#include "raflib/raflib.h"
#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"
#include "tests/support/raf_writer.h"

namespace vinta::testing {

namespace {

namespace cat = vinta::catalogue;

// RAFLIB data types.
constexpr std::int32_t kInteger = 1;
constexpr std::int32_t kSingle = 2;
constexpr std::int32_t kDouble = 3;

constexpr std::int32_t kCatalogueArrays = 3;
constexpr std::int32_t kExtraArrayNumbers = 8;

// An array of the writer with its catalogue record and its places in the file.
struct Entry {
  // Borrowed: points into ResultFile::arrays or, for the catalogue entries, into the static
  // own_arrays of lay_out.
  const ResultArray* array = nullptr;
  std::int32_t number = 0;
  std::array<std::int32_t, cat::kRecordLength> record{};
  std::vector<std::pair<std::int32_t, std::int32_t>> places;  // (file array number, step)
};

// Borrowed pointers to the vectors of one array or one step entry. All three are set; file_type
// decides which one a backend reads.
struct Values {
  const std::vector<std::int32_t>* ints;
  const std::vector<float>* floats;
  const std::vector<double>* doubles;
};

// Must branch exactly as file_type does, or the catalogued count would belong to another vector
// than the one written. An unknown type key counts as integers.
std::int32_t value_count(const ResultArray& a) {
  const cat::TypeKey* type = cat::find_type(a.type);
  if (type == nullptr || type->code == 1) return static_cast<std::int32_t>(a.ints.size());
  if (type->code == 2 || type->real_flag != 0) return static_cast<std::int32_t>(a.floats.size());
  return static_cast<std::int32_t>(a.doubles.size());
}

// RAFLIB type of the values on file: RE arrays are single precision there.
std::int32_t file_type(const ResultArray& a) {
  const cat::TypeKey* type = cat::find_type(a.type);
  if (type == nullptr || type->code == 1) return kInteger;
  if (type->code == 2 || type->real_flag != 0) return kSingle;
  return kDouble;
}

Values values_for(const ResultFile& file, const ResultArray& a, std::int32_t step) {
  for (const StepValues& v : file.step_values) {
    // Steps 0 (the static place) and 1 use the array's own values even if an entry names them. The
    // first match wins and replaces all three vectors, so an entry must fill the one that fits the
    // array's type.
    if (v.name == a.name && v.step == step && step >= 2) return {&v.ints, &v.floats, &v.doubles};
  }
  return {&a.ints, &a.floats, &a.doubles};
}

struct Layout {
  std::vector<Entry> entries;
  std::vector<std::int32_t> numraf;
  std::vector<std::int32_t> keyraf;
  std::vector<std::int32_t> iarrnm;
  std::int32_t highest_place = 0;
};

Layout lay_out(const ResultFile& file) {
  Layout layout;
  // Sequence numbers, counted in list order as bookings count them; the
  // writer's own three catalogue arrays come first.
  std::int32_t counted_static = kCatalogueArrays;
  // Unlike the static counter, these start at 0, so the first post or restart array gets number 1.
  std::int32_t counted_post = 0;
  std::int32_t counted_restart = 0;
  std::vector<std::int32_t> used_numbers;
  for (const ResultArray& a : file.arrays) {
    Entry e;
    e.array = &a;
    const cat::CategoryKey* category = cat::find_category(a.category);
    const cat::TypeKey* type = cat::find_type(a.type);
    const std::int32_t code = category != nullptr ? category->code : 0;
    if (category != nullptr) {
      // One category may advance several counters. An array that is not stored still counts, which
      // leaves a gap at its place in the file.
      counted_static += category->counted_static ? 1 : 0;
      counted_post += category->counted_post ? 1 : 0;
      counted_restart += category->counted_restart ? 1 : 0;
    }
    e.record[cat::kRecType - 1] = type != nullptr ? type->code : 0;
    e.record[cat::kRecWordsPerElement - 1] = type != nullptr ? type->words_per_element : 0;
    e.record[cat::kRecCount - 1] = a.recorded_count >= 0 ? a.recorded_count : value_count(a);
    e.record[cat::kRecCategory - 1] = code;
    if (code != 0) {
      // The record takes the current value of all three counters, including those this array did
      // not advance. An array without a category code keeps zeros here.
      e.record[cat::kRecQ1 - 1] = counted_static;
      e.record[cat::kRecQ2 - 1] = counted_post;
      e.record[cat::kRecQ3 - 1] = counted_restart;
    }
    e.record[cat::kRecRealFlag - 1] = type != nullptr ? type->real_flag : 0;
    e.number = a.writer_number;
    if (e.number > 0) used_numbers.push_back(e.number);
    layout.entries.push_back(e);
  }
  // A second pass, because a number given explicitly late in the list must already be reserved.
  // With 12 taken and two arrays left to number from 11 on, they get 11 and 13.
  std::int32_t next = cat::kFirstNamed;
  for (Entry& e : layout.entries) {
    if (e.number > 0) continue;
    while (std::find(used_numbers.begin(), used_numbers.end(), next) != used_numbers.end()) ++next;
    e.number = next;
    used_numbers.push_back(next);
  }
  // Starting one below the first named number makes an empty list work: the catalogue arrays then
  // take the first three named numbers.
  std::int32_t highest = cat::kFirstNamed - 1;
  for (std::int32_t n : used_numbers) highest = std::max(highest, n);

  // These overrides change only the recorded counts. The places below use the counted values, so a
  // test can make the catalogue disagree with the file.
  const std::int32_t ns = file.ns >= 0 ? file.ns : counted_static;
  const std::int32_t np = file.np >= 0 ? file.np : counted_post;
  const std::int32_t nr = file.nr >= 0 ? file.nr : counted_restart;
  const std::int32_t l = file.record_length;
  const std::int32_t n = file.highest_number >= 0 ? file.highest_number : highest + kCatalogueArrays;
  // Multiplied in 64 bits so that a large record length or highest number does not overflow; a
  // negative product becomes an empty array.
  const std::int64_t keyraf_words = std::max<std::int64_t>(std::int64_t{l} * n, 0);
  const std::int64_t iarrnm_words = std::max<std::int64_t>(2 * std::int64_t{n}, 0);

  // The writer's catalogue arrays: -AR-, static sequence numbers 1 to 3.
  const std::array<std::pair<std::string_view, std::int64_t>, kCatalogueArrays> own = {
      {{cat::kNumrafName, cat::kNumrafWords}, {cat::kKeyrafName, keyraf_words}, {cat::kIarrnmName, iarrnm_words}}};
  // Static because the entries keep pointers to these arrays after lay_out returns. They carry
  // only names; their values are in the Layout.
  static std::array<ResultArray, kCatalogueArrays> own_arrays;
  for (std::int32_t i = 0; i < kCatalogueArrays; ++i) {
    own_arrays[static_cast<std::size_t>(i)].name = std::string(own[static_cast<std::size_t>(i)].first);
    Entry e;
    e.array = &own_arrays[static_cast<std::size_t>(i)];
    e.number = highest + 1 + i;
    // The qualified cat::kCatalogueArrays is the category code, not the count of three used in the
    // loop. The fifth word is the static sequence number, 1 to 3, which the place step reads back.
    e.record = {1, 1, static_cast<std::int32_t>(own[static_cast<std::size_t>(i)].second), cat::kCatalogueArrays,
                i + 1, 0, 0, 0, 0, 0};
    layout.entries.push_back(e);
  }

  layout.numraf.assign(cat::kNumrafWords, 0);
  layout.numraf[cat::kStaticCount - 1] = counted_static;
  layout.numraf[cat::kPostCount - 1] = counted_post;
  layout.numraf[cat::kRestartCount - 1] = counted_restart;
  layout.numraf[cat::kStaticArrays - 1] = ns;
  layout.numraf[cat::kPostArrays - 1] = np;
  layout.numraf[cat::kRestartArrays - 1] = nr;
  layout.numraf[cat::kRecordLengthWord - 1] = l;
  layout.numraf[cat::kHighestNumberWord - 1] = n;
  layout.numraf[cat::kNameCharsWord - 1] = cat::kMaxNameChars;
  layout.numraf[cat::kBaseWord - 1] = file.base;
  layout.keyraf.assign(static_cast<std::size_t>(keyraf_words), 0);
  layout.iarrnm.assign(static_cast<std::size_t>(iarrnm_words), 0);

  for (Entry& e : layout.entries) {
    // An override of the highest number can leave an entry without a record and name, but its
    // values are still placed below.
    if (e.number >= 1 && e.number <= n) {
      // With records of 10 words, number 11 starts at index 100, and its name pair is at indices
      // 20 and 21.
      const std::size_t at = static_cast<std::size_t>(std::int64_t{l} * (e.number - 1));
      // A record length below the full record cuts the record off; a longer one leaves the extra
      // words zero.
      for (std::int32_t w = 0; w < std::min(l, cat::kRecordLength); ++w) {
        layout.keyraf[at + static_cast<std::size_t>(w)] = e.record[static_cast<std::size_t>(w)];
      }
      const auto [nam1, nam2] = coded_name(e.array->name);
      layout.iarrnm[static_cast<std::size_t>(2 * (e.number - 1))] = nam1;
      layout.iarrnm[static_cast<std::size_t>(2 * (e.number - 1) + 1)] = nam2;
    }

    // Places: static block, then the post and restart parts of each step block.
    if (!e.array->stored) continue;
    const std::int32_t code = e.record[cat::kRecCategory - 1];
    const std::int32_t q1 = e.record[cat::kRecQ1 - 1];
    const std::int32_t q2 = e.record[cat::kRecQ2 - 1];
    const std::int32_t q3 = e.record[cat::kRecQ3 - 1];
    // The two combined categories also match in_post or in_restart, so such an array has a static
    // copy and one more in each step block.
    const bool in_static = code == cat::kStructure || code == cat::kControl || code == cat::kGlobal ||
                           code == cat::kExclusive || code == cat::kCatalogueArrays ||
                           code == cat::kStructurePost || code == cat::kStructureRestart;
    const bool in_post = code == cat::kPost || code == cat::kStructurePost;
    const bool in_restart = code == cat::kRestart || code == cat::kStructureRestart;
    // Arrays are placed as the writer laid them out, whatever 101 claims.
    if (e.array->file_number > 0) {
      // A single place as step 1, so values_for gives the array's own values.
      e.places.emplace_back(e.array->file_number, 1);
    } else {
      if (in_static) e.places.emplace_back(cat::kFileBase + q1, 0);
      for (std::int32_t s = 1; s <= file.steps; ++s) {
        // Each step block holds all post arrays, then all restart arrays. With 6 static, 2 post
        // and 1 restart arrays, step 1 takes 7 to 9 above the base; in step 2 the block offset is
        // 3, so the first post array is at 10 and the restart array at 12.
        const std::int32_t block = (s - 1) * (counted_post + counted_restart);
        if (in_post) e.places.emplace_back(cat::kFileBase + counted_static + block + q2, s);
        if (in_restart) {
          e.places.emplace_back(cat::kFileBase + counted_static + counted_post + block + q3, s);
        }
      }
    }
    for (const auto& place : e.places) layout.highest_place = std::max(layout.highest_place, place.first);
  }
  // Runs after the places are fixed, so a patch changes what the catalogue says but not where
  // anything is written. Its arrays may change length too: the backends take the size from the
  // vectors.
  if (file.patch_catalogue) file.patch_catalogue(layout.numraf, layout.keyraf, layout.iarrnm);
  return layout;
}

// The catalogue arrays are the last three entries.
const std::vector<std::int32_t>& catalogue_values(const Layout& layout, std::size_t index) {
  // Valid only for an index that is_catalogue_entry accepts; any other would fall through to
  // iarrnm.
  const std::size_t first = layout.entries.size() - kCatalogueArrays;
  if (index == first) return layout.numraf;
  if (index == first + 1) return layout.keyraf;
  return layout.iarrnm;
}

bool is_catalogue_entry(const Layout& layout, std::size_t index) {
  // Adding to the index instead of subtracting from the size keeps the unsigned arithmetic from
  // wrapping.
  return index + kCatalogueArrays >= layout.entries.size();
}

std::int32_t write_own_type(const std::string& path, const ResultFile& file, const Layout& layout,
                            std::int32_t max_arrays) {
  RAFINI(0);
  std::int32_t status = 0;
  raf_create(kWriterUnit, path, max_arrays, status);
  // The first negative status ends the writing. A failed raf_create skips the loop altogether.
  for (std::size_t i = 0; i < layout.entries.size() && status >= 0; ++i) {
    const Entry& e = layout.entries[i];
    for (const auto& [number, step] : e.places) {
      if (status < 0) break;
      if (is_catalogue_entry(layout, i)) {
        raf_write_ints(kWriterUnit, number, catalogue_values(layout, i), status);
        continue;
      }
      const Values v = values_for(file, *e.array, step);
      switch (file_type(*e.array)) {
        case kInteger:
          raf_write_ints(kWriterUnit, number, *v.ints, status);
          break;
        case kSingle:
          raf_write_singles(kWriterUnit, number, *v.floats, status);
          break;
        default:
          raf_write_doubles(kWriterUnit, number, *v.doubles, status);
          break;
      }
    }
  }
  // A status of its own, so that closing cannot hide an earlier error. The close is attempted even
  // after a failure, and its error is returned only if the writing had none.
  std::int32_t close_status = 0;
  raf_close(kWriterUnit, close_status);
  RAFINI(0);
  return status < 0 ? status : (close_status < 0 ? close_status : 0);
}

std::int32_t write_foreign_type(const std::string& path, const ResultFile& file, const Layout& layout,
                                std::int32_t max_arrays) {
  RafFileBytes bytes;
  bytes.max_arrays = max_arrays;
  bytes.computer_type = file.computer_type;
  bytes.big_endian = file.big_endian;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const Entry& e = layout.entries[i];
    for (const auto& [number, step] : e.places) {
      // Starts as an integer array, which is already right for the catalogue entries; the others
      // set their type below.
      RafArrayBytes a{number, kInteger, 0, 0, {}};
      if (is_catalogue_entry(layout, i)) {
        // The value bytes are made without regard to byte order; bytes.big_endian alone carries it
        // to build_raf_bytes.
        a.data = int_bytes(catalogue_values(layout, i));
        a.allocated = a.current = static_cast<std::int32_t>(catalogue_values(layout, i).size());
      } else {
        const Values v = values_for(file, *e.array, step);
        a.type = file_type(*e.array);
        switch (a.type) {
          case kInteger:
            a.data = int_bytes(*v.ints);
            a.current = static_cast<std::int32_t>(v.ints->size());
            break;
          case kSingle:
            a.data = single_bytes(*v.floats);
            a.current = static_cast<std::int32_t>(v.floats->size());
            break;
          default:
            a.data = double_bytes(*v.doubles);
            a.current = static_cast<std::int32_t>(v.doubles->size());
            break;
        }
        a.allocated = a.current;
      }
      bytes.arrays.push_back(std::move(a));
    }
  }
  write_bytes(path, build_raf_bytes(bytes));
  return 0;
}

}  // namespace

std::int32_t write_result_file(const std::string& path, const ResultFile& file) {
  const Layout layout = lay_out(file);
  // The limit follows the highest place really used, not the recorded counts: a highest place of
  // 109 gives 117.
  const std::int32_t max_arrays = file.max_arrays > 0 ? file.max_arrays : layout.highest_place + kExtraArrayNumbers;
  if (file.computer_type == 0) return write_own_type(path, file, layout, max_arrays);
  return write_foreign_type(path, file, layout, max_arrays);
}

// The pointer goes into file.arrays, so adding or removing arrays can invalidate it.
ResultArray* find_array(ResultFile& file, std::string_view name) {
  for (ResultArray& a : file.arrays) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// Later arrays move up in the list, so lay_out can give them lower sequence and writer numbers
// than before.
void remove_array(ResultFile& file, std::string_view name) {
  std::erase_if(file.arrays, [&](const ResultArray& a) { return a.name == name; });
}

std::pair<std::int32_t, std::int32_t> coded_name(std::string_view name) {
  std::int32_t nam1 = 0;
  std::int32_t nam2 = 0;
  vinta::dms::code_name(name, false, nam1, nam2);
  return {nam1, nam2};
}

// Needs a row_length of at least 1, since the first header word is written unconditionally. Two
// lines at 80 give 3 rows, 240 words and a header of 80, 3, 1, 3; the first line starts at index
// 80.
std::vector<std::int32_t> title_words(const std::vector<std::string>& lines, std::int32_t row_length) {
  const auto rows = static_cast<std::int32_t>(lines.size()) + 1;
  std::vector<std::int32_t> words(static_cast<std::size_t>(rows) * static_cast<std::size_t>(row_length), ' ');
  // Everything was filled with blanks; the header row needs zeros in its unused words.
  std::fill(words.begin(), words.begin() + row_length, 0);
  words[0] = row_length;
  if (row_length > 1) words[1] = rows;
  if (row_length > 2) words[2] = 1;
  if (row_length > 3) words[3] = rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = (i + 1) * static_cast<std::size_t>(row_length);
    // One character per word; text beyond the row length is dropped.
    for (std::size_t j = 0; j < lines[i].size() && j < static_cast<std::size_t>(row_length); ++j) {
      // Through unsigned char, so that bytes above 127 do not become negative words.
      words[at + j] = static_cast<unsigned char>(lines[i][j]);
    }
  }
  return words;
}

// Modes count from 1: the periods are 2.5, 1.25 and so on, falling with m.
double model_period(std::int32_t m) { return 2.5 / m; }

// While m, n and c are single digits, the decimals spell them out, so a misplaced value shows
// where it came from. Mode 1, node 2, component 3 gives 0.123, negative because 2 + 3 is odd;
// component 4 gives +0.000124, as rotations are a thousandth in scale.
double model_component(std::int32_t m, std::int32_t n, std::int32_t c) {
  const double magnitude = (c <= 3 ? 1.0 : 1.0e-3) * (0.1 * m + 0.01 * n + 0.001 * c);
  return (n + c) % 2 == 0 ? magnitude : -magnitude;
}

ResultFile eigen_model(const EigenModel& model) {
  ResultFile file;
  std::vector<std::int32_t> mstru;
  if (model.registry) {
    // Identifiers 1 and 2 are the layout flag and the registry offset.
    constexpr std::int32_t kOffset = 10;
    constexpr std::int32_t kCapacity = 10;
    const std::array<std::string_view, 5> ids = {"IDXFLG", "IDXOFS", "NNP", "MXGLPR", "NEIG"};
    // Ten words before the registry, five of registry header and ten name pairs make 35 words;
    // only the first five pairs are filled.
    mstru.assign(kOffset + 5 + 2 * kCapacity, 0);
    mstru[0] = -1;
    mstru[1] = kOffset;
    mstru[2] = model.nnp;
    mstru[3] = model.mxglpr;
    mstru[4] = model.neig;
    mstru[kOffset + 0] = kCapacity;
    mstru[kOffset + 1] = model.registry_unit;
    mstru[kOffset + 2] = static_cast<std::int32_t>(ids.size());
    mstru[kOffset + 3] = model.registry_case;
    mstru[kOffset + 4] = model.registry_quiet;
    // k counts from 1 to match the identifier's position: the pair for k = 1 lands at indices 15
    // and 16, right after the header, and the one for k = 5 at 23 and 24.
    for (std::size_t k = 1; k <= ids.size(); ++k) {
      const auto [nam1, nam2] = coded_name(ids[k - 1]);
      mstru[kOffset + 3 + 2 * k] = nam1;
      mstru[kOffset + 4 + 2 * k] = nam2;
    }
  } else {
    mstru.assign(200, 0);
    mstru[0] = model.nnp;
    mstru[41] = model.mxglpr;
    mstru[72] = model.neig;
  }
  std::vector<std::int32_t> nodes = model.node_numbers;
  if (nodes.empty()) {
    for (std::int32_t n = 1; n <= model.nnp; ++n) nodes.push_back(1000 + n);
  }

  // The order of these calls matters: lay_out derives sequence and writer numbers from it, so a
  // new array in the middle shifts those behind it.
  file.arrays.push_back({.name = "MSTRU", .category = "STRU", .type = "IN", .ints = mstru});
  file.arrays.push_back({.name = "ICTEXT", .category = "STRU", .type = "IN", .ints = title_words(model.title)});
  file.arrays.push_back({.name = "MNPEX", .category = "STRU", .type = "IN", .ints = nodes});
  file.arrays.push_back({.name = "MCONTR", .category = "CTRL", .type = "IN", .ints = {1, 2, 3, 4}});
  file.arrays.push_back({.name = "MGLRES", .category = "GLOB", .type = "IN", .ints = {model.nnp, model.neig, 0}});
  file.arrays.push_back({.name = "TGLRES", .category = "GLOB", .type = "DP", .doubles = {0.0, 1.5, -2.25}});
  file.arrays.push_back({.name = "DISPL", .category = "POST", .type = "DP",
                         .doubles = std::vector<double>(static_cast<std::size_t>(6 * model.nnp), 0.5)});

  std::vector<double> periods;
  std::vector<double> modes;
  for (std::int32_t m = 1; m <= model.neig; ++m) {
    periods.push_back(model_period(m));
    for (std::int32_t n = 1; n <= model.nnp; ++n) {
      // Components run fastest, then nodes, then modes. With 3 nodes a mode takes 18 values, so
      // mode 2 starts at index 18.
      for (std::int32_t c = 1; c <= 6; ++c) modes.push_back(model_component(m, n, c));
    }
  }
  ResultArray eigper{.name = "EIGPER", .category = "EXCL", .type = model.eigen_type};
  ResultArray eigmod{.name = "EIGMOD", .category = "EXCL", .type = model.eigen_type};
  // Single precision values must go into floats, the vector the backends read for RE; the
  // conversion rounds them, so compare with model_component cast to float.
  if (model.eigen_type == "RE") {
    eigper.floats.assign(periods.begin(), periods.end());
    eigmod.floats.assign(modes.begin(), modes.end());
  } else {
    eigper.doubles = periods;
    eigmod.doubles = modes;
  }
  file.arrays.push_back(std::move(eigper));
  file.arrays.push_back(std::move(eigmod));
  return file;
}

std::string eigen_model_file(const EigenModel& model, std::int32_t computer_type, bool big_endian) {
  ResultFile f = eigen_model(model);
  f.computer_type = computer_type;
  f.big_endian = big_endian;
  const std::string path = temp_dir() + "/model.raf";
  // A failed write is recorded as a test failure but does not stop here, so the path is returned
  // in either case.
  EXPECT_EQ(write_result_file(path, f), 0);
  return path;
}

}  // namespace vinta::testing
