// What rafdump writes: standard output collected in bounded pieces, the
// messages on standard error, and the small text helpers every output form
// shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rafdump/rafdump.h"

namespace vinta::rafdump {

// Output is collected up to this many bytes before it goes to its unit, so
// that however long a listing or an array, only this much of it is held.
inline constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

// Text on its way to a unit (standard output unless told otherwise).
struct Output {
  std::string text;
  std::int32_t unit;
  explicit Output(std::int32_t to);
};
// Writes the collected text when it has grown past kFlushBytes.
void spill(Output& out);
// Writes all the collected text.
void drain(Output& out);

// "rafdump: " and the text, on standard error.
void report(std::string_view text);
// The file's message: "rafdump: FILE: text".
void report_file(std::string_view file, std::string_view text);
// Writes everything still buffered for standard output; false (with a
// message) when writing failed.
bool finish_output();

// The shortest text that reads back to the same value, at p, which needs
// room for utilities::kMaxShortestLength characters; returns the position
// after the text. Every NaN is "nan", the infinities "inf" and "-inf".
char* put_shortest_at(char* p, double value);
char* put_shortest_at(char* p, float value);
// The same appended in JSON: null for a value that is not finite.
void append_json_shortest(std::string& out, double value);
void append_json_shortest(std::string& out, float value);

// Text from a file with every character outside printable ASCII shown as
// '?', so that no byte of a file or of its name reaches a terminal as a
// control sequence.
std::string printable(std::string_view text);
// A CSV field: as it is, or quoted (with its quotes doubled) when it holds a
// comma, a quote or a line end.
std::string csv_field(std::string_view text);
// The line that heads the output of each file when several are given.
std::string file_heading(std::string_view file);

}  // namespace vinta::rafdump
