// The runner's import commands: `open` (the host's own file opening) and `command` (a
// registered command, such as the menu import with its file dialog answered by --file).
#pragma once
#include <string>
#include <vector>

namespace runner {

class Session;

int RunOpen(Session& session, const std::vector<std::string>& args);
int RunCommand(Session& session, const std::vector<std::string>& args);

}  // namespace runner
