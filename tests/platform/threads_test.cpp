// The worker count a task uses: VINTA_WORKERS when it names one, else the
// processors beyond the writer's, up to the task's own most.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/threads.h"

namespace vinta::platform {
namespace {

// Sets VINTA_WORKERS (or unsets it) while it lives, and puts the old value
// back.
class WorkersVariable {
 public:
  explicit WorkersVariable(const char* value) {
    if (const char* old = std::getenv("VINTA_WORKERS")) old_ = old;
    if (value != nullptr) {
      ::setenv("VINTA_WORKERS", value, 1);
    } else {
      ::unsetenv("VINTA_WORKERS");
    }
  }
  ~WorkersVariable() {
    if (old_) {
      ::setenv("VINTA_WORKERS", old_->c_str(), 1);
    } else {
      ::unsetenv("VINTA_WORKERS");
    }
  }
  WorkersVariable(const WorkersVariable&) = delete;
  WorkersVariable& operator=(const WorkersVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

// This thread limited to the first `count` of the processors it may use
// while it lives.
class Processors {
 public:
  explicit Processors(int count) {
    EXPECT_EQ(::sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (!CPU_ISSET(cpu, &saved_)) continue;
      CPU_SET(cpu, &fewer);
      ++taken;
    }
    EXPECT_EQ(::sched_setaffinity(0, sizeof fewer, &fewer), 0);
  }
  ~Processors() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  Processors(const Processors&) = delete;
  Processors& operator=(const Processors&) = delete;

 private:
  cpu_set_t saved_;
};

TEST(Threads, VintaWorkersNamesTheWorkersWhateverTheTasksMost) {
  struct Case {
    const char* value;
    int workers;  // -1: not a number of workers, the default applies
  };
  const Case cases[] = {{"0", 0}, {"1", 1}, {"12", 12}, {"64", 64}, {"65", -1}, {"-1", -1},
                        {"3x", -1}, {"", -1}, {" 2", -1}};
  const Processors three(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("VINTA_WORKERS=\"") + c.value + "\"");
    const WorkersVariable variable(c.value);
    EXPECT_EQ(requested_workers(), c.workers);
    EXPECT_EQ(workers_up_to(8), c.workers >= 0 ? c.workers : 2);
  }
  // A test's request comes before the variable.
  const WorkersVariable variable("5");
  request_workers(7);
  EXPECT_EQ(workers_up_to(3), 7);
  request_workers(-1);
  EXPECT_EQ(workers_up_to(3), 5);
}

TEST(Threads, WithoutVintaWorkersEveryProcessorButTheWritersUpToTheMost) {
  const int usable = usable_processors();
  if (usable < 5) GTEST_SKIP() << "needs 5 usable processors, has " << usable;
  const WorkersVariable variable(nullptr);
  struct Case {
    int processors;
    int most;
    int workers;
  };
  // One or two processors: a worker would only take turns with the writer.
  const Case cases[] = {{1, 8, 0}, {2, 8, 0}, {3, 8, 2}, {5, 8, 4}, {5, 3, 3}, {5, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.processors) + " processors, at most " + std::to_string(c.most));
    const Processors limited(c.processors);
    EXPECT_EQ(usable_processors(), c.processors);
    EXPECT_EQ(workers_up_to(c.most), c.workers);
  }
}

}  // namespace
}  // namespace vinta::platform
