/*
 * Builds a file image in memory: a text control record, a directory with an entry of four words
 * per array, and the data areas. A first pass over the arrays settles the addresses, because the
 * control record and the directory both quote numbers that depend on them. Text is written as it
 * stands, while directory words and data elements pass through one helper that applies the file's
 * byte order.
 */
#include "tests/support/raf_bytes.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vinta::testing {

namespace {

// Values are taken in the host's order and reversed for a big-endian file, which is right only on
// a little-endian host.
static_assert(std::endian::native == std::endian::little);

constexpr std::int64_t kRecordWords = 128;
constexpr std::int64_t kKeyBytes = 1024;
// An entry takes 16 bytes, so 64 of them fill a page of 1024 bytes, which is two records.
constexpr std::int64_t kEntriesPerPage = 64;

// Rounds up for a of 0 or more: ceil_div(130, 128) is 2 and ceil_div(0, 128) is 0.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

std::int64_t element_size(std::int32_t type) {
  switch (type) {
    case 3:
      return 8;
    case 5:
      return 1;
    default:
      return 4;
  }
}

// Right-justified decimal in `width` characters.
std::string number(std::int64_t value, std::size_t width) {
  // A number too wide for its field keeps its leading digits: 123456 in 4 characters becomes 1234.
  std::string digits = std::to_string(value);
  if (digits.size() >= width) return digits.substr(0, width);
  return std::string(width - digits.size(), ' ') + digits;
}

void put(std::vector<std::byte>& file, std::int64_t offset, std::span<const std::byte> bytes) {
  const auto end = static_cast<std::size_t>(offset) + bytes.size();
  // Growth adds zero bytes, so a gap before the offset reads as zeros.
  if (file.size() < end) file.resize(end);
  std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
}

// The bytes of one value in the file's byte order.
void put_element(std::vector<std::byte>& file, std::int64_t offset, const std::byte* value, std::int64_t size,
                 bool big_endian) {
  std::vector<std::byte> bytes(value, value + size);
  if (big_endian) std::reverse(bytes.begin(), bytes.end());
  put(file, offset, bytes);
}

}  // namespace

std::vector<std::byte> build_raf_bytes(const RafFileBytes& layout) {
  const std::int64_t mfpadr = layout.mfpadr;
  const std::int64_t mfplen = layout.mfplen >= 0 ? layout.mfplen : ceil_div(4LL * layout.max_arrays, kRecordWords);

  // Data areas, in the order given.
  std::int64_t next = mfpadr + ceil_div(4LL * layout.max_arrays, kRecordWords);
  // A given mfplen also moves the first area: with mfpadr 3 and 64 arrays it starts at record 5,
  // but with mfplen 1 at record 4.
  if (layout.mfplen >= 0) next = mfpadr + mfplen;
  std::int32_t highest = 0;
  struct Entry {
    std::int32_t words[4];
  };
  std::vector<std::pair<std::int32_t, Entry>> entries;
  std::vector<std::pair<std::int64_t, const RafArrayBytes*>> areas;
  for (const RafArrayBytes& a : layout.arrays) {
    const std::int64_t address = a.address != 0 ? a.address : next;
    // 100 elements of type 3 take 200 words and so 2 records; 10 of type 5 take 3 words and 1
    // record. An array with an address of its own leaves next where it was.
    const std::int64_t words = ceil_div(std::int64_t{a.allocated} * element_size(a.type), 4);
    if (a.address == 0) next = address + ceil_div(words, kRecordWords);
    entries.push_back({a.number, Entry{{static_cast<std::int32_t>(address), a.type, a.allocated, a.current}}});
    areas.push_back({address, &a});
    highest = std::max(highest, a.number);
  }

  std::vector<std::byte> file(static_cast<std::size_t>(kKeyBytes));

  // Control record.
  std::string key(static_cast<std::size_t>(kKeyBytes), ' ');
  // Positions count from 1. A text must end within the 1024 characters, because replacing past the
  // end would lengthen the record.
  auto text = [&key](std::size_t pos, const std::string& t) { key.replace(pos - 1, t.size(), t); };
  text(1, "RAFLIB  ");
  text(9, layout.version.substr(0, 4));
  text(13, layout.revision.substr(0, 4));
  text(17, "BYTE BUILDER");
  text(57, number(layout.computer_type, 4));
  text(61, "20240101  120000");
  text(77, "  000000  000000");
  text(93, "  000000  000000");
  text(109, layout.read_lock.substr(0, 4));
  text(113, layout.write_lock.substr(0, 4));
  text(117, number(mfpadr, 8));
  text(125, number(layout.max_arrays, 8));
  text(133, number(layout.mfpcur >= 0 ? layout.mfpcur : highest, 8));
  text(141, number(layout.mfpnxt >= 0 ? layout.mfpnxt : next, 8));
  text(149, number(0, 8));
  text(157, number(0, 4));
  text(161, number(mfplen, 8));
  text(169, number(512, 8));
  for (const auto& [pos, t] : layout.patches) text(static_cast<std::size_t>(pos), t);
  std::memcpy(file.data(), key.data(), key.size());

  // Directory: zero words over whole pages, then the entries.
  const std::int64_t dir_offset = (mfpadr - 1) * static_cast<std::int64_t>(kRafRecordBytes);
  const std::int64_t pages = ceil_div(layout.max_arrays, kEntriesPerPage);
  // With 32 arrays the derived mfplen is 1: whole pages take 1024 bytes, the short form 512.
  std::int64_t dir_bytes = layout.whole_pages ? pages * 2 * static_cast<std::int64_t>(kRafRecordBytes)
                                            : mfplen * static_cast<std::int64_t>(kRafRecordBytes);
  file.resize(static_cast<std::size_t>(dir_offset + dir_bytes));
  for (const auto& [n, e] : entries) {
    // Each word is converted by itself, so big-endian order reverses bytes within a word and
    // leaves the order of the four words. The second word of array 3 lies 36 bytes into the
    // directory.
    for (std::int64_t w = 0; w < 4; ++w) {
      put_element(file, dir_offset + 16LL * (n - 1) + 4 * w, reinterpret_cast<const std::byte*>(&e.words[w]), 4,
                  layout.big_endian);
    }
  }

  // Data, each area a run of whole records.
  for (const auto& [address, a] : areas) {
    const std::int64_t offset = (address - 1) * static_cast<std::int64_t>(kRafRecordBytes);
    const std::int64_t words = ceil_div(std::int64_t{a->allocated} * element_size(a->type), 4);
    const std::int64_t reserved = ceil_div(words, kRecordWords) * static_cast<std::int64_t>(kRafRecordBytes);
    // An area placed by the builder is a run of whole records; an address
    // given by the test gets only the data it names, so an entry can point
    // beyond the end of the file.
    if (a->address == 0 && static_cast<std::int64_t>(file.size()) < offset + reserved) {
      file.resize(static_cast<std::size_t>(offset + reserved));
    }
    const std::int64_t size = element_size(a->type);
    // Only whole elements are written: 7 bytes of a 4-byte type give one element. A negative
    // address keeps its directory entry but gets no data.
    for (std::size_t i = 0; address > 0 && i + static_cast<std::size_t>(size) <= a->data.size();
         i += static_cast<std::size_t>(size)) {
      put_element(file, offset + static_cast<std::int64_t>(i), a->data.data() + i, size, layout.big_endian);
    }
  }
  return file;
}

std::vector<std::byte> int_bytes(std::span<const std::int32_t> values) {
  std::vector<std::byte> out(values.size() * 4);
  // An empty vector may have a null data pointer, which memcpy does not accept even for zero
  // bytes.
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

std::vector<std::byte> single_bytes(std::span<const float> values) {
  std::vector<std::byte> out(values.size() * 4);
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

std::vector<std::byte> double_bytes(std::span<const double> values) {
  std::vector<std::byte> out(values.size() * 8);
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

void write_bytes(const std::string& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::byte> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(chars.size());
  if (!chars.empty()) std::memcpy(out.data(), chars.data(), chars.size());
  return out;
}

}  // namespace vinta::testing
