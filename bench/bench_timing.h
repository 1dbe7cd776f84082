// Timing helpers the benchmarks share.
#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The baseline of the reading figures: the file's bytes read() into a fresh anonymous mapping,
// a new one per call, so that it pays for first touch of its memory as an import does. Exits
// when the file cannot be read whole.
inline double TimeFreshRead(const std::string& path, size_t size) {
  const Clock::time_point start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  void* mapped = size ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : nullptr;
  char* buffer = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
  size_t done = 0;
  while (fd >= 0 && buffer && done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  const Clock::time_point end = Clock::now();
  // Keep the read from being dropped.
  volatile char sink = buffer ? buffer[size / 2] : 0;
  (void)sink;
  if (buffer) ::munmap(buffer, size);
  if (done != size) {
    std::fprintf(stderr, "read() got %zu of %zu bytes of %s\n", done, size, path.c_str());
    std::exit(1);
  }
  return Seconds(start, end);
}

}  // namespace bench
