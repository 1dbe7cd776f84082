// Undo groups: new elements are freed again, deleted ones come back as copies at their old
// place, changed ones get their copy's state back in place.
#include "core/state.h"
#include "host/plugin.h"
#include "scene/undo.h"

namespace headless {

namespace {

State* CurrentState() {
  Host* host = Host::CurrentOrNull();
  return host ? &host->state() : nullptr;
}

const BaseList2D* NextElement(const GeListNode* node) {
  for (; node; node = node->GetNext())
    if (const auto* element = dynamic_cast<const BaseList2D*>(node)) return element;
  return nullptr;
}

void PairSubtrees(const BaseList2D& original, BaseList2D& copy, std::vector<std::pair<BaseList2D*, UInt64>>& out);

// Walks two lists of the same shape side by side.
void PairLists(const GeListNode& original, GeListNode& copy, std::vector<std::pair<BaseList2D*, UInt64>>& out) {
  const BaseList2D* a = NextElement(original.GetDown());
  const BaseList2D* b = NextElement(copy.GetDown());
  for (; a && b; a = NextElement(a->GetNext()), b = NextElement(b->GetNext()))
    PairSubtrees(*a, const_cast<BaseList2D&>(*b), out);
}

void PairSubtrees(const BaseList2D& original, BaseList2D& copy, std::vector<std::pair<BaseList2D*, UInt64>>& out) {
  out.emplace_back(&copy, HostLinkIdOf(&original));
  for (Int32 slot = 0; slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot) {
    const GeListHead* a = FilledBranchHead(original, static_cast<LISTSLOT>(slot));
    GeListHead* b = FilledBranchHead(copy, static_cast<LISTSLOT>(slot));
    if (a && b) PairLists(*a, *b, out);
  }
  PairLists(original, copy, out);
}

// A restored copy takes over the link identity of the element it stands for, unless that
// element still lives.
void TakeOverLinks(State& s, const std::vector<std::pair<BaseList2D*, UInt64>>& standsFor, size_t from) {
  for (size_t i = from; i < standsFor.size(); ++i) {
    const auto& [element, id] = standsFor[i];
    if (id == 0 || s.liveElements.Contains(id)) continue;
    if (!s.liveAddresses.Contains(element)) continue;
    if (!s.liveElements.Set(id, element)) continue;  // out of memory: it keeps its own
    s.liveElements.Erase(element->HostLinkId());
    element->SetHostLinkId(id);
  }
}

ElementPlace PlaceOf(const BaseList2D& element) {
  ElementPlace place;
  place.parent = HostLinkIdOf(dynamic_cast<const BaseList2D*>(element.GetUp()));
  place.pred = HostLinkIdOf(dynamic_cast<const BaseList2D*>(element.GetPred()));
  if (const GeListHead* head = element.GetListHead()) {
    place.listOwner = HostLinkIdOf(head->GetOwner());
    place.slot = head->GetSlot();
  }
  return place;
}

// Inserts the element at its old place; false when that place is gone.
Bool InsertAt(BaseList2D& element, const ElementPlace& place) {
  GeListNode* parent = HostResolveLink(place.parent);
  if (place.parent && !parent) return false;
  GeListNode* list = parent;
  if (!parent) {
    BaseList2D* owner = HostResolveLink(place.listOwner);
    list = owner ? owner->GetBranchHead(place.slot) : nullptr;
    if (!list) return false;
  }
  GeListNode* pred = HostResolveLink(place.pred);
  const bool predInPlace = pred && (parent ? pred->GetUp() == parent : !pred->GetUp() && pred->GetListHead() == list);
  if (predInPlace)
    element.InsertAfter(pred);
  else
    element.InsertUnder(list);
  return element.IsLinked();
}

void FreeElement(BaseList2D* element) {
  if (auto* doc = dynamic_cast<BaseDocument*>(element)) {
    KillDocument(doc);
    return;
  }
  delete element;
}

void MoveList(GeListNode& from, GeListNode& to) {
  while (GeListNode* node = from.GetDown()) node->InsertUnderLast(&to);
}

void FreeList(GeListNode& list) {
  while (GeListNode* node = list.GetDown()) delete node;
}

// Gives the element its copy's state, tags and children back.
void RestoreInPlace(State& s, BaseList2D& element, UndoStep& step) {
  BaseList2D& copy = *step.copy;
  copy.CopyOwnStateTo(element);
  for (Int32 slot = 0; slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot) {
    GeListHead* now = element.GetBranchHead(static_cast<LISTSLOT>(slot));
    GeListHead* before = copy.GetBranchHead(static_cast<LISTSLOT>(slot));
    if (!now || !before) continue;
    FreeList(*now);
    MoveList(*before, *now);
  }
  FreeList(element);
  MoveList(copy, element);
  TakeOverLinks(s, step.standsFor, 1);  // the element keeps its own identity
}

void Undo(State& s, UndoStep& step) {
  switch (step.type) {
    case UNDOTYPE::NEWOBJ: {
      BaseList2D* element = HostResolveLink(step.element);
      if (element && element->IsLinked()) FreeElement(element);
      break;
    }
    case UNDOTYPE::DELETEOBJ:
      if (HostResolveLink(step.element)) break;  // never deleted after all
      if (InsertAt(*step.copy, step.place)) {
        step.copy.release();  // now owned by its list
        TakeOverLinks(s, step.standsFor, 0);
      }
      break;
    case UNDOTYPE::CHANGE:
      if (BaseList2D* element = HostResolveLink(step.element)) RestoreInPlace(s, *element, step);
      break;
  }
}

}  // namespace

Bool UndoHistory::Start() {
  if (open) End();
  groups.emplace_back();
  open = true;
  while (groups.size() > kMaxGroups) groups.pop_front();
  return true;
}

Bool UndoHistory::End() {
  if (!open) return false;
  open = false;
  if (groups.back().empty()) groups.pop_back();
  return true;
}

Bool UndoHistory::Add(UNDOTYPE type, void* pointer) {
  State* s = CurrentState();
  if (!s || !open || !pointer || !GeIsMainThread()) return false;
  // Only a live element is looked at; its registered pointer is the one used.
  if (!s->liveAddresses.Contains(static_cast<const BaseList2D*>(pointer))) return false;
  BaseList2D* element = static_cast<BaseList2D*>(pointer);

  UndoStep step{type, element->HostLinkId(), nullptr, {}, {}};
  switch (type) {
    case UNDOTYPE::NEWOBJ:
      break;
    case UNDOTYPE::DELETEOBJ:
      if (!element->IsLinked()) return false;
      step.place = PlaceOf(*element);
      [[fallthrough]];
    case UNDOTYPE::CHANGE:
      step.copy.reset(element->CloneElement());
      if (!step.copy) return false;
      PairSubtrees(*element, *step.copy, step.standsFor);
      break;
    default:
      return false;
  }
  groups.back().push_back(std::move(step));
  return true;
}

Bool UndoHistory::UndoLast() {
  if (open) End();
  if (groups.empty()) return false;
  std::vector<UndoStep> group = std::move(groups.back());
  groups.pop_back();
  State* s = CurrentState();
  if (!s) return false;
  for (auto it = group.rbegin(); it != group.rend(); ++it) Undo(*s, *it);
  return true;
}

}  // namespace headless
