// What the catalogue keeps for a run outside the work array, as one plain
// struct that a Runtime holds (runtime/runtime.h): the name of the array the
// last recall handled. Its tables live in DMS arrays inside the work array.
#pragma once

#include <array>
#include <cstddef>

namespace vinta::catalogue {

inline constexpr std::size_t kRecallNameChars = 8;

struct State {
  // It outlives a recall, so that a recall that cannot even find its
  // catalogue names the array the last recall handled; blank before the
  // first.
  std::array<char, kRecallNameChars> name_in_hand{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// The catalogue's part of the runtime bound to this thread.
State& state();

}  // namespace vinta::catalogue
