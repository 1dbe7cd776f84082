// Internal host state, one section per concern. Only host/src includes this.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/headless.h"

namespace headless {

// The module entry every module exports (built from host/sdk): action, then arguments.
using ModuleEntry = Int32 (*)(Int32 action, void* p1, void* p2, void* p3);

struct Module {
  std::string name;        // file name without suffix, e.g. "KOVEX_import_r25"
  std::string folder;      // the module's folder, holding res/ and melange/
  void* handle = nullptr;  // dlopen handle; null for a module linked into the process (tests)
  ModuleEntry entry = nullptr;
  bool started = false;
  // --- resources of this module (resource.cpp) ---
  std::unordered_map<Int32, String> strings;
  bool resourcesLoaded = false;
};

struct State {
  // --- modules: the calling module is the context of GeLoadString, GeGetPluginPath and
  // the other resource calls; the host sets it around every call into a module ---
  std::vector<std::unique_ptr<Module>> modules;
  Module* callingModule = nullptr;

  // --- memory ---
  Int64 failAllocationCountdown = 0;  // >0: the allocation that brings it to 0 fails
  Int64 outOfMemoryRecords = 0;

  // --- links (weak references to live elements) ---
  UInt64 nextLinkId = 1;
  std::unordered_map<UInt64, BaseList2D*> liveElements;
  std::unordered_map<const BaseList2D*, UInt64> linkIds;

  // --- files, preferences, resources, bitmaps (files.cpp, prefs.cpp, resource.cpp, bitmap.cpp) ---

  // --- scene graph, documents, undo (scene*.cpp) ---

  // --- plug-ins, modules, messages, events (plugin.cpp, modules.cpp) ---

  // --- user interface (ui.cpp) ---
};

// Sets the calling module for the length of a call into it.
class ModuleScope {
 public:
  ModuleScope(State& s, Module* m) : state_(s), previous_(s.callingModule) { s.callingModule = m; }
  ~ModuleScope() { state_.callingModule = previous_; }
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  State& state_;
  Module* previous_;
};

}  // namespace headless
