// The extension module vinta._vinta: the reader (python/reader.h) as one
// Python class, File, whose methods give dicts, lists and numpy arrays.
//
// Every call releases the GIL for as long as it reads, and meanwhile holds
// the file's own lock and binds the file's own runtime to the calling
// thread (the lock is taken only after the GIL is released, so that a
// thread waiting for it never holds the GIL). The module keeps no state of
// its own: each File has its runtime. A failure becomes the exception of vinta._errors
// named for it, with the text rafdump prints for it: "FILE: what is wrong".
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "python/reader.h"
#include "raflib/format.h"
#include "raflib/inquiry.h"

namespace py = pybind11;

namespace vinta::python {

namespace {

using namespace raf::format;

[[noreturn]] void raise_failure(const std::string& path, const ReadFailure& failure) {
  const std::string text = path + ": " + failure.text;
  switch (failure.kind) {
    case ReadFailure::Kind::BadStep:
      throw py::value_error(text);
    case ReadFailure::Kind::NoMemory:
      PyErr_SetString(PyExc_MemoryError, text.c_str());
      throw py::error_already_set();
    default:
      break;
  }
  const char* name = failure.kind == ReadFailure::Kind::NoModes ? "NoModesError" : "ResultFileError";
  const py::object error = py::module_::import("vinta._errors").attr(name)(text, path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// A numpy array over a buffer it takes over, freed with the array.
template <typename T>
py::array adopt(std::unique_ptr<T[]> data, const py::dtype& dtype, std::vector<py::ssize_t> shape) {
  py::capsule owner(data.get(), [](void* p) { delete[] static_cast<T*>(p); });
  T* values = data.release();
  return py::array(dtype, std::move(shape), values, owner);
}

py::dtype dtype_of(std::int32_t type) {
  switch (type) {
    case kTypeSingle: return py::dtype::of<float>();
    case kTypeDouble: return py::dtype::of<double>();
    case kTypeLast: return py::dtype::of<std::uint8_t>();
    default: return py::dtype::of<std::int32_t>();
  }
}

py::object text_or_none(const std::string& text) { return text.empty() ? py::object(py::none()) : py::str(text); }

class File {
 public:
  explicit File(std::string path) : path_(std::move(path)), reader_(std::make_unique<Reader>()) {
    ReadFailure failure;
    {
      py::gil_scoped_release release;
      const ReaderCall hold(*reader_);
      open_reader(*reader_, path_, failure);
    }
    if (failure.kind != ReadFailure::Kind::None) raise_failure(path_, failure);
  }

  const std::string& path() const { return path_; }
  bool closed() const { return !reader_->open; }

  void close() {
    py::gil_scoped_release release;
    const ReaderCall hold(*reader_);
    close_reader(*reader_);
  }

  py::dict control() {
    Control c;
    call([&](ReadFailure&) { c = control_of(*reader_); });
    py::dict d;
    d["version"] = c.version;
    d["revision"] = c.revision;
    d["converted_in_memory"] = c.converted_in_memory;
    py::dict computer;
    computer["code"] = c.computer_type;
    computer["name"] = c.computer_type_name;
    d["computer_type"] = computer;
    d["written_by"] = c.written_by;
    d["byte_order"] = c.byte_order;
    d["created"] = text_or_none(c.created);
    d["last_written"] = text_or_none(c.last_written);
    d["last_read"] = text_or_none(c.last_read);
    d["read_lock"] = c.read_lock;
    d["write_lock"] = c.write_lock;
    d["read_locked"] = c.read_locked;
    d["mfpadr"] = c.mfpadr;
    d["mfplen"] = c.mfplen;
    d["mfpmax"] = c.mfpmax;
    d["mfpcur"] = c.mfpcur;
    d["mfpnxt"] = c.mfpnxt;
    d["mfpsp1"] = c.mfpsp1;
    d["mfpsp2"] = c.mfpsp2;
    return d;
  }

  py::list directory() {
    std::vector<raf::Entry> entries;
    call([&](ReadFailure& failure) { read_directory(*reader_, entries, failure); });
    py::list out;
    for (const raf::Entry& e : entries) {
      py::dict d;
      d["number"] = e.number;
      d["type"] = e.type;
      d["type_name"] = raf::data_type_name(e.type);
      d["allocated"] = e.allocated;
      d["current"] = e.current;
      d["address"] = e.address;
      d["records"] = raf::area_records(e.type, e.allocated);
      out.append(std::move(d));
    }
    return out;
  }

  py::object catalogue() {
    Catalogue c;
    call([&](ReadFailure& failure) { read_catalogue(*reader_, c, failure); });
    if (!c.present) return py::none();
    py::list arrays;
    for (const CatalogueArray& a : c.arrays) {
      py::dict d;
      d["name"] = a.name;
      d["category"] = a.category;
      d["type"] = a.type;
      d["count"] = a.count;
      d["words_per_element"] = a.words_per_element;
      d["file_arrays"] = a.file_arrays;
      arrays.append(std::move(d));
    }
    py::dict d;
    d["ns"] = c.ns;
    d["np"] = c.np;
    d["nr"] = c.nr;
    d["arrays"] = arrays;
    return d;
  }

  py::object parameters() {
    catalogue::Parameters p;
    call([&](ReadFailure& failure) { read_parameters(*reader_, p, failure); });
    if (!p.found) return py::none();
    py::dict values;
    for (const catalogue::Parameter& v : p.values) values[py::str(v.name)] = v.value;
    py::dict d;
    d["layout"] = p.registry ? "registry" : "fixed";
    d["values"] = values;
    return d;
  }

  std::vector<std::string> title() {
    std::vector<std::string> lines;
    call([&](ReadFailure& failure) { read_title(*reader_, lines, failure); });
    return lines;
  }

  py::array array(const std::string& name, std::int32_t step, bool step_given) {
    ArrayData data;
    call([&](ReadFailure& failure) { read_named(*reader_, name, step, step_given, data, failure); });
    return adopt_array(std::move(data));
  }

  py::array numbered(std::int32_t number) {
    ArrayData data;
    call([&](ReadFailure& failure) { read_numbered(*reader_, number, data, failure); });
    return adopt_array(std::move(data));
  }

  py::tuple modes() {
    ModeData data;
    call([&](ReadFailure& failure) { read_modes(*reader_, data, failure); });
    const py::ssize_t modes = data.modes, nodes = data.nodes;
    return py::make_tuple(adopt(std::move(data.periods), py::dtype::of<double>(), {modes}),
                          adopt(std::move(data.node_numbers), py::dtype::of<std::int32_t>(), {nodes}),
                          adopt(std::move(data.shapes), py::dtype::of<double>(), {modes, nodes, py::ssize_t{6}}));
  }

 private:
  // Runs `work` on the open file without the GIL and under the file's
  // lock, then raises what it failed with.
  template <typename Work>
  void call(Work&& work) {
    ReadFailure failure;
    bool was_open = true;
    {
      py::gil_scoped_release release;
      const ReaderCall hold(*reader_);
      was_open = reader_->open;
      if (was_open) work(failure);
    }
    if (!was_open) throw py::value_error(path_ + ": the result file is closed");
    if (failure.kind != ReadFailure::Kind::None) raise_failure(path_, failure);
  }

  static py::array adopt_array(ArrayData data) {
    const py::ssize_t count = data.count;
    return adopt(std::move(data.bytes), dtype_of(data.type), {count});
  }

  std::string path_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace

}  // namespace vinta::python

PYBIND11_MODULE(_vinta, m) {
  using vinta::python::File;
  m.doc() = "The result-file reader of vinta (use the package vinta, not this module).";
  py::class_<File>(m, "File")
      .def(py::init<std::string>(), py::arg("path"))
      .def_property_readonly("path", &File::path)
      .def_property_readonly("closed", &File::closed)
      .def("close", &File::close)
      .def("control", &File::control)
      .def("directory", &File::directory)
      .def("catalogue", &File::catalogue)
      .def("parameters", &File::parameters)
      .def("title", &File::title)
      .def("array", &File::array, py::arg("name"), py::arg("step"), py::arg("step_given"))
      .def("numbered", &File::numbered, py::arg("number"))
      .def("modes", &File::modes);
}
