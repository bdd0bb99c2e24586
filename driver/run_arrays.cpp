/*
 * Builds the fixed-width text table that tells the catalogue set-up which array number bears which
 * name, by overwriting entries of an all-blank string.
 */
#include "driver/run_arrays.h"

#include <utility>

namespace vinta::driver {

std::string array_name_table() {
  std::string table(static_cast<std::size_t>(kTableEntries * kNameLength), ' ');
  // Each name is padded to the full six characters: a shorter one would shrink the table and shift
  // every later entry.
  constexpr std::array<std::pair<int, std::string_view>, 9> kNamed{{{11, "MSTRU "},
                                                                    {12, "MSCRA "},
                                                                    {13, "TSCRA "},
                                                                    {14, "ICTEXT"},
                                                                    {15, "MNPEX "},
                                                                    {16, "EIGMOD"},
                                                                    {17, "EIGPER"},
                                                                    {19, "MGLRES"},
                                                                    {20, "TGLRES"}}};
  for (const auto& [number, name] : kNamed) {
    // Array numbers start at 1, so number 11 fills characters 60 to 65.
    table.replace(static_cast<std::size_t>((number - 1) * kNameLength), kNameLength, name);
  }
  return table;
}

}  // namespace vinta::driver
