// Internal host state, one section per concern. Only host/src includes this.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/headless.h"

namespace headless {

struct State {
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

}  // namespace headless
