// The DMS message writers: one for the layer that works with array names,
// one for the layer that works with array numbers and storage, and the
// refusal of DMSOPN. All write on the message unit kept in IW(4), or on the
// unit given; a unit of 0 or less writes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta::dms {

// Follow-up naming the array after a failure met below the named layer.
inline constexpr int kOccuredFor = 51;
// Storage-layer code for a book-keeping (MCM) that cannot be read.
inline constexpr int kCorruptMcm = 13;

// Named layer. A code below 50 lowers the error counter IW(3) by 1, also
// when nothing is written. Only the first integer is ever printed.
void write_named_message(Words iw, int code, std::string_view name, std::int64_t value, std::int32_t label);

// Storage layer: codes up to 10 are warnings. Never changes a counter.
void write_storage_message(Words iw, int code, std::int64_t int1, std::int64_t int2, std::int64_t int3,
                           std::int32_t label);

// DMSOPN refusing its parameters.
void write_open_refusal(std::int32_t unit, std::int64_t nwiwa, std::int64_t nla);

}  // namespace vinta::dms
