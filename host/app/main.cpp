// headless-host: runs one command in a headless host with the modules of a plug-ins folder.
#include <cstdio>

#include "runner.h"
#include "session.h"

int main(int argc, char** argv) {
  runner::Invocation invocation;
  invocation.pluginsDir = KOVEX_DEFAULT_PLUGINS;
  std::string error;
  if (!runner::ParseCommandLine(argc, argv, invocation, error)) {
    std::fprintf(stderr, "headless-host: %s (see --help)\n", error.c_str());
    return runner::EXIT_USAGE;
  }
  if (invocation.help) {
    runner::PrintHelp();
    return runner::EXIT_OK;
  }
  if (invocation.command.empty()) {
    std::fprintf(stderr, "headless-host: no command given (see --help)\n");
    return runner::EXIT_USAGE;
  }
  const runner::Command* command = runner::FindCommand(invocation.command);
  if (!command) {
    std::fprintf(stderr, "headless-host: unknown command '%s' (see --help)\n", invocation.command.c_str());
    return runner::EXIT_USAGE;
  }
  runner::Session session(invocation);
  if (!session.Ready()) return runner::EXIT_FAILED;
  return command->run(session, invocation.args);
}
