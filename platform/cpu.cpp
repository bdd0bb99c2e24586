#include "platform/cpu.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vinta::platform {

namespace {

CpuFeatures probe() {
  CpuFeatures features;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  features.avx2 = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0 &&
                  __builtin_cpu_supports("bmi2") != 0;
#endif
  return features;
}

// 0: not yet decided, 1: the processor's features, 2: portable forced.
std::atomic<int> mode{0};

int current_mode() {
  int m = mode.load(std::memory_order_relaxed);
  if (m == 0) {
    const char* env = std::getenv("VINTA_PORTABLE");
    const int from_env = (env != nullptr && std::strcmp(env, "1") == 0) ? 2 : 1;
    mode.compare_exchange_strong(m, from_env, std::memory_order_relaxed);
    m = mode.load(std::memory_order_relaxed);
  }
  return m;
}

}  // namespace

CpuFeatures cpu_features() {
  static const CpuFeatures probed = probe();
  return current_mode() == 2 ? CpuFeatures{} : probed;
}

void force_portable_paths(bool on) { mode.store(on ? 2 : 1, std::memory_order_relaxed); }

bool portable_paths_forced() { return current_mode() == 2; }

namespace detail {
void reset_cpu() { mode.store(0, std::memory_order_relaxed); }
}  // namespace detail

}  // namespace vinta::platform
