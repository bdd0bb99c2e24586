// The header listing: control record, directory, catalogue, structure
// parameters and title, as aligned text or as one JSON document.
//
// The listing is gathered section by section; the first damage stops the
// gathering, the complete sections are written, and then the damage is
// reported.
#include <nlohmann/json.hpp>

#include "catalogue/inventory.h"
#include "catalogue/model.h"
#include "platform/units.h"
#include "raflib/format.h"
#include "raflib/inquiry.h"
#include "raflib/support/machine.h"
#include "rafdump/rafdump.h"
#include "utilities/fields.h"

namespace vinta::rafdump {

namespace {

using Json = nlohmann::ordered_json;
namespace fmt = raf::format;

enum class Stage { None, Control, Directory, Catalogue, Parameters, Title };

struct Header {
  raf::Inspection file;
  Stage complete = Stage::None;   // last section gathered whole
  std::string failure;            // what stopped the gathering, empty when none
  bool locked = false;            // arrays not read: the file is read locked
  std::vector<raf::Entry> entries;
  catalogue::Inventory inventory;
  std::vector<std::vector<std::int64_t>> numbers;  // per listed array
  catalogue::Parameters parameters;
  std::vector<std::string> title;
};

constexpr std::string_view kTypeNames[] = {"integer", "single", "double", "word", "byte"};

std::string_view type_name(std::int32_t type) {
  return type >= fmt::kTypeFirst && type <= fmt::kTypeLast ? kTypeNames[type - 1] : std::string_view("?");
}

// Text from the file, with every character outside the printable ASCII
// range shown as '?', so that no byte of the file reaches a terminal as a
// control sequence.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c < 32 || c > 126) c = '?';
  }
  return out;
}

std::string trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string field_text(const raf::Inspection& f, std::int32_t pos, std::int32_t width) {
  return trimmed(raf::chkey_field(f, pos, width));
}

bool stops_before_control(raf::Problem p) {
  return p == raf::Problem::CannotOpen || p == raf::Problem::TooShort || p == raf::Problem::NotRaflib ||
         p == raf::Problem::Undecodable || p == raf::Problem::ReadFailed;
}

void gather(const Options& options, Header& h) {
  raf::Failure failure;
  raf::RAFINS(h.file, kResultUnit, options.file, failure);
  if (failure.problem != raf::Problem::None) {
    if (!stops_before_control(failure.problem)) h.complete = Stage::Control;
    h.failure = raf::inquiry_text(failure);
    return;
  }
  h.complete = Stage::Control;
  for (std::int32_t n = 1; n <= h.file.mfpmax; ++n) {
    raf::Entry entry;
    raf::RAFINE(h.file, n, entry, failure);
    if (failure.problem != raf::Problem::None) {
      h.failure = raf::inquiry_text(failure);
      return;
    }
    if (entry.address != 0) h.entries.push_back(entry);
  }
  h.complete = Stage::Directory;
  if (raf::read_locked(h.file)) {
    h.locked = true;
    return;
  }
  catalogue::InventoryFailure missing;
  catalogue::ARINVT(h.file, h.inventory, missing);
  if (missing.fault != catalogue::Fault::None) {
    h.failure = catalogue::inventory_text(missing);
    return;
  }
  for (const catalogue::Listed& a : h.inventory.arrays) {
    h.numbers.push_back(catalogue::listed_numbers(h.file, h.inventory, a));
  }
  h.complete = Stage::Catalogue;
  catalogue::ARINPA(h.file, h.inventory, h.parameters, missing);
  if (missing.fault != catalogue::Fault::None) {
    h.failure = catalogue::inventory_text(missing);
    return;
  }
  h.complete = Stage::Parameters;
  catalogue::ARINTI(h.file, h.inventory, h.title, missing);
  if (missing.fault != catalogue::Fault::None) {
    h.failure = catalogue::inventory_text(missing);
    return;
  }
  h.complete = Stage::Title;
}

std::string_view byte_order(const raf::Inspection& f) { return f.big_endian ? "big-endian" : "little-endian"; }

std::string lock_text(std::int32_t flag) { return flag == 0 ? "not locked" : "locked"; }

// --- text ------------------------------------------------------------------

void line(std::string_view text) { platform::write_line(platform::kConsole, text); }

// "label" padded to the value column, then the value.
void item(std::string_view label, std::string_view value) {
  constexpr std::size_t kLabelColumn = 15;
  std::string text(label);
  text.resize(std::max(kLabelColumn, text.size() + 1), ' ');
  line(text + std::string(value));
}

std::string number(std::int64_t value) {
  std::string s;
  fields::append_int(s, value, 0);
  return s;
}

void cell(std::string& row, std::int64_t value, int width) { fields::append_int(row, value, width); }

void cell(std::string& row, std::string_view text, int width, bool left = false) {
  const std::size_t pad = text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
  if (!left) row.append(pad, ' ');
  row += text;
  if (left) row.append(pad, ' ');
}

void write_text(const Options& options, const Header& h) {
  const raf::Inspection& f = h.file;
  if (h.complete < Stage::Control) return;
  item("file", printable(options.file));
  std::string format = "RAFLIB version " + number(f.version) + ", revision " + number(f.revision);
  if (f.converted) format += " (directory shown converted to version 2, in memory only)";
  item("format", format);
  item("computer type", number(f.computer_type) + "  " + printable(raf::computer_type_name(f.computer_type)));
  item("written by", printable(field_text(f, fmt::kMachineNamePos, fmt::kMachineNameChars)));
  item("byte order", byte_order(f));
  item("created", printable(raf::chkey_field(f, fmt::kCreatedPos, fmt::kStampChars)));
  item("last written", printable(raf::chkey_field(f, fmt::kLastWritePos, fmt::kStampChars)));
  item("last read", printable(raf::chkey_field(f, fmt::kLastReadPos, fmt::kStampChars)));
  item("read lock", number(f.read_lock) + " (" + lock_text(f.read_lock) + ")");
  item("write lock", number(f.write_lock) + " (" + lock_text(f.write_lock) + ")");
  item("MFPADR", number(f.mfpadr) + "  first record of the directory");
  item("MFPLEN", number(f.mfplen) + "  records of the directory");
  item("MFPMAX", number(f.mfpmax) + "  highest array number");
  item("MFPCUR", number(f.mfpcur) + "  highest array number allocated");
  item("MFPNXT", number(f.mfpnxt) + "  next free record");
  item("MFPSP1", number(f.mfpsp1));
  item("MFPSP2", number(f.mfpsp2));
  if (h.complete < Stage::Directory) return;

  line("");
  line("directory: " + number(static_cast<std::int64_t>(h.entries.size())) + " arrays in use");
  std::string head;
  cell(head, "array", 10);
  head += "  ";
  cell(head, "type", 7, true);
  cell(head, "allocated", 12);
  cell(head, "current", 12);
  cell(head, "address", 12);
  cell(head, "records", 10);
  line(head);
  for (const raf::Entry& e : h.entries) {
    std::string row;
    cell(row, e.number, 10);
    row += "  ";
    cell(row, type_name(e.type), 7, true);
    cell(row, e.allocated, 12);
    cell(row, e.current, 12);
    cell(row, e.address, 12);
    cell(row, raf::area_records(e.type, e.allocated), 10);
    line(row);
  }
  if (h.locked) {
    line("");
    line("catalogue: not read, the file is read locked");
    return;
  }
  if (h.complete < Stage::Catalogue) return;

  line("");
  const catalogue::Inventory& inv = h.inventory;
  if (!inv.present) {
    line("catalogue: none");
  } else {
    line("catalogue: " + number(static_cast<std::int64_t>(inv.arrays.size())) + " arrays; NS " + number(inv.ns) +
         ", NP " + number(inv.np) + ", NR " + number(inv.nr));
    std::string head = "  ";
    cell(head, "name", 8, true);
    head += "  ";
    cell(head, "category", 8, true);
    head += "  ";
    cell(head, "type", 4, true);
    cell(head, "count", 8);
    cell(head, "words", 7);
    head += "  file arrays";
    line(head);
    for (std::size_t i = 0; i < inv.arrays.size(); ++i) {
      const catalogue::Listed& a = inv.arrays[i];
      std::string row = "  ";
      cell(row, printable(a.name), 8, true);
      row += "  ";
      cell(row, catalogue::category_key(a.category), 8, true);
      row += "  ";
      cell(row, catalogue::type_key(a.type_code, a.real_flag), 4, true);
      cell(row, a.count, 8);
      cell(row, a.words_per_element, 7);
      row += " ";
      for (std::int64_t n : h.numbers[i]) {
        row += ' ';
        fields::append_int(row, n, 0);
      }
      if (h.numbers[i].empty()) row += " none";
      line(row);
    }
  }
  if (h.complete < Stage::Parameters) return;

  const catalogue::Parameters& p = h.parameters;
  if (p.found) {
    line("");
    line(std::string("structure parameters (") + (p.registry ? "registry" : "fixed") + " layout): " +
         number(static_cast<std::int64_t>(p.values.size())) + " set");
    for (const catalogue::Parameter& v : p.values) {
      std::string row = "  ";
      cell(row, printable(v.name), 8, true);
      cell(row, v.value, 12);
      line(row);
    }
  }
  if (h.complete < Stage::Title) return;
  if (!h.title.empty()) {
    line("");
    line("title: " + number(static_cast<std::int64_t>(h.title.size())) + " lines");
    for (const std::string& t : h.title) line("  " + printable(t));
  }
}

// --- JSON ------------------------------------------------------------------

Json json_document(const Options& options, const Header& h) {
  const raf::Inspection& f = h.file;
  Json doc;
  doc["file"] = options.file;
  if (h.complete >= Stage::Control) {
    Json c;
    c["version"] = f.version;
    c["revision"] = f.revision;
    c["converted_in_memory"] = f.converted;
    c["computer_type"] = {{"code", f.computer_type}, {"name", raf::computer_type_name(f.computer_type)}};
    c["written_by"] = field_text(f, fmt::kMachineNamePos, fmt::kMachineNameChars);
    c["byte_order"] = byte_order(f);
    c["created"] = raf::chkey_field(f, fmt::kCreatedPos, fmt::kStampChars);
    c["last_written"] = raf::chkey_field(f, fmt::kLastWritePos, fmt::kStampChars);
    c["last_read"] = raf::chkey_field(f, fmt::kLastReadPos, fmt::kStampChars);
    c["read_lock"] = f.read_lock;
    c["write_lock"] = f.write_lock;
    c["read_locked"] = raf::read_locked(f);
    c["mfpadr"] = f.mfpadr;
    c["mfplen"] = f.mfplen;
    c["mfpmax"] = f.mfpmax;
    c["mfpcur"] = f.mfpcur;
    c["mfpnxt"] = f.mfpnxt;
    c["mfpsp1"] = f.mfpsp1;
    c["mfpsp2"] = f.mfpsp2;
    doc["control"] = c;
  }
  if (h.complete >= Stage::Directory) {
    Json d = Json::array();
    for (const raf::Entry& e : h.entries) {
      d.push_back({{"number", e.number},
                   {"type", e.type},
                   {"type_name", type_name(e.type)},
                   {"allocated", e.allocated},
                   {"current", e.current},
                   {"address", e.address},
                   {"records", raf::area_records(e.type, e.allocated)}});
    }
    doc["directory"] = d;
  }
  if (h.complete >= Stage::Catalogue) {
    const catalogue::Inventory& inv = h.inventory;
    if (!inv.present) {
      doc["catalogue"] = nullptr;
    } else {
      Json c;
      c["ns"] = inv.ns;
      c["np"] = inv.np;
      c["nr"] = inv.nr;
      Json arrays = Json::array();
      for (std::size_t i = 0; i < inv.arrays.size(); ++i) {
        const catalogue::Listed& a = inv.arrays[i];
        arrays.push_back({{"name", a.name},
                          {"category", catalogue::category_key(a.category)},
                          {"type", catalogue::type_key(a.type_code, a.real_flag)},
                          {"count", a.count},
                          {"words_per_element", a.words_per_element},
                          {"file_arrays", h.numbers[i]}});
      }
      c["arrays"] = arrays;
      doc["catalogue"] = c;
    }
  }
  if (h.complete >= Stage::Parameters && h.parameters.found) {
    Json values = Json::object();
    for (const catalogue::Parameter& v : h.parameters.values) values[v.name] = v.value;
    doc["parameters"] = {{"layout", h.parameters.registry ? "registry" : "fixed"}, {"values", values}};
  }
  if (h.complete >= Stage::Title) doc["title"] = h.title;
  if (!h.failure.empty()) doc["error"] = h.failure;
  return doc;
}

}  // namespace

int dump_header(const Options& options) {
  Header h;
  gather(options, h);
  raf::RAFINC(h.file);
  if (options.format == Format::Json) {
    // Text from the file that is not UTF-8 is replaced, never a failure.
    line(json_document(options, h).dump(2, ' ', false, Json::error_handler_t::replace));
  } else {
    write_text(options, h);
  }
  if (h.failure.empty()) return kDone;
  report(options.file + ": " + h.failure);
  return kUnreadable;
}

}  // namespace vinta::rafdump
