// The I/O floor of the end-to-end benchmark: one small process that does
// the least the program must do, reading the result file once and writing
// as many bytes as the report has, through one reused 1 MiB buffer.
//
//   io_floor INPUT OUTPUT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

int fail(const char* what, const char* name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, name, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_floor INPUT OUTPUT BYTES\n");
    return 2;
  }
  const long long total = std::atoll(argv[3]);
  std::vector<char> buffer(kBufferBytes, ' ');
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("cannot open", argv[1]);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read", argv[1]);
    if (n == 0) break;
  }
  ::close(in);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return fail("cannot open", argv[2]);
  for (long long left = total; left > 0;) {
    const std::size_t chunk = left < static_cast<long long>(buffer.size()) ? static_cast<std::size_t>(left) : buffer.size();
    const ssize_t n = ::write(out, buffer.data(), chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write", argv[2]);
    left -= n;
  }
  if (::close(out) != 0) return fail("cannot close", argv[2]);
  return 0;
}
