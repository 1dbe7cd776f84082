// Walks over the objects of a tree and the elements that can hold links, shared by what an
// update reads off the earlier import and by the merge.
#pragma once
#include "host/container.h"
#include "host/scene.h"

// Depth first below start (start itself not), without recursion so that deep trees cost no
// stack: stops at and answers true for the first object visit answers true for; does not go
// below an object enter answers false for. Object is BaseObject or const BaseObject.
template <typename Object, typename Visit, typename Enter>
Bool AnyBelow(Object* start, Visit visit, Enter enter) {
  if (!start) return false;
  Object* op = start->GetDown();
  while (op) {
    if (visit(op)) return true;
    if (Object* down = enter(op) ? op->GetDown() : nullptr) {
      op = down;
      continue;
    }
    while (op && op != start && !op->GetNext()) op = op->GetUp();
    op = op && op != start ? op->GetNext() : nullptr;
  }
  return false;
}

template <typename Object, typename Visit>
Bool AnyBelow(Object* start, Visit visit) {
  return AnyBelow(start, visit, [](Object*) { return true; });
}

// Visits op and everything below it.
template <typename Visit>
void ForSubtree(BaseObject* op, Visit visit) {
  visit(op);
  AnyBelow(op, [&](BaseObject* below) {
    visit(below);
    return false;
  });
}

// Visits op and each of its tags, the elements whose containers may hold links.
template <typename Object, typename Visit>
void ForObjectAndTags(Object* op, Visit visit) {
  visit(op);
  for (auto* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) visit(tag);
}

// Visits the shaders an element owns, and theirs, depth first.
template <typename Element, typename Visit>
void ForShaders(Element* element, Visit visit) {
  for (auto* shader = element->GetFirstShader(); shader; shader = shader->GetNext()) {
    visit(shader);
    ForShaders(shader, visit);
  }
}

// Visits each link entry of a container (Container is BaseContainer or const BaseContainer).
template <typename Container, typename Visit>
void ForEachLink(Container& bc, Visit visit) {
  for (Int k = 0; k < bc.GetCount(); ++k) {
    auto* value = bc.GetIndexData(k);
    if (value && value->GetType() == DA_ALIASLINK) visit(*value);
  }
}
