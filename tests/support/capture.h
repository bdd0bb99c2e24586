// Test helpers for what a unit writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vinta::testing {

// Connects a fresh temporary text file to `unit`, runs body, closes the unit
// and returns every byte the unit received.
std::string capture_unit(int unit, const std::function<void()>& body);

using Lines = std::vector<std::string>;

// Splits text into records at CR LF; a final record without CR LF is kept.
Lines records(const std::string& text);

// A fresh empty directory for a test's files, removed at process exit.
std::string temp_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace vinta::testing
