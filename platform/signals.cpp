#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vinta::platform {

namespace {

// The one piece of process-wide state outside the runtime: a signal handler
// has no runtime to ask, and the signal may arrive on any thread. It points
// into the platform state of the runtime that writes the file.
std::atomic<const char*> temporary_file{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only calls that are safe in a signal handler: the file goes straight to
// the system (not through the call table, which belongs to a runtime), the
// default action is put back and the signal raised again, to strike as the
// handler returns.
void remove_and_end(int signal_number) {
  const int saved = errno;
  if (const char* path = temporary_file.load()) ::unlink(path);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
  errno = saved;
}

}  // namespace

void ignore_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

void remove_temporary_file_on_signals() {
  for (const int signal_number : kEndingSignals) {
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    // The other ending signals wait while the handler runs.
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal_number, &action, nullptr);
  }
}

namespace detail {

bool hold_temporary_file(const char* path) {
  const char* none = nullptr;
  return temporary_file.compare_exchange_strong(none, path);
}

void let_go_temporary_file(const char* path) {
  const char* held = path;
  temporary_file.compare_exchange_strong(held, nullptr);
}

}  // namespace detail

}  // namespace vinta::platform
