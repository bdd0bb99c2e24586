/*
 * Makes the result files that rafdump's tests run on, changes bytes in them, and parses the .npy
 * files that come back. The folder builders write kFile into a temporary folder and return its
 * path, which the patch functions take as their handle. Those read the named file whole, edit it
 * in memory and write it back, so the file must exist first. Parsing works on bytes already read
 * and keeps no state between calls.
 */
#include "tests/rafdump/fixtures.h"

#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/capture.h"
#include "tests/support/raf_bytes.h"

namespace vinta::testing {

std::string folder_with(const ResultFile& file) {
  const std::string dir = temp_dir();
  // EXPECT, since a fatal assertion needs a void function: a failed write fails the test, and the
  // folder is still returned.
  EXPECT_EQ(write_result_file(dir + "/" + kFile, file), 0);
  return dir;
}

std::string folder_with_bytes(const std::vector<std::byte>& bytes) {
  const std::string dir = temp_dir();
  write_bytes(dir + "/" + kFile, bytes);
  return dir;
}

ResultFile byte_model(std::int32_t computer_type, bool big_endian, EigenModel model) {
  ResultFile file = eigen_model(model);
  file.computer_type = computer_type;
  file.big_endian = big_endian;
  return file;
}

void patch(const std::string& dir, std::int32_t pos, const std::string& text, const std::string& name) {
  std::string bytes = read_file(dir + "/" + name);
  // Replaces as many characters as text has, so nothing behind it moves: position 109 with four
  // characters covers offsets 108 to 111.
  bytes.replace(static_cast<std::size_t>(pos - 1), text.size(), text);
  write_file(dir + "/" + name, bytes);
}

void patch_entry(const std::string& dir, std::int32_t n, std::int32_t word, std::int32_t value,
                 const std::string& name) {
  std::string bytes = read_file(dir + "/" + name);
  // Entry n = 3, word = 2 lies 32 + 4 = 36 bytes into the directory. Both count from 1 and must
  // name a place inside the file.
  const std::size_t at = 2 * kRafRecordBytes + 16 * static_cast<std::size_t>(n - 1) + 4 * static_cast<std::size_t>(word - 1);
  std::memcpy(bytes.data() + at, &value, sizeof value);
  write_file(dir + "/" + name, bytes);
}

namespace {

// The text of 'key': up to the next comma or closing brace at depth 0.
bool dict_value(const std::string& dict, const std::string& key, std::string& value) {
  const std::size_t at = dict.find("'" + key + "': ");
  if (at == std::string::npos) return false;
  // The 4 skips two quotes, the colon and the space. Inside (2, 3, 6) depth is 1, so those commas
  // do not end the value.
  std::size_t i = at + key.size() + 4;
  int depth = 0;
  const std::size_t start = i;
  for (; i < dict.size(); ++i) {
    if (dict[i] == '(') ++depth;
    if (dict[i] == ')') --depth;
    if (depth == 0 && (dict[i] == ',' || dict[i] == '}')) break;
  }
  value = dict.substr(start, i - start);
  return true;
}

std::int64_t item_size(const std::string& descr) {
  if (descr == "<f8") return 8;
  if (descr == "<f4" || descr == "<i4") return 4;
  if (descr == "|u1") return 1;
  return 0;
}

}  // namespace

bool read_npy(const std::string& bytes, NpyArray& array, std::string& why) {
  array = NpyArray{};
  // The explicit 8 keeps the zero byte of the version, at which a plain literal would end.
  if (bytes.size() < 10 || bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
    why = "no .npy 1.0 magic";
    return false;
  }
  // Little-endian; the casts keep bytes above 127 from turning negative. 0x76 0x00 gives 118, so
  // the data start at 128.
  const std::size_t length = static_cast<unsigned char>(bytes[8]) | static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
  const std::size_t data_at = 10 + length;
  if (data_at > bytes.size() || data_at % 64 != 0 || bytes[data_at - 1] != '\n') {
    why = "the header is not padded to 64 bytes with a line end";
    return false;
  }
  const std::string dict = bytes.substr(10, length);
  std::string descr, fortran, shape;
  if (!dict_value(dict, "descr", descr) || !dict_value(dict, "fortran_order", fortran) ||
      !dict_value(dict, "shape", shape) || descr.size() < 2 || shape.size() < 2 || shape.front() != '(' ||
      shape.back() != ')') {
    why = "the header dictionary lacks descr, fortran_order or shape: " + dict;
    return false;
  }
  array.descr = descr.substr(1, descr.size() - 2);
  array.fortran_order = fortran == "True";
  std::int64_t elements = 1;
  const std::string inside = shape.substr(1, shape.size() - 2);
  std::size_t i = 0;
  while (i < inside.size()) {
    const std::size_t comma = inside.find(',', i);
    // (2, 3, 6) gives 36 elements; (8,) has nothing after its comma and ends the loop; () leaves
    // the shape empty, which is refused below.
    const std::string part = inside.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    if (part.find_first_not_of(' ') != std::string::npos) {
      array.shape.push_back(std::stoll(part));
      elements *= array.shape.back();
    }
    if (comma == std::string::npos) break;
    i = comma + 1;
  }
  const std::int64_t size = item_size(array.descr);
  if (size == 0 || array.shape.empty()) {
    why = "unknown dtype or no shape: " + dict;
    return false;
  }
  array.data = bytes.substr(data_at);
  // Equality, so bytes left over at the end fail just as missing ones do.
  if (static_cast<std::int64_t>(array.data.size()) != elements * size) {
    why = "the data hold " + std::to_string(array.data.size()) + " bytes, the shape needs " +
          std::to_string(elements * size);
    return false;
  }
  return true;
}

}  // namespace vinta::testing
