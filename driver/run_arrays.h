// The arrays a run asks the catalogue for: the table of names handed to
// INIDMS and the recalls of the run, in their order. The main routine and
// the sizing of the work array both take them from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vinta::driver {

inline constexpr std::int32_t kTableEntries = 35;
inline constexpr std::int32_t kNameLength = 6;

// kTableEntries entries of kNameLength characters; entry k names array
// number k, the others stay blank.
std::string array_name_table();

inline constexpr std::array<std::string_view, 4> kLoadInstructions = {
    "**Recall structure data**", "**Recall control data  **", "**Recall global data   **",
    "**Recall result data   **"};
inline constexpr std::string_view kExclusiveInstruction = "**Recall exclusive data *";
// Every recall of a run, in its order.
inline constexpr std::array<std::string_view, 5> kRunRecalls = {kLoadInstructions[0], kLoadInstructions[1],
                                                                kLoadInstructions[2], kLoadInstructions[3],
                                                                kExclusiveInstruction};

}  // namespace vinta::driver
