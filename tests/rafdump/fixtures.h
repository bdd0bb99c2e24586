// Result files for rafdump's tests, each in a fresh folder as model.raf,
// and small changes to their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/result_file.h"

namespace vinta::testing {

inline constexpr const char* kFile = "model.raf";

// Writes a result file (or its bytes) into a fresh folder; returns the folder.
std::string folder_with(const ResultFile& file);
std::string folder_with_bytes(const std::vector<std::byte>& bytes);

// The eigenmode model laid out byte by byte for a computer type.
ResultFile byte_model(std::int32_t computer_type, bool big_endian, EigenModel model = {});

// Lays text over the control record of file `name` in the folder (1-based
// character position).
void patch(const std::string& dir, std::int32_t pos, const std::string& text, const std::string& name = kFile);
// Sets word `word` (1 address, 2 type, 3 allocated, 4 current) of the
// directory entry of array n of a little-endian file whose directory
// starts at record 3.
void patch_entry(const std::string& dir, std::int32_t n, std::int32_t word, std::int32_t value,
                 const std::string& name = kFile);

// The parsed contents of a NumPy .npy file (format version 1.0).
struct NpyArray {
  std::string descr;
  bool fortran_order = true;
  std::vector<std::int64_t> shape;
  std::string data;
};
// Reads the .npy bytes: false, with the reason, when they are not one whole
// .npy file (a bad header, or data of another size than the shape needs).
bool read_npy(const std::string& bytes, NpyArray& array, std::string& why);

}  // namespace vinta::testing
