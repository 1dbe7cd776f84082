// headless-host: runs one command in a headless host with the modules of a plug-ins folder.
#include <cstdio>
#include <new>

#include "runner.h"
#include "session.h"

namespace {

int Run(int argc, char** argv) {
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

}  // namespace

// Memory that runs out anywhere in the runner's own steps (reading the command line, loading
// the modules, reading or saving a document) ends the run with a message, never an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("headless-host: out of memory\n", stderr);
    return runner::EXIT_FAILED;
  }
}
