// Runs a program and writes the most memory it held (its peak resident set, in KiB) to a file:
//   kovex_peak_memory OUT PROGRAM [ARGS...]
// The program is a child of this small process, so its figure counts only what it touched
// itself: a child forked straight from a large test would be lent that test's pages. Exits
// with the program's exit code (128 + the signal when one ended it, 127 when it could not run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kovex_peak_memory OUT PROGRAM [ARGS...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 127;
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
