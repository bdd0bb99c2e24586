// Lays out the bytes of a RAFLIB file from the file format alone, without
// the library, so that reading can be tested against files the library did
// not write: other byte orders, old versions, damaged control records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vinta::testing {

struct RafArrayBytes {
  std::int32_t number;
  std::int32_t type;
  std::int32_t allocated;
  std::int32_t current;
  // Elements in little-endian byte order; reversed per element (4 bytes, or
  // 8 for type 3, 1 for type 5) in a big-endian file.
  std::vector<std::byte> data;
  // File address written into the entry; 0 places the area after the
  // previous one (the areas are laid out in the order given) as a run of
  // whole records. At a given address only `data` is written.
  std::int32_t address = 0;
};

struct RafFileBytes {
  std::int32_t max_arrays = 64;
  std::int32_t computer_type = 14;
  bool big_endian = false;
  std::string version = "   2";
  std::string revision = "   1";
  std::string read_lock = "   0";
  std::string write_lock = "   0";
  std::int32_t mfpadr = 3;
  std::vector<RafArrayBytes> arrays;

  // Directory numbers written into the control record; -1 derives them
  // from the layout (MFPLEN = ceil(4 * max / 128), MFPCUR the highest array
  // number, MFPNXT the record after the last area).
  std::int32_t mfplen = -1;
  std::int32_t mfpcur = -1;
  std::int32_t mfpnxt = -1;
  // Raw text laid over the control record last: (first character, 1-based;
  // text).
  std::vector<std::pair<std::int32_t, std::string>> patches;
  // False: the file ends with the last record of the directory region (or
  // of the last area), so the last page of an odd MFPLEN has no second
  // record.
  bool whole_pages = true;
};

inline constexpr std::size_t kRafRecordBytes = 512;

std::vector<std::byte> build_raf_bytes(const RafFileBytes& layout);

std::vector<std::byte> int_bytes(std::span<const std::int32_t> values);
std::vector<std::byte> single_bytes(std::span<const float> values);
std::vector<std::byte> double_bytes(std::span<const double> values);

void write_bytes(const std::string& path, std::span<const std::byte> bytes);
std::vector<std::byte> read_bytes(const std::string& path);

}  // namespace vinta::testing
