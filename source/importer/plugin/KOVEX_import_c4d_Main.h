// Module start, end and messages. PluginStart, PluginMessage and PluginEnd themselves are
// declared by the host's module protocol (host/c4d_main.h).
#pragma once
#include <cstddef>

#include "host/c4d_main.h"

// One registration of PluginStart: the function and the name its failure line gives.
struct RegistrationStep {
  Bool (*registerPlugin)();
  const char* name;
};

// Runs the steps in order and stops at the first failure, printing only
// "Kovex failed to register '<name>'" (what registered before stays registered). After the
// last step it prints the start banner. PluginStart runs the module's own table.
Bool RunRegistrations(const RegistrationStep* steps, size_t count);
