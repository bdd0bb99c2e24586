// What the processor offers the fast paths of the number fields, and a switch
// that turns those paths off so that tests check the portable path on every
// machine.
#pragma once

namespace vinta::platform {

struct CpuFeatures {
  bool avx2 = false;  // AVX2 together with FMA and BMI2
};

// The features of this processor; all false while the
// portable paths are forced. Setting VINTA_PORTABLE=1 in the environment
// forces them for the whole run (it is read at the run's first call).
CpuFeatures cpu_features();

// The same for callers without a runtime (the Python module): the
// processor's features, all false while VINTA_PORTABLE=1 is in the
// environment (read at each call).
CpuFeatures processor_features();

// Forces the portable paths on (true) or gives the processor's features back
// (false), whatever the environment said.
void force_portable_paths(bool on);
// Whether the portable paths are forced, by the switch or the environment;
// a test that flips the switch gives this back afterwards.
bool portable_paths_forced();

// Tells the processor that the thread waits on a word of memory in a loop,
// so that it uses less power and leaves its core's other thread the room.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
// Pauses a thread may make while it waits for another's word before it
// sleeps: about 0.2 ms on current processors.
inline constexpr int kPausePolls = 8192;

}  // namespace vinta::platform
