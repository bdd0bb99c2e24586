// The values of one array: text, CSV, JSON or .npy.
//
// Values travel in chunks of the inspection's cursor: however long an array
// is, only one chunk of it and one output buffer are in memory. Whatever can
// be known before the first byte (the array, its step, its data type, its
// count against the file, a read lock) is checked before it.
#include <vector>

#include "catalogue/inventory.h"
#include "catalogue/model.h"
#include "raflib/format.h"
#include "raflib/inquiry.h"
#include "rafdump/commands.h"
#include "rafdump/json_writer.h"
#include "rafdump/npy.h"
#include "utilities/fields.h"

namespace vinta::rafdump {

namespace {

using namespace raf::format;

constexpr std::int32_t kByteType = kTypeLast;

// The array asked for and what the output says of it.
struct Chosen {
  raf::Cursor values;
  std::string name;        // empty when the catalogue has none for the file array
  std::string type_key;    // IN, SP, RE, DP; for an array no catalogue names, by its data type
  std::int32_t step = 0;   // reported when a name is
};

// The type key of a file array that no catalogue record describes.
std::string_view file_type_key(std::int32_t type) {
  switch (type) {
    case kTypeInteger: return "IN";
    case kTypeSingle: return "SP";
    case kTypeDouble: return "DP";
    default: return raf::data_type_name(type);
  }
}

int choose_named(Run& run, std::string_view name, raf::Inspection& file, Chosen& chosen) {
  const Options& o = run.options;
  catalogue::Inventory inventory;
  catalogue::InventoryFailure missing;
  catalogue::read_inventory(file, inventory, missing);
  if (missing.fault == catalogue::Fault::None && !inventory.present) missing.fault = catalogue::Fault::NoCatalogue;
  const catalogue::Listed* listed = nullptr;
  if (missing.fault == catalogue::Fault::None) {
    listed = catalogue::find_listed(inventory, o.array);
    if (listed == nullptr) {
      missing.fault = catalogue::Fault::UnknownName;
      missing.name = o.array;
    }
  }
  if (missing.fault != catalogue::Fault::None) {
    report_file(name, catalogue::inventory_text(missing));
    return kUnreadable;
  }
  if (o.step_given) {
    const catalogue::StoredSteps steps = catalogue::stored_steps(file, inventory, *listed);
    if (!catalogue::step_allowed(steps, o.step)) {
      std::string text = catalogue::steps_text(*listed, steps);
      if (!steps.step_blocks) text += " (only --step 1)";
      report_file(name, "--step " + std::to_string(o.step) + ": " + printable(text));
      return kUsage;
    }
  }
  if (!catalogue::open_listed(file, inventory, *listed, o.step, listed->count, raf::Reading::AsStored,
                              chosen.values, missing)) {
    report_file(name, catalogue::inventory_text(missing));
    return kUnreadable;
  }
  chosen.name = listed->name;
  chosen.type_key = std::string(catalogue::type_key(listed->type_code, listed->real_flag));
  chosen.step = o.step;
  return kDone;
}

int choose_numbered(Run& run, std::string_view name, raf::Inspection& file, Chosen& chosen) {
  const std::int32_t k = run.options.number;
  raf::Entry entry;
  raf::Failure failure;
  raf::inspect_entry(file, k, entry, failure);
  if (failure.problem == raf::Problem::None) {
    raf::open_cursor(file, entry, entry.current, raf::Reading::AsStored, chosen.values, failure);
  }
  if (failure.problem != raf::Problem::None) {
    report_file(name, raf::inquiry_text(failure));
    return kUnreadable;
  }
  chosen.type_key = std::string(file_type_key(entry.type));
  // The catalogue's name for the file array, when it has one; an array
  // that no readable catalogue names is written all the same.
  catalogue::Inventory inventory;
  catalogue::InventoryFailure missing;
  catalogue::read_inventory(file, inventory, missing);
  std::int32_t step = 0;
  const catalogue::Listed* listed =
      missing.fault == catalogue::Fault::None ? catalogue::listed_at(inventory, k, step) : nullptr;
  if (listed != nullptr) {
    chosen.name = listed->name;
    chosen.type_key = std::string(catalogue::type_key(listed->type_code, listed->real_flag));
    chosen.step = step;
  }
  return kDone;
}

// Element i of the cursor (held) as text: integers as integers, reals as
// their shortest text (null in JSON when not finite), bytes as their code.
void append_element(std::string& out, const raf::Cursor& c, std::int64_t i, bool json) {
  switch (c.entry.type) {
    case kTypeSingle:
      if (json) {
        append_json_shortest(out, raf::cursor_float(c, i));
      } else {
        append_shortest(out, raf::cursor_float(c, i));
      }
      break;
    case kTypeDouble:
      if (json) {
        append_json_shortest(out, raf::cursor_double(c, i));
      } else {
        append_shortest(out, raf::cursor_double(c, i));
      }
      break;
    case kByteType:
      fields::append_int(out, raf::cursor_byte(c, i), 0);
      break;
    default:
      fields::append_int(out, raf::cursor_int(c, i), 0);
      break;
  }
}

bool fetch(std::string_view name, raf::Cursor& c, std::int64_t i) {
  raf::Failure failure;
  if (raf::cursor_fetch(c, i, failure)) return true;
  report_file(name, raf::inquiry_text(failure));
  return false;
}

int write_npy(Run& run, std::string_view name, raf::Cursor& c) {
  NpyFile npy;
  const std::int64_t shape[] = {c.count};
  if (!start_npy(npy, run.options.npy, npy_header(npy_descr(c.entry.type), shape))) return kUnreadable;
  for (std::int64_t i = 0; i < c.count; i += raf::kCursorElements) {
    if (!fetch(name, c, i)) {
      discard_npy({&npy, 1});
      return kUnreadable;
    }
    write_npy_data(std::span(c.chunk).first(static_cast<std::size_t>(c.held * raf::element_bytes(c.entry.type))));
  }
  if (!end_npy(npy) || !publish_npy({&npy, 1})) return kUnreadable;
  return kDone;
}

void json_head(Run& run, std::string_view name, const Chosen& chosen) {
  JsonWriter w{run.out, false, {}, false};
  begin_object(w);
  if (run.several) {
    key(w, "file");
    put_string(w, name);
  }
  key(w, "name");
  if (chosen.name.empty()) {
    put_null(w);
  } else {
    put_string(w, chosen.name);
  }
  key(w, "file_array");
  put_number(w, chosen.values.entry.number);
  if (!chosen.name.empty()) {
    key(w, "step");
    put_number(w, chosen.step);
  }
  key(w, "type");
  put_string(w, chosen.type_key);
  key(w, "count");
  put_number(w, chosen.values.count);
  key(w, "values");
  // The values follow inside the same object, written as they are read.
  run.out.text += '[';
}

int write_values(Run& run, std::string_view name, Chosen& chosen) {
  raf::Cursor& c = chosen.values;
  Output& out = run.out;
  const Format format = run.options.format;
  std::string file_cell;
  if (format == Format::Json) {
    json_head(run, name, chosen);
  } else if (format == Format::Csv) {
    if (run.several) file_cell = csv_field(name) + ",";
    if (!run.table_started) out.text += run.several ? "file,index,value\n" : "index,value\n";
    run.table_started = true;
  }
  const bool json = format == Format::Json;
  for (std::int64_t i = 0; i < c.count; ++i) {
    if (!fetch(name, c, i)) {
      drain(out);
      return kUnreadable;
    }
    if (json) {
      if (i > 0) out.text += ',';
      append_element(out.text, c, i, true);
    } else {
      if (format == Format::Csv) {
        out.text += file_cell;
        fields::append_int(out.text, i + 1, 0);
        out.text += ',';
      }
      append_element(out.text, c, i, false);
      out.text += '\n';
    }
    spill(out);
  }
  if (json) out.text += "]}\n";
  spill(out);
  return kDone;
}

// A 1-byte array as text, its bytes as they are.
int write_text_bytes(Run& run, std::string_view name, raf::Cursor& c) {
  for (std::int64_t i = 0; i < c.count; i += raf::kCursorElements) {
    if (!fetch(name, c, i)) {
      drain(run.out);
      return kUnreadable;
    }
    run.out.text.append(reinterpret_cast<const char*>(c.chunk.data()), static_cast<std::size_t>(c.held));
    spill(run.out);
  }
  run.out.text += '\n';
  spill(run.out);
  return kDone;
}

}  // namespace

int dump_array(Run& run, std::string_view name) {
  raf::Inspection file;
  if (!open_or_report(name, file)) return kUnreadable;
  Chosen chosen;
  const int chose = run.options.array.empty() ? choose_numbered(run, name, file, chosen)
                                              : choose_named(run, name, file, chosen);
  if (chose != kDone) return chose;
  if (run.options.format == Format::Npy) return write_npy(run, name, chosen.values);
  if (run.options.format == Format::Text && chosen.values.entry.type == kByteType) {
    return write_text_bytes(run, name, chosen.values);
  }
  return write_values(run, name, chosen);
}

}  // namespace vinta::rafdump
