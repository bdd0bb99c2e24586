// Structure parameters of MSTRU, by name. GTSTRU is in catalogue.h.
//
// Fixed layout (MSTRU(1) >= 0): parameter k of the built-in 200-name table
// is MSTRU(k). Registry layout (MSTRU(1) < 0): MSTRU(2) = r, and from word
// r+1 on MSTRU holds I(1) capacity, I(2) message unit, I(3) NID, I(4) case
// switch, I(5) quiet switch, then NID coded identifiers as pairs
// I(4+2k), I(5+2k); identifier k is MSTRU(k).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/words.h"

namespace vinta {

// Entries of the fixed layout's parameter-name table.
inline constexpr std::int32_t kParameterEntries = 200;

// Words of the registry header, and the words of it (I(j) = word j of the
// registry) that are read.
inline constexpr std::int32_t kRegistryHeader = 5;
inline constexpr std::int32_t kRegistryUnit = 2;
inline constexpr std::int32_t kRegistryCount = 3;
inline constexpr std::int32_t kRegistryCase = 4;
inline constexpr std::int32_t kRegistryQuiet = 5;
// The registry word I(4+2k) holding the first code of identifier k; the
// second code follows it.
constexpr std::int64_t registry_name_word(std::int64_t k) { return 4 + 2 * k; }

// The number k of identifier `name` in the registry (word 1 of the view is
// I(1)), 0 when it is not registered or is illegal; an illegal identifier is
// reported on the registry's message unit. Identifiers that would lie
// outside the view are not searched.
std::int32_t IDXIST(Words registry, std::string_view name);

namespace catalogue {

// Position of the first 6 characters of name in the parameter-name table
// (1 to 200), 0 when it is not there.
std::int32_t parameter_position(std::string_view name);
// Name of position k of the parameter-name table; empty for a reserved
// position or one outside 1 to 200.
std::string_view parameter_name(std::int32_t k);

}  // namespace catalogue

}  // namespace vinta
