// rafdump: shows what a RAFLIB result file holds and writes its arrays and
// eigenmodes at full precision, for people and for scripts. It reads the
// file through the read-only inspection path and never writes to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vinta::rafdump {

inline constexpr int kDone = 0;
inline constexpr int kUnreadable = 1;
inline constexpr int kUsage = 2;

inline constexpr std::string_view kVersion = "rafdump 1.0";

enum class Format { Text, Csv, Json, Npy };

struct Options {
  std::string file;
  Format format = Format::Text;
  std::string array;          // --array NAME
  std::int32_t number = 0;    // --number K
  std::int32_t step = 1;      // --step N
  std::string npy;            // --npy OUT
  bool modes = false;         // --modes
};

// Runs one command on the options; returns the exit code. Every output and
// message has been written when it returns.
int RDMAIN(const Options& options);

// The shortest text that reads back to the same value ("nan", "inf" and
// "-inf" for the values that have no number).
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);

// The header listing as text lines and as one JSON document.
int dump_header(const Options& options);
// The values of one array, and the eigenmode table.
int dump_array(const Options& options);
int dump_modes(const Options& options);

// The unit the result file is inspected on, and the one the .npy file is
// written on.
inline constexpr std::int32_t kResultUnit = 22;
inline constexpr std::int32_t kOutputUnit = 17;

// "rafdump: " and the text, on standard error.
void report(std::string_view text);
// Flushes standard output; false (with a message) when writing failed.
bool finish_output();

}  // namespace vinta::rafdump
