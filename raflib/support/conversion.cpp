// Data of other computer types.
//
// Files hold raw words in the byte order of the computer that wrote them.
// The decision between the file's type S and the own type T is made on every
// conversion call: equal types or types of the same byte-order family are
// used as they are, little-endian against big-endian is byte-reversed, and
// anything else cannot be read.
#include "raflib/support/conversion.h"

#include <cstring>

#include "utilities/text.h"
#include "raflib/support/machine.h"
#include "raflib/support/message_numbers.h"
#include "raflib/support/messages.h"

namespace vinta {

namespace {

enum class Family { None, Little, Big };

Family family(std::int32_t type) {
  switch (type) {
    case 5:
    case 14:
    case 15:
      return Family::Little;
    case 8:
    case 12:
      return Family::Big;
    default:
      return Family::None;
  }
}

// RFSWAB's own codes.
constexpr std::int32_t kNegativeCount = -1;
constexpr std::int32_t kBadSize = -2;
constexpr std::int32_t kPastEnd = -3;
constexpr std::int32_t kMinSize = 2;
constexpr std::int32_t kMaxSize = 8;

// The data type converted under each conversion name; 0 for a name that
// converts nothing.
std::int32_t converted_type(std::string_view name) {
  const std::string_view code = utilities::used_part(name);
  if (code == "IN") return 1;
  if (code == "RE") return 2;
  if (code == "DP") return 3;
  if (code == "CO") return 4;
  return 0;
}

}  // namespace

namespace raf {

ByteOrder byte_order(std::int32_t computer_type) {
  switch (family(computer_type)) {
    case Family::Little:
      return ByteOrder::Little;
    case Family::Big:
      return ByteOrder::Big;
    default:
      return ByteOrder::None;
  }
}

}  // namespace raf

namespace raf {

bool converts_nothing() {
  const ConversionState& c = conversion();
  const Family file = family(c.file_type);
  return c.file_type == c.own_type || (file != Family::None && file == family(c.own_type));
}

}  // namespace raf

void RFCNVD(std::string_view name, Words data, std::int32_t count, std::int32_t& status) {
  status = 0;
  if (raf::converts_nothing()) return;
  const raf::ConversionState& c = raf::conversion();
  const Family file = family(c.file_type);
  const Family own = family(c.own_type);
  if (file == Family::None || own == Family::None) {
    status = raf::kMsgCannotReadForeign;
    RFMESS(status, "RFCNVD", IUNDEF, raf::computer_type_name(c.file_type));
    return;
  }
  const std::int32_t type = converted_type(name);
  if (type == 0) return;
  RFSWAB(data, count, raf::machine().element_sizes[static_cast<std::size_t>(type - 1)], status);
  if (status != 0) RFTRAC("RFCNVD");
}

void RFSWAB(Words data, std::int32_t count, std::int32_t size, std::int32_t& status) {
  if (count < 0) {
    status = kNegativeCount;
    return;
  }
  if (size < kMinSize || size > kMaxSize) {
    status = kBadSize;
    return;
  }
  const std::int64_t bytes = static_cast<std::int64_t>(count) * size;
  // The elements must lie inside the data; nothing is touched otherwise.
  if (bytes > data.size * 4) {
    status = kPastEnd;
    return;
  }
  status = 0;
  if (count == 0) return;
  std::byte* p = data.bytes(1);
  if (size == 4) {
    for (std::int64_t k = 0; k < bytes; k += 4) {
      std::uint32_t v;
      std::memcpy(&v, p + k, 4);
      v = __builtin_bswap32(v);
      std::memcpy(p + k, &v, 4);
    }
  } else if (size == 8) {
    for (std::int64_t k = 0; k < bytes; k += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + k, 8);
      v = __builtin_bswap64(v);
      std::memcpy(p + k, &v, 8);
    }
  } else {
    for (std::int64_t k = 0; k < bytes; k += size) {
      std::byte scratch[kMaxSize];
      std::memcpy(scratch, p + k, static_cast<std::size_t>(size));
      for (std::int32_t b = 0; b < size; ++b) p[k + b] = scratch[size - 1 - b];
    }
  }
}

namespace raf {
bool may_write() {
  const ConversionState& c = conversion();
  // Exact: a file of another type is never written, even of the same family.
  return c.file_type == 0 || c.file_type == c.own_type;
}
}  // namespace raf

void RFCHKW(std::int32_t& status) {
  status = 0;
  if (raf::may_write()) return;
  status = raf::kMsgCannotWriteForeign;
  RFMESS(status, "RFCHKW", IUNDEF, raf::computer_type_name(raf::conversion().file_type));
}

void RFRTOD(std::int32_t count, Words buffer) {
  if (count <= 0) return;
  // The 2 x count words must be inside the buffer (checked by the view).
  const Words area = buffer.slice(1, 2 * static_cast<std::int64_t>(count));
  std::byte* p = area.bytes(1);
  // From the last value down: double i takes words 2i-1 and 2i, which lie at
  // or after word i, so no single value is overwritten before it is read.
  for (std::int64_t i = count; i >= 1; --i) {
    float single;
    std::memcpy(&single, p + (i - 1) * 4, 4);
    const double widened = single;
    std::memcpy(p + (i - 1) * 8, &widened, 8);
  }
}

}  // namespace vinta
