// The module side of the host's module protocol: the three functions every module defines, and
// the actions of the exported entry `c4d_main` (host/sdk/c4d_main.cpp) that forward to them.
#pragma once
#include <new>

#include "host/types.h"

// Defined by the module.
Bool PluginStart();
void PluginEnd();
Bool PluginMessage(Int32 id, void* data);

// Every module exports: extern "C" Int32 c4d_main(Int32 action, void* p1, void* p2, void* p3).
// The host calls the actions in this order: version check, identity, messages 0 and 1, start,
// further messages, end. Unknown actions answer 0.
enum C4DMAIN_ACTION : Int32 {
  C4DMAIN_API_VERSION = 1,  // p1: const Int32* the host's API version; 1 = accepted, 0 = refused
  C4DMAIN_START = 2,        // PluginStart; 1 = started
  C4DMAIN_MESSAGE = 3,      // p1: const Int32* message id, p2: its data; PluginMessage's answer
  C4DMAIN_END = 4,          // PluginEnd; 1
  C4DMAIN_IDENTITY = 5,     // p1: const ModuleIdentity** receives the module's identity; 1
};

// The oldest host API a module built from this header accepts.
constexpr Int32 MODULE_MIN_API_VERSION = 25004;

// Who the module is and which host frameworks it needs (the runner's `plugins` shows it).
struct ModuleIdentity {
  const char* id;
  const char* const* dependencies;
  Int32 dependencyCount;
};

// This module's identity.
inline constexpr const char* MODULE_DEPENDENCIES[] = {"cinema.framework", "core.framework", "crypt.framework"};
inline constexpr ModuleIdentity MODULE_IDENTITY = {"net.kovex.importer", MODULE_DEPENDENCIES, 3};

// The forwarding behind `c4d_main`. In-process modules (tests) use it as their entry too, so
// both roads behave alike. Nothing thrown crosses into the host: an action that runs out of
// memory answers 0, as a refused one does.
inline Int32 ModuleMainDispatch(Int32 action, void* p1, void* p2, void* p3) noexcept {
  try {
    switch (action) {
      case C4DMAIN_API_VERSION:
        return p1 && *static_cast<const Int32*>(p1) >= MODULE_MIN_API_VERSION ? 1 : 0;
      case C4DMAIN_START:
        return PluginStart() ? 1 : 0;
      case C4DMAIN_MESSAGE:
        return p1 && PluginMessage(*static_cast<const Int32*>(p1), p2) ? 1 : 0;
      case C4DMAIN_END:
        PluginEnd();
        return 1;
      case C4DMAIN_IDENTITY:
        if (!p1) return 0;
        *static_cast<const ModuleIdentity**>(p1) = &MODULE_IDENTITY;
        return 1;
      default:
        return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
