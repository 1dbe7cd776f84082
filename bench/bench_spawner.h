// Runs programs for the benchmarks that measure whole runs of the runner, with their wall time
// and peak memory.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_timing.h"

namespace bench {

// Programs run in children of a small process forked before the scenes are made: a child's
// peak memory counts what it held before its exec, and a child of the benchmark itself would
// start out holding the scenes.
class Spawner {
 public:
  struct Result {
    bool ok = false;  // exit status 0
    double seconds = 0;
    double peakMiB = 0;
  };

  Spawner() {
    if (::pipe(requests_) != 0 || ::pipe(answers_) != 0 || (pid_ = ::fork()) < 0) {
      std::perror("spawner");
      std::exit(1);
    }
    if (pid_ == 0) {
      ::close(requests_[1]);
      ::close(answers_[0]);
      Serve();
      ::_exit(0);
    }
    ::close(requests_[0]);
    ::close(answers_[1]);
  }
  ~Spawner() {
    ::close(requests_[1]);  // the spawner ends at the end of its requests
    ::close(answers_[0]);
    ::waitpid(pid_, nullptr, 0);
  }
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  // Runs `argv` (argv[0] the program's path, no argument empty) with its console going to `log`.
  Result Run(const std::vector<std::string>& argv, const std::string& log) {
    std::string request = log + '\n';
    for (const std::string& arg : argv) request += arg + '\n';
    request += '\n';
    Answer answer{};
    if (::write(requests_[1], request.data(), request.size()) != static_cast<ssize_t>(request.size()) ||
        ::read(answers_[0], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) {
      std::perror("spawner");
      std::exit(1);
    }
    return {answer.ok != 0, answer.seconds, static_cast<double>(answer.peakKiB) / 1024.0};
  }

 private:
  struct Answer {
    int ok;
    double seconds;
    long peakKiB;
  };

  void Serve() {
    FILE* in = ::fdopen(requests_[0], "r");
    for (;;) {
      std::vector<std::string> fields;
      for (;;) {
        std::string field;
        for (int c; (c = std::fgetc(in)) != '\n';) {
          if (c == EOF) return;
          field.push_back(static_cast<char>(c));
        }
        if (field.empty()) break;
        fields.push_back(std::move(field));
      }
      if (fields.size() < 2) return;
      std::vector<char*> argv;
      for (size_t i = 1; i < fields.size(); ++i) argv.push_back(fields[i].data());
      argv.push_back(nullptr);
      const Clock::time_point start = Clock::now();
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int out = ::open(fields[0].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      int status = 0;
      struct rusage usage {};
      const bool waited = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid;
      Answer answer{waited && WIFEXITED(status) && WEXITSTATUS(status) == 0, Seconds(start, Clock::now()),
                    usage.ru_maxrss};  // KiB on Linux
      if (::write(answers_[1], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) return;
    }
  }

  int requests_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The first arguments of the benchmarks that run the runner:
//   [--runner PATH | --write DIR] [ROUNDS] ...
struct RunnerArgs {
  std::string runner;  // the runner to measure
  std::string write;   // where to only write the scenes, when given
  int rounds = 3;
  int next = 1;  // the index of the arguments after ROUNDS
};

// The benchmark's folder: DIR of --write, else a new one in the temporary folder.
inline std::filesystem::path WorkFolder(const RunnerArgs& args, const char* bench) {
  namespace fs = std::filesystem;
  const fs::path work = args.write.empty()
                            ? fs::temp_directory_path() / (std::string("kovex-") + bench + "-bench-" + std::to_string(::getpid()))
                            : fs::path(args.write);
  std::error_code ec;
  fs::create_directories(work, ec);
  return work;
}

inline RunnerArgs ParseRunnerArgs(int argc, char** argv, const char* runner) {
  RunnerArgs args{runner, {}, 3, 1};
  if (argc > 2 && (std::string(argv[1]) == "--runner" || std::string(argv[1]) == "--write")) {
    (std::string(argv[1]) == "--runner" ? args.runner : args.write) = argv[2];
    args.next = 3;
  }
  if (argc > args.next) args.rounds = std::max(1, std::atoi(argv[args.next]));
  ++args.next;
  return args;
}

}  // namespace bench
