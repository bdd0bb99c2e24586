// What the support layer keeps for a run, as one plain struct that a
// Runtime holds (runtime/runtime.h): the current context, the conversion
// pair, the machine identity and the message setup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "raflib/support/context.h"
#include "raflib/support/conversion.h"
#include "raflib/support/machine.h"

namespace vinta::raf {

inline constexpr std::size_t kClassCount = 4;
inline constexpr std::size_t kClassWordLength = 11;
inline constexpr std::size_t kMarkerLength = 3;

// Set by init_messages; blank words and no units before it, so nothing can
// be printed before the library is initialised.
struct MessageSetup {
  std::array<std::array<char, kClassWordLength>, kClassCount> words{};
  std::array<std::array<char, kMarkerLength>, kClassCount> markers{};
  std::array<std::int32_t, kClassCount> units{};
};

struct SupportState {
  CurrentContext context;
  ConversionState conversion;
  MachineIdentity machine;
  MessageSetup messages;
};

// The support layer's part of the runtime bound to this thread.
SupportState& support_state();

}  // namespace vinta::raf
