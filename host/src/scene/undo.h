// A document's undo groups (scene_undo.cpp).
#pragma once
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "host/scene.h"

namespace headless {

// Where an element was: under a parent after a predecessor, or at the top of a list of an
// owner. Elements are named by link id, so a place whose elements are gone is noticed.
struct ElementPlace {
  UInt64 parent = 0;
  UInt64 pred = 0;
  UInt64 listOwner = 0;
  LISTSLOT slot = LISTSLOT::NONE;
};

struct UndoStep {
  UNDOTYPE type;
  UInt64 element = 0;                // link id of the element the step is about
  std::unique_ptr<BaseList2D> copy;  // DELETEOBJ, CHANGE: the element as it was
  // The copy's elements, each with the link id of the element it stands for.
  std::vector<std::pair<BaseList2D*, UInt64>> standsFor;
  ElementPlace place;  // DELETEOBJ
};

struct UndoHistory {
  static constexpr size_t kMaxGroups = 32;
  std::deque<std::vector<UndoStep>> groups;
  bool open = false;

  Bool Start();
  Bool End();
  Bool Add(UNDOTYPE type, void* element);
  Bool UndoLast();
  Int32 GroupCount() const { return static_cast<Int32>(groups.size()); }
};

}  // namespace headless
