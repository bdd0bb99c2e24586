// The values of one array (text, CSV, JSON or .npy) and the eigenmode table.
//
// Values travel in chunks of the inspection's cursor: however long an array
// is, only one chunk of it and one output buffer are in memory.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/inventory.h"
#include "catalogue/model.h"
#include "platform/units.h"
#include "raflib/format.h"
#include "raflib/inquiry.h"
#include "rafdump/rafdump.h"
#include "utilities/fields.h"
#include "utilities/shortest.h"

namespace vinta::rafdump {

namespace {

using Json = nlohmann::ordered_json;
namespace fmt = raf::format;

// Output is collected up to this many bytes before it goes to its unit.
constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

bool failed(const Options& options, std::string_view text) {
  report(options.file + ": " + std::string(text));
  return false;
}

bool open_file(const Options& options, raf::Inspection& file) {
  raf::Failure failure;
  raf::RAFINS(file, kResultUnit, options.file, failure);
  if (failure.problem == raf::Problem::None) return true;
  return failed(options, raf::inquiry_text(failure));
}

// The array asked for: a catalogued name for a step, or a file array
// number. count: the elements to write.
struct Chosen {
  raf::Entry entry;
  std::int64_t count = 0;
  std::string name;        // empty for a file array number
  std::string type_key;    // IN, SP, RE, DP; empty for a file array number
};

bool choose(const Options& options, raf::Inspection& file, Chosen& chosen) {
  if (options.array.empty()) {
    raf::Failure failure;
    raf::RAFINE(file, options.number, chosen.entry, failure);
    if (failure.problem == raf::Problem::None && chosen.entry.address == 0) {
      failure = raf::Failure{raf::Problem::NotAllocated, 0, options.number};
    }
    if (failure.problem != raf::Problem::None) return failed(options, raf::inquiry_text(failure));
    chosen.count = chosen.entry.current;
    return true;
  }
  catalogue::Inventory inventory;
  catalogue::InventoryFailure missing;
  catalogue::ARINVT(file, inventory, missing);
  if (missing.fault == catalogue::Fault::None && !inventory.present) missing.fault = catalogue::Fault::NoCatalogue;
  if (missing.fault != catalogue::Fault::None) return failed(options, catalogue::inventory_text(missing));
  const catalogue::Listed* listed = catalogue::find_listed(inventory, options.array);
  if (listed == nullptr) {
    missing.fault = catalogue::Fault::UnknownName;
    missing.name = options.array;
    return failed(options, catalogue::inventory_text(missing));
  }
  catalogue::ARINOP(file, inventory, *listed, options.step, chosen.entry, missing);
  if (missing.fault != catalogue::Fault::None) return failed(options, catalogue::inventory_text(missing));
  chosen.count = listed->count;
  chosen.name = listed->name;
  chosen.type_key = std::string(catalogue::type_key(listed->type_code, listed->real_flag));
  return true;
}

// Element i of the cursor as text: integers as integers, reals as their
// shortest text, bytes as their code.
void append_element(std::string& out, const raf::Cursor& c, std::int64_t i) {
  switch (c.entry.type) {
    case fmt::kTypeSingle:
      append_shortest(out, raf::cursor_float(c, i));
      break;
    case fmt::kTypeDouble:
      append_shortest(out, raf::cursor_double(c, i));
      break;
    case fmt::kTypeLast:
      fields::append_int(out, static_cast<unsigned char>(*raf::cursor_at(c, i)), 0);
      break;
    default:
      fields::append_int(out, raf::cursor_int(c, i), 0);
      break;
  }
}

bool is_real(const raf::Cursor& c) { return c.entry.type == fmt::kTypeSingle || c.entry.type == fmt::kTypeDouble; }

bool non_finite(const raf::Cursor& c, std::int64_t i) {
  if (c.entry.type == fmt::kTypeSingle) return !std::isfinite(raf::cursor_float(c, i));
  if (c.entry.type == fmt::kTypeDouble) return !std::isfinite(raf::cursor_double(c, i));
  return false;
}

// Writes the buffered text when it has grown past the flush size.
void spill(std::string& out, std::int32_t unit, bool force = false) {
  if (out.size() < kFlushBytes && !force) return;
  platform::write_raw(unit, out);
  out.clear();
}

bool fetch(const Options& options, raf::Cursor& c, std::int64_t i, std::int64_t n = 1) {
  // Most calls ask for elements already held: answered here, without a call.
  if (i >= c.first && i + n <= c.first + c.held) return true;
  raf::Failure failure;
  if (raf::cursor_fetch(c, i, failure, n)) return true;
  return failed(options, raf::inquiry_text(failure));
}

// The NumPy header: magic, version 1.0, the header length, and the
// dictionary padded with blanks so that the data start at a multiple of 64.
std::string npy_header(std::string_view descr, std::int64_t count) {
  std::string dict = "{'descr': '";
  dict += descr;
  dict += "', 'fortran_order': False, 'shape': (";
  fields::append_int(dict, count, 0);
  dict += ",), }";
  constexpr std::size_t kPrefix = 10;
  const std::size_t total = (kPrefix + dict.size() + 1 + 63) / 64 * 64;
  dict.resize(total - kPrefix - 1, ' ');
  dict += '\n';
  std::string header("\x93NUMPY\x01\x00", 8);
  header += static_cast<char>(dict.size() & 0xff);
  header += static_cast<char>(dict.size() >> 8);
  return header + dict;
}

std::string_view npy_descr(std::int32_t type) {
  static_assert(std::endian::native == std::endian::little, "the .npy data are written in memory order");
  switch (type) {
    case fmt::kTypeSingle:
      return "<f4";
    case fmt::kTypeDouble:
      return "<f8";
    case fmt::kTypeLast:
      return "|u1";
    default:
      return "<i4";
  }
}

bool write_npy(const Options& options, raf::Cursor& c) {
  platform::OpenRequest request;
  request.name = options.npy;
  request.status = platform::OpenStatus::Unknown;
  if (const int error = platform::open_unit(kOutputUnit, request); error != 0) {
    report(options.npy + ": cannot create the file: system error " + std::to_string(error));
    return false;
  }
  platform::write_raw(kOutputUnit, npy_header(npy_descr(c.entry.type), c.count));
  bool ok = true;
  for (std::int64_t i = 0; i < c.count && ok; i += raf::kCursorElements) {
    ok = fetch(options, c, i);
    if (ok) {
      const auto bytes = static_cast<std::size_t>(c.held * raf::element_bytes(c.entry.type));
      platform::write_raw(kOutputUnit, std::string_view(reinterpret_cast<const char*>(c.chunk.data()), bytes));
    }
  }
  if (const int error = platform::close_unit(kOutputUnit); error != 0 && ok) {
    report(options.npy + ": cannot write the file: system error " + std::to_string(error));
    ok = false;
  }
  return ok;
}

bool write_values(const Options& options, const Chosen& chosen, raf::Cursor& c) {
  const std::int32_t unit = platform::kConsole;
  std::string out;
  const bool json = options.format == Format::Json;
  if (json) {
    Json head;
    head["name"] = chosen.name.empty() ? Json(nullptr) : Json(chosen.name);
    head["file_array"] = chosen.entry.number;
    if (!chosen.name.empty()) head["step"] = options.step;
    head["type"] = chosen.type_key.empty() ? Json(chosen.entry.type) : Json(chosen.type_key);
    head["count"] = c.count;
    std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.pop_back();  // the values follow inside the same object
    out = text + ",\"values\":[";
  } else if (options.format == Format::Csv) {
    out = "index,value\n";
  }
  for (std::int64_t i = 0; i < c.count; ++i) {
    if (!fetch(options, c, i)) {
      spill(out, unit, true);
      return false;
    }
    if (json) {
      if (i > 0) out += ',';
      if (is_real(c) && non_finite(c, i)) {
        out += "null";
      } else {
        append_element(out, c, i);
      }
    } else {
      if (options.format == Format::Csv) {
        fields::append_int(out, i + 1, 0);
        out += ',';
      }
      append_element(out, c, i);
      out += '\n';
    }
    spill(out, unit);
  }
  if (json) out += "]}\n";
  spill(out, unit, true);
  return true;
}

// A 1-byte array as text, its bytes as they are.
bool write_text_bytes(const Options& options, raf::Cursor& c) {
  for (std::int64_t i = 0; i < c.count; i += raf::kCursorElements) {
    if (!fetch(options, c, i)) return false;
    platform::write_raw(platform::kConsole,
                        std::string_view(reinterpret_cast<const char*>(c.chunk.data()), static_cast<std::size_t>(c.held)));
  }
  platform::write_raw(platform::kConsole, "\n");
  return true;
}

}  // namespace

int dump_array(const Options& options) {
  raf::Inspection file;
  Chosen chosen;
  bool ok = open_file(options, file) && choose(options, file, chosen);
  if (ok) {
    raf::Cursor c = raf::make_cursor(file, chosen.entry, chosen.count);
    if (options.format == Format::Npy) {
      ok = write_npy(options, c);
    } else if (options.format == Format::Text && chosen.entry.type == fmt::kTypeLast) {
      ok = write_text_bytes(options, c);
    } else {
      ok = write_values(options, chosen, c);
    }
  }
  raf::RAFINC(file);
  return ok ? kDone : kUnreadable;
}

namespace {

constexpr std::int64_t kComponents = 6;
// Room for one CSV row: two integers and seven reals of at most 24
// characters, with their commas.
constexpr std::size_t kRowChars = 512;
// Room for a row's mode number and period with their commas (a 64-bit
// integer, a shortest real and two commas at most), copied as one block.
constexpr std::size_t kPrefixChars = 48;

struct ModeArrays {
  raf::Cursor periods, nodes, shapes;
  std::int64_t nnp = 0, neig = 0;
};

bool open_listed(const Options& options, raf::Inspection& file, const catalogue::Inventory& inventory,
                 std::string_view name, std::int64_t needed, raf::Cursor& cursor) {
  catalogue::InventoryFailure missing;
  const catalogue::Listed* listed = catalogue::find_listed(inventory, name);
  raf::Entry entry;
  if (listed == nullptr) {
    missing.fault = catalogue::Fault::UnknownName;
    missing.name = std::string(name);
  } else {
    catalogue::ARINOP(file, inventory, *listed, 1, entry, missing);
    if (missing.fault == catalogue::Fault::None && listed->count < needed) {
      missing.fault = catalogue::Fault::CountMismatch;
      missing.value = listed->count;
      missing.name = std::string(name);
    }
  }
  if (missing.fault != catalogue::Fault::None) return failed(options, catalogue::inventory_text(missing));
  cursor = raf::make_cursor(file, entry, needed);
  return true;
}

bool open_modes(const Options& options, raf::Inspection& file, ModeArrays& m) {
  catalogue::Inventory inventory;
  catalogue::InventoryFailure missing;
  catalogue::ARINVT(file, inventory, missing);
  if (missing.fault == catalogue::Fault::None && !inventory.present) missing.fault = catalogue::Fault::NoCatalogue;
  catalogue::Parameters parameters;
  if (missing.fault == catalogue::Fault::None) catalogue::ARINPA(file, inventory, parameters, missing);
  if (missing.fault != catalogue::Fault::None) return failed(options, catalogue::inventory_text(missing));
  m.nnp = catalogue::parameter_value(parameters, "NNP");
  m.neig = catalogue::parameter_value(parameters, "NEIG");
  if (m.neig <= 0) return true;
  if (m.nnp < 0) return failed(options, "MSTRU: the number of nodes NNP is negative: " + std::to_string(m.nnp));
  return open_listed(options, file, inventory, "EIGPER", m.neig, m.periods) &&
         open_listed(options, file, inventory, "MNPEX", m.nnp, m.nodes) &&
         open_listed(options, file, inventory, "EIGMOD", kComponents * m.nnp * m.neig, m.shapes);
}

// A real of a mode array at full precision: single-precision arrays as
// the shortest text of the float.
void append_real(std::string& out, const raf::Cursor& c, std::int64_t i) {
  if (c.entry.type == fmt::kTypeSingle) {
    append_shortest(out, raf::cursor_float(c, i));
  } else {
    append_shortest(out, raf::cursor_double(c, i));
  }
}

// The shortest text of a real of a mode array, written at p (room for
// fields::kMaxShortestLength characters); every NaN is "nan".
char* put_real(char* p, const raf::Cursor& c, std::int64_t i) {
  if (c.entry.type == fmt::kTypeSingle) {
    float v;
    std::memcpy(&v, raf::cursor_at(c, i), sizeof v);
    if (std::isnan(v)) return std::copy_n("nan", 3, p);
    return utilities::put_shortest(p, v);
  }
  double v;
  std::memcpy(&v, raf::cursor_at(c, i), sizeof v);
  if (std::isnan(v)) return std::copy_n("nan", 3, p);
  return utilities::put_shortest(p, v);
}

// Aligned columns for the text form: wide enough for any shortest double.
constexpr int kRealColumn = 25;

void pad_to(std::string& out, std::size_t start, int width) {
  const std::size_t used = out.size() - start;
  if (used < static_cast<std::size_t>(width)) out.insert(start, static_cast<std::size_t>(width) - used, ' ');
}

}  // namespace

int dump_modes(const Options& options) {
  raf::Inspection file;
  ModeArrays m;
  bool ok = open_file(options, file) && open_modes(options, file, m);
  const bool csv = options.format == Format::Csv;
  const std::int32_t unit = platform::kConsole;
  std::string out, prefix;
  out.reserve(kFlushBytes + kRowChars);
  // The CSV rows go to their own buffer, after the header in out.
  std::vector<char> block(csv ? kFlushBytes + kRowChars : 0);
  std::size_t used = 0, prefix_length = 0;
  if (ok) {
    if (csv) {
      out = "mode,period_s,node,dx,dy,dz,rx,ry,rz\n";
    } else {
      out = " mode                 period_s      node";
      for (std::string_view c : {"dx", "dy", "dz", "rx", "ry", "rz"}) {
        const std::size_t start = out.size();
        out += c;
        pad_to(out, start, kRealColumn);
      }
      out += '\n';
    }
    if (m.neig <= 0) report(options.file + ": the file holds no eigenmodes");
    if (csv) {
      std::memcpy(block.data(), out.data(), out.size());
      used = out.size();
      out.clear();
    }
  }
  for (std::int64_t mode = 0; ok && mode < m.neig; ++mode) {
    ok = fetch(options, m.periods, mode);
    for (std::int64_t node = 0; ok && node < m.nnp; ++node) {
      const std::int64_t first = kComponents * (mode * m.nnp + node);
      ok = fetch(options, m.nodes, node) && fetch(options, m.shapes, first, kComponents);
      if (!ok) break;
      if (csv) {
        // The row is made in place at the end of the buffer, which always
        // has room for one: this loop runs once per node and mode.
        if (node == 0) {
          prefix.clear();
          fields::append_int(prefix, mode + 1, 0);
          prefix += ',';
          append_real(prefix, m.periods, mode);
          prefix += ',';
          prefix_length = prefix.size();
          prefix.resize(kPrefixChars, ' ');  // copied whole; only the text counts
        }
        char* const row = block.data() + used;
        std::memcpy(row, prefix.data(), kPrefixChars);
        char* p = row + prefix_length;
        std::int32_t number;
        std::memcpy(&number, raf::cursor_at(m.nodes, node), sizeof number);
        p = std::to_chars(p, row + kRowChars, number).ptr;
        for (std::int64_t k = 0; k < kComponents; ++k) {
          *p++ = ',';
          p = put_real(p, m.shapes, first + k);
        }
        *p++ = '\n';
        used = static_cast<std::size_t>(p - block.data());
        if (used >= kFlushBytes) {
          platform::write_raw(unit, std::string_view(block.data(), used));
          used = 0;
        }
        continue;
      } else {
        fields::append_int(out, mode + 1, 5);
        std::size_t start = out.size();
        append_real(out, m.periods, mode);
        pad_to(out, start, kRealColumn);
        fields::append_int(out, raf::cursor_int(m.nodes, node), 10);
        for (std::int64_t k = 0; k < kComponents; ++k) {
          start = out.size();
          append_real(out, m.shapes, first + k);
          pad_to(out, start, kRealColumn);
        }
      }
      out += '\n';
      spill(out, unit);
    }
  }
  if (csv) {
    platform::write_raw(unit, std::string_view(block.data(), used));
  } else {
    spill(out, unit, true);
  }
  raf::RAFINC(file);
  return ok ? kDone : kUnreadable;
}

}  // namespace vinta::rafdump
