// A work array with the program's array-name table, and a result file
// opened and catalogued in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/words.h"
#include "tests/support/capture.h"
#include "tests/support/result_file.h"

namespace vinta::testing {

inline constexpr std::int32_t kResultUnit = 22;
inline constexpr std::int32_t kMessageUnit = 17;
inline constexpr std::int32_t kLibraryUnit = 23;
inline constexpr std::int32_t kTableEntries = 35;
inline constexpr std::int32_t kNameChars = 6;

// The main routine's table: MSTRU, MSCRA, TSCRA, ICTEXT, MNPEX, EIGMOD,
// EIGPER at 11 to 17, MGLRES and TGLRES at 19 and 20.
inline std::string program_table() {
  std::string table(kTableEntries * kNameChars, ' ');
  const std::vector<std::pair<int, std::string>> named = {{11, "MSTRU"},  {12, "MSCRA"},  {13, "TSCRA"},
                                                          {14, "ICTEXT"}, {15, "MNPEX"},  {16, "EIGMOD"},
                                                          {17, "EIGPER"}, {19, "MGLRES"}, {20, "TGLRES"}};
  for (const auto& [k, name] : named) table.replace((k - 1) * kNameChars, name.size(), name);
  return table;
}

struct WorkArray {
  std::vector<std::int32_t> memory;
  Words iw;
  explicit WorkArray(std::int64_t words = 200000)
      : memory(static_cast<std::size_t>(words), -7),
        iw{reinterpret_cast<std::byte*>(memory.data()), words} {}
  std::int32_t nwiwa() const { return static_cast<std::int32_t>(iw.size); }
};

// Writes the file, opens it on unit 22 and catalogues it; returns INIDMS's
// status. What unit 17 receives goes to `messages`.
inline std::int32_t open_result(WorkArray& work, const ResultFile& file, std::string* messages = nullptr,
                                const std::string& table = program_table()) {
  const std::string path = temp_dir() + "/model.raf";
  if (write_result_file(path, file) != 0) return -99;
  std::vector<char> name(256, ' ');
  std::copy(path.begin(), path.end(), name.begin());
  std::int32_t status = 0;
  INIRAF("OLD", name, 1, kResultUnit, 6, kLibraryUnit, status);
  if (status < 0) return -98;
  const std::string out = capture_unit(kMessageUnit, [&] {
    INIDMS(work.iw, work.nwiwa(), table, kTableEntries, kNameChars, kResultUnit, kMessageUnit, status);
  });
  if (messages != nullptr) *messages = out;
  return status;
}

}  // namespace vinta::testing
