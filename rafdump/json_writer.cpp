/*
 * Appends JSON text to an Output and keeps just enough state to place commas, line breaks and
 * indentation. Values, names and opening brackets pass through start_item, which counts them in
 * the innermost entry of items; the value after a key skips that step. The begin and end functions
 * push and pop these counters, so the caller must pair them and follow each key with one value.
 */
#include "rafdump/json_writer.h"

#include "utilities/fields.h"

namespace vinta::rafdump {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Starts an item of the open container: the comma, and in the indented
// layout the line and its blanks. A member's value follows its name.
void start_item(JsonWriter& w) {
  if (w.after_key) {
    w.after_key = false;
    return;
  }
  // With no open container this is the root value, which needs neither comma nor line.
  if (w.items.empty()) return;
  if (w.items.back() > 0) w.out.text += ',';
  ++w.items.back();
  if (w.indented) {
    w.out.text += '\n';
    w.out.text.append(2 * w.items.size(), ' ');
  }
}

void close(JsonWriter& w, char bracket) {
  // The count is taken before the pop, and the indentation after it, so the bracket lines up with
  // the line that opened the container.
  const std::int64_t had = w.items.back();
  w.items.pop_back();
  if (w.indented && had > 0) {
    w.out.text += '\n';
    w.out.text.append(2 * w.items.size(), ' ');
  }
  w.out.text += bracket;
  spill(w.out);
}

// The length of the well-formed UTF-8 character at the start of text, 0
// when none begins there; `valid` is then the length of the longest prefix
// that could still have begun one.
std::size_t utf8_length(std::string_view text, std::size_t& valid) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  // Lead bytes C0 and C1 are left out because they could only begin overlong forms. The narrowed
  // second-byte bounds below exclude overlong forms, surrogates and values above U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  }
  valid = 0;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Set before byte i is tested, so valid counts the bytes accepted so far: E2 82 41 fails at i
    // = 2 with valid 2, and one replacement stands for E2 82.
    valid = i;
    if (i >= text.size()) return 0;
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (byte(i) < lo || byte(i) > hi) return 0;
  }
  return length;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    std::size_t valid = 0;
    const std::size_t n = utf8_length(text.substr(i), valid);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += kReplacement;
      // A stray byte such as 80 gives valid 0; stepping over one byte keeps the loop moving.
      i += valid > 0 ? valid : 1;
    }
  }
  out += '"';
}

void begin_object(JsonWriter& w) {
  start_item(w);
  w.out.text += '{';
  w.items.push_back(0);
}

void end_object(JsonWriter& w) { close(w, '}'); }

void begin_array(JsonWriter& w) {
  start_item(w);
  w.out.text += '[';
  w.items.push_back(0);
}

void end_array(JsonWriter& w) { close(w, ']'); }

void key(JsonWriter& w, std::string_view name) {
  start_item(w);
  append_json_string(w.out.text, name);
  w.out.text += w.indented ? ": " : ":";
  w.after_key = true;
}

void put_string(JsonWriter& w, std::string_view text) {
  start_item(w);
  append_json_string(w.out.text, text);
  spill(w.out);
}

void put_number(JsonWriter& w, std::int64_t number) {
  start_item(w);
  fields::append_int(w.out.text, number, 0);
  spill(w.out);
}

void put_bool(JsonWriter& w, bool flag) { put_raw(w, flag ? "true" : "false"); }

void put_null(JsonWriter& w) { put_raw(w, "null"); }

void put_raw(JsonWriter& w, std::string_view json) {
  start_item(w);
  w.out.text += json;
  spill(w.out);
}

}  // namespace vinta::rafdump
