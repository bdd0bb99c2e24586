// JSON written as it is produced: each value goes straight into the output,
// so a document of any length needs only the nesting of its containers in
// memory. Two layouts: compact (no blanks) and indented by two blanks per
// level, with one member or element per line and empty containers as {}
// and [].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rafdump/output.h"

namespace vinta::rafdump {

struct JsonWriter {
  Output& out;
  bool indented = false;
  std::vector<std::int64_t> items;  // members or elements so far, per open container
  bool after_key = false;
};

void begin_object(JsonWriter& w);
void end_object(JsonWriter& w);
void begin_array(JsonWriter& w);
void end_array(JsonWriter& w);
// The name of the next member of the open object.
void key(JsonWriter& w, std::string_view name);
void put_string(JsonWriter& w, std::string_view text);
void put_number(JsonWriter& w, std::int64_t number);
void put_bool(JsonWriter& w, bool flag);
void put_null(JsonWriter& w);
// A value already written as JSON text (a number, null).
void put_raw(JsonWriter& w, std::string_view json);

// Appends the text as a JSON string: quotes, backslashes and control
// characters escaped; bytes that are not UTF-8 replaced by U+FFFD, one for
// each longest run that could have begun a character.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vinta::rafdump
