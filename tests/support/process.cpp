/*
 * Starts a program with posix_spawn, with standard input from /dev/null and standard output and
 * error sent to two files in a temporary folder. It waits for the program to end, then reads both
 * files back into a ProcessResult. The environment is this process's own, edited by the caller's
 * entries.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"

extern char** environ;

namespace kovex_test {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each change's name includes its '=', so "HOME=/x" drops every "HOME=..." entry and adds the
// change. "HOME=" alone only drops, since it is no longer than its name.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(vars, [&](const std::string& v) { return v.starts_with(name); });
    if (change.size() > name.size()) vars.push_back(change);
  }
  return vars;
}

// The pointers aim into `strings`, which must outlive them and stay unchanged; the trailing null
// ends the array as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  TempDir dir;
  const auto outFile = dir.path() / "out", errFile = dir.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> args = argv, vars = Environment(env);
  std::vector<char*> argPointers = Pointers(args), envPointers = Pointers(vars);
  ProcessResult result;
  pid_t pid = 0;
  // posix_spawn does no PATH search, so args[0] must be a path.
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.err = "cannot run " + args[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadAll(outFile);
  result.err = ReadAll(errFile);
  return result;
}

}  // namespace kovex_test
