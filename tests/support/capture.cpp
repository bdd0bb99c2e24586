/*
 * Gives tests files of their own and reads back what was written to them, in binary so that line
 * ends arrive unchanged. All directories sit under one root, made on first use and removed with
 * its contents when static objects are destroyed. Capturing a unit connects it to a new file
 * there, runs the body, closes the unit and reads the file.
 */
#include "tests/support/capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/units.h"

namespace vinta::testing {

namespace {

struct TempRoot {
  std::filesystem::path path;
  TempRoot() {
    std::string templ = (std::filesystem::temp_directory_path() / "vinta-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path = templ;
  }
  ~TempRoot() {
    // The error code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TempRoot& root() {
  static TempRoot r;
  return r;
}

}  // namespace

std::string temp_dir() {
  static int counter = 0;
  auto dir = root().path / ("t" + std::to_string(++counter));
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string capture_unit(int unit, const std::function<void()>& body) {
  std::string path = temp_dir() + "/unit.txt";
  platform::OpenRequest request;
  request.name = path;
  request.status = platform::OpenStatus::Unknown;
  if (platform::open_unit(unit, request) != 0) std::abort();
  body();
  platform::close_unit(unit);
  return read_file(path);
}

Lines records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    // "a\r\n\r\nb" gives "a", "" and "b"; a text that ends in CR LF gives no empty record after
    // it.
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

}  // namespace vinta::testing
