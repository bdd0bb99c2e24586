/*
 * Gives the fuzz targets their scratch files and byte buffers through POSIX descriptors, with one
 * way out when something breaks. Failures to create or write a file end in fail(), which aborts
 * the process, while a file that cannot be opened for reading gives an empty result. The text
 * forms rest on the byte forms: read_file copies what read_bytes returns, and write_file sends its
 * bytes through write_all.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raflib/control.h"
#include "raflib/support/machine.h"

namespace vinta::fuzz {

void fail(std::string_view what) {
  // The precision bounds the output, since a string_view need not end in a null.
  std::fprintf(stderr, "\n*** fuzz oracle broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

std::string scratch_folder(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so the string returned holds the real folder name. An
  // empty TMPDIR counts as unset.
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + std::string(prefix) +
                     "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) fail("cannot make a scratch folder");
  return path;
}

std::vector<std::byte> bytes_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::byte> bytes(size);
  // An empty input may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size > 0) std::memcpy(bytes.data(), data, size);
  return bytes;
}

void write_file(const std::string& path, const std::vector<std::byte>& bytes) {
  // Without O_TRUNC a short input would keep the tail of a longer one written before it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("cannot write a scratch file");
  write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ::close(fd);
}

std::vector<std::byte> read_bytes(const std::string& path) {
  std::vector<std::byte> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) break;
    const std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(n));
    std::memcpy(bytes.data() + at, block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string read_file(const std::string& path) {
  const std::vector<std::byte> bytes = read_bytes(path);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take fewer bytes than asked, so the rest is offered again until nothing is left.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) fail("a scratch write failed");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::vector<std::string> split_records(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\nb" gives "a" and "b"; "a\r\n" gives only "a", because start then equals the size and no
  // empty record is added.
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool may_be_converted(const std::vector<std::byte>& bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RAFLIB  ", 8) != 0) return false;
  // Only a file of this computer type can be written back.
  const char* text = reinterpret_cast<const char*>(bytes.data());
  std::int32_t version = 0, type = 0;
  // The type field ends at byte 60, so the length is tested before it is read.
  return bytes.size() >= 60 && raf::decode_number(std::string_view(text + 8, 4), version) && version <= 0 &&
         raf::decode_number(std::string_view(text + 56, 4), type) && type == kOwnComputerType;
}

}  // namespace vinta::fuzz
