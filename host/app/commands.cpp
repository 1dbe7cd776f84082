// The runner's commands, one row each: later commands are added to the table.
#include <cstdio>

#include "host/menu.h"
#include "host/plugin.h"
#include "import_commands.h"
#include "runner.h"
#include "session.h"

namespace runner {
namespace {

bool NoArguments(const char* command, const std::vector<std::string>& args) {
  if (args.empty()) return true;
  std::fprintf(stderr, "headless-host: %s takes no arguments ('%s')\n", command, args.front().c_str());
  return false;
}

// Starts the host with its modules, prints the console as it comes, shuts down. Fails when a
// module failed to start, or when there was none to start.
int RunStart(Session& session, const std::vector<std::string>& args) {
  if (!NoArguments("start", args)) return EXIT_USAGE;
  if (!session.LoadModules()) return EXIT_FAILED;
  if (session.host().Modules().empty()) {
    std::fprintf(stderr, "headless-host: no module to start in %s\n", session.host().options().pluginsDir.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Lists the modules that loaded and the plug-ins they registered.
int RunPlugins(Session& session, const std::vector<std::string>& args) {
  if (!NoArguments("plugins", args)) return EXIT_USAGE;
  const bool started = session.LoadModules();
  for (const headless::ModuleInfo& m : session.host().Modules()) {
    std::printf("module %s  %s  %s%s%s\n", m.name.c_str(), m.started ? "started" : "failed to start",
                m.identity.empty() ? "" : m.identity.c_str(), m.dependencies.empty() ? "" : " needs ",
                Join(m.dependencies).c_str());
  }
  for (const headless::PluginListing& p : headless::ListPlugins(session.host().state()))
    std::printf("%-12s %10d  %-32s %s\n", p.kind.c_str(), static_cast<int>(p.id), p.name.c_str(), p.module.c_str());
  std::fflush(stdout);
  return started ? EXIT_OK : EXIT_FAILED;
}

// Starts the modules (they add their menus) and prints the main menu as a tree.
int RunMenus(Session& session, const std::vector<std::string>& args) {
  if (!NoArguments("menus", args)) return EXIT_USAGE;
  const bool started = session.LoadModules();
  std::fputs(headless::MenuTreeText(session.host()).c_str(), stdout);
  std::fflush(stdout);
  return started ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"start", "", "start the host with its modules, print the console, shut down", RunStart},
      {"plugins", "", "list the modules and the plug-ins they registered", RunPlugins},
      {"menus", "", "start the modules and print the main menu with what they added", RunMenus},
      {"open", "FILE [FLAGS]",
       "open FILE the host's way (its scene loader); --merge into the active document", RunOpen},
      {"command", "ID [FLAGS]", "run a registered command on the active document", RunCommand},
  };
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace runner
