// The runner `headless-host`: its command line, its commands, and the session that holds the
// host for one run.
#pragma once
#include <string>
#include <vector>

#include "host/types.h"

namespace runner {

// What the command line asked for.
struct Invocation {
  std::string home;        // empty: $HEADLESS_HOST_HOME, else a fresh temp folder
  std::string pluginsDir;  // the plug-ins folder scanned for modules
  bool quiet = false;      // no console lines on stdout
  bool help = false;
  std::vector<Int32> answers;     // message-box answers, in order
  std::vector<std::string> files; // file-dialog choices, in order
  std::vector<Int32> keys;        // pending key events, in order
  std::string command;
  std::vector<std::string> args;  // what follows the command, flags the runner does not know included
};

class Session;

struct Command {
  const char* name;
  const char* usage;    // arguments after the name
  const char* summary;  // one line for --help
  // The exit code: 0 on success.
  int (*run)(Session& session, const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Fills `out`; on a usage error answers false with the reason in `error`.
bool ParseCommandLine(int argc, char** argv, Invocation& out, std::string& error);
void PrintHelp();

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

}  // namespace runner
