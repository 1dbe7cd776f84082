// Runs a program as a separate process and collects what it printed, for end-to-end tests.
#pragma once
#include <string>
#include <vector>

namespace kovex_test {

struct ProcessResult {
  int exitCode = -1;  // -1 when it could not run or died by a signal
  std::string out;
  std::string err;
};

// argv[0] is the program's path. Standard input is empty. `env` entries "NAME=VALUE" replace
// or add to this process's environment; "NAME=" alone removes NAME.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

}  // namespace kovex_test
