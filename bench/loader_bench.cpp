// Reading an exchange file of 1,000,000 quads in 100,000 elements (double precision), against
// the time to read() the same file into a fresh mapping (a new one per round), in the same run.
// Each load runs in a fresh process (this program with --load FILE), so that its records take
// fresh memory as an import's do.
//   kovex_loader_bench [ROUNDS] [ELEMENTS QUADS_PER_ELEMENT]
// Prints both medians and their ratio; the target is a ratio of at most 1.5.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Util.h"
#include "bench_timing.h"
#include "host/file.h"
#include "host/headless.h"
#include "kovex_writer.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::Median;
using bench::TimeFreshRead;

// ReadInfo and LoadFile, as the import driver calls them; the loader's destruction is not timed.
double TimeLoad(const std::string& path, Int32* polygons) {
  const Filename name(path.c_str());
  cParameters options;
  options.fileName = name;
  BaseFile* file = BaseFile::Alloc();
  if (!FileOpenRead(file, name)) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  double seconds = 0;
  {
    cLoader loader(file, &options);
    const Clock::time_point start = Clock::now();
    Int32 code = loader.ReadInfo();
    if (code == 0) code = loader.LoadFile();
    seconds = Seconds(start, Clock::now());
    if (code != 0) {
      std::fprintf(stderr, "the load failed with %d\n", code);
      std::exit(1);
    }
    *polygons = loader.polygonCount;
  }
  BaseFile::Free(file);
  return seconds;
}

// One load in a fresh process, as the runner's import makes it: its records fault their
// memory in as an import's do. Answers the seconds; exits when the child fails.
double TimeLoadInProcess(const std::string& self, const std::string& path, Int32* polygons) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(self.c_str(), self.c_str(), "--load", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char text[128] = {};
  const ssize_t n = pid > 0 ? ::read(out[0], text, sizeof text - 1) : -1;
  ::close(out[0]);
  int status = 0;
  double seconds = -1;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || status != 0 || n <= 0 ||
      std::sscanf(text, "%lf %d", &seconds, polygons) != 2) {
    std::fprintf(stderr, "the load in a child process failed\n");
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") {
    headless::Host host;
    Int32 polygons = 0;
    const double seconds = TimeLoad(argv[2], &polygons);
    std::printf("%.9f %d\n", seconds, polygons);
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int32_t elements = argc > 3 ? std::atoi(argv[2]) : 100000;
  const int32_t quads = argc > 3 ? std::atoi(argv[3]) : 10;

  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string path = "/tmp/kovex-bench-" + std::to_string(::getpid()) + ".kovex";
  size_t size = 0;
  {
    const std::vector<uint8_t> bytes = kovex_test::Write(kovex_test::MakeGridScene(elements, quads));
    size = bytes.size();
    if (!kovex_test::WriteFile(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }

  std::vector<double> reads, loads;
  Int32 polygons = 0;
  for (int i = 0; i < rounds; ++i) {
    TimeFreshRead(path, size);  // the file into the page cache
    reads.push_back(TimeFreshRead(path, size));
    loads.push_back(TimeLoadInProcess(self, path, &polygons));
  }
  ::unlink(path.c_str());

  const double read = Median(reads), load = Median(loads);
  std::printf("file: %d elements x %d quads, %d polygon records, %.1f MB\n", elements, quads, polygons,
              static_cast<double>(size) / (1024.0 * 1024.0));
  std::printf("read():              %8.1f ms (median of %d)\n", read * 1000, rounds);
  std::printf("ReadInfo + LoadFile: %8.1f ms (median of %d, each in a fresh process)\n", load * 1000, rounds);
  std::printf("ratio:               %8.2f (target at most 1.5)\n", load / read);
  return 0;
}
