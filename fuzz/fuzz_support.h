// Small helpers shared by the fuzz targets: scratch files, whole-file reads
// and writes, and the failure that libFuzzer records as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vinta::fuzz {

// Prints the broken rule and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what);

// A fresh folder under the system's temporary folder.
std::string scratch_folder(std::string_view prefix);

std::vector<std::byte> bytes_of(const std::uint8_t* data, std::size_t size);
void write_file(const std::string& path, const std::vector<std::byte>& bytes);
std::vector<std::byte> read_bytes(const std::string& path);
std::string read_file(const std::string& path);
void write_all(int fd, std::string_view text);

// Records of a text file split at CR LF; a last record without one is kept.
std::vector<std::string> split_records(const std::string& text);

// True when the bytes begin a RAFLIB file of this computer type and of
// format version 0 or below (a blank version field counts as 0): opening
// converts such a file in place. Files of other types must stay unchanged.
bool may_be_converted(const std::vector<std::byte>& bytes);

}  // namespace vinta::fuzz
