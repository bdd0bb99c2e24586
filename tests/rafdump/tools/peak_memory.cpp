// peak_memory REPORT PROGRAM ARG...: runs the program with the arguments,
// writes its peak resident memory in KiB (ru_maxrss) into the file REPORT
// and exits as the program did (128 + the signal when a signal ended it).
//
// A process's peak counts the memory of the process it was forked from, so
// a test that measures a program forks this small one, which then forks the
// program from an address space of its own size rather than the test's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory REPORT PROGRAM ARG...\n");
    return 125;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 126;
  FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 126;
  std::fprintf(report, "%ld\n", usage.ru_maxrss);
  std::fclose(report);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
