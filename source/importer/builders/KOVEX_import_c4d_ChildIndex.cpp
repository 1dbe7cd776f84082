#include "KOVEX_import_c4d_ChildIndex.h"

#include "KOVEX_import_c4d_Growth.h"
#include "host/memory.h"
#include "Zenkit_OutOfMemory.h"

namespace {

// Up to this many children, a parent is walked instead of indexed.
constexpr Int32 kWalkLimit = 16;

Bool Is(const BaseObject* op, const String& name, Int32 type) { return op->GetType() == type && op->GetName() == name; }

// The object of that link while it is still a child of parent of that name and type.
BaseObject* ChildOf(UInt64 link, const BaseObject* parent, const String& name, Int32 type) {
  auto* op = link ? dynamic_cast<BaseObject*>(HostResolveLink(link)) : nullptr;
  return op && op->GetUp() == parent && Is(op, name, type) ? op : nullptr;
}

// The first (or last) such child among at most kWalkLimit from that end; `all` tells whether
// the walk saw every child.
BaseObject* Walk(const BaseObject* parent, const String& name, Int32 type, Bool fromBack, Bool& all) {
  Int32 steps = 0;
  BaseObject* child = fromBack ? parent->GetDownLast() : parent->GetDown();
  for (; child && steps < kWalkLimit; child = fromBack ? child->GetPred() : child->GetNext(), ++steps)
    if (Is(child, name, type)) return child;
  all = !child;
  return nullptr;
}

}  // namespace

cChildIndex::Index::~Index() { Reset(); }

void cChildIndex::Index::Reset() {
  names.Clear();
  HostFree(ends);
  count = capacity = 0;
  parent = 0;
}

cChildIndex::~cChildIndex() {
  indexes.ForEach([](const UInt32&, Index*& index) { HostDelete(index); });
}

cChildIndex::Ends* cChildIndex::Find(Index& index, const String& name, Int32 type, Bool add) {
  Bool inserted = false;
  auto* node = add ? index.names.InsertOrFind(name, inserted) : index.names.Find(name);
  if (!node) return nullptr;
  if (inserted) node->value = -1;
  for (Int32 e = node->value; e >= 0; e = index.ends[e].next)
    if (index.ends[e].type == type) return &index.ends[e];
  if (!add || !GrowArray(index.ends, index.capacity, index.count + 1)) return nullptr;
  const Int32 e = index.count++;
  index.ends[e] = Ends{type, 0, 0, node->value};
  node->value = e;
  return &index.ends[e];
}

Bool cChildIndex::Build(Index& index, BaseObject* parent) {
  index.Reset();
  for (BaseObject* child = parent->GetDown(); child; child = child->GetNext()) {
    Ends* ends = Find(index, child->GetName(), child->GetType(), true);
    if (!ends) return false;
    const UInt64 link = HostLinkIdOf(child);
    if (!link) return false;
    if (!ends->first) ends->first = link;
    ends->last = link;
  }
  index.parent = HostLinkIdOf(parent);
  index.first = HostLinkIdOf(parent->GetDown());
  index.last = HostLinkIdOf(parent->GetDownLast());
  return true;
}

cChildIndex::Index* cChildIndex::Existing(BaseObject* parent) const {
  const UInt64 parentLink = HostLinkIdOf(parent);
  const auto* node = parentLink ? indexes.Find(static_cast<UInt32>(parentLink)) : nullptr;
  Index* index = node ? node->value : nullptr;
  if (!index || index->parent != parentLink) return nullptr;
  // A child added or removed at either end by someone else: the index no longer stands.
  if (index->first != HostLinkIdOf(parent->GetDown()) || index->last != HostLinkIdOf(parent->GetDownLast()))
    return nullptr;
  return index;
}

cChildIndex::Index* cChildIndex::Current(BaseObject* parent) {
  if (Index* index = Existing(parent)) return index;
  const UInt64 parentLink = HostLinkIdOf(parent);
  if (!parentLink) return nullptr;
  Bool inserted = false;
  auto* node = indexes.InsertOrFind(static_cast<UInt32>(parentLink), inserted);
  if (!node) return nullptr;
  if (!node->value && !(node->value = HostNew<Index>())) return nullptr;
  if (Build(*node->value, parent)) return node->value;
  node->value->Reset();
  return nullptr;
}

BaseObject* cChildIndex::Lookup(BaseObject* parent, const String& name, Int32 type, Bool last) {
  Bool all = false;
  if (BaseObject* near = Walk(parent, name, type, last, all)) {
    // A walk from that end that finds one has found the answer.
    return near;
  }
  if (all) return nullptr;
  for (Int32 attempt = 0; attempt < 2; ++attempt) {
    Index* index = Current(parent);
    if (!index) break;
    const Ends* ends = Find(*index, name, type, false);
    if (!ends) return nullptr;
    if (BaseObject* op = ChildOf(last ? ends->last : ends->first, parent, name, type)) return op;
    index->parent = 0;  // it moved, was renamed or freed: index again
  }
  // Without an index: the same answer by a whole walk.
  for (BaseObject* child = last ? parent->GetDownLast() : parent->GetDown(); child;
       child = last ? child->GetPred() : child->GetNext())
    if (Is(child, name, type)) return child;
  return nullptr;
}

BaseObject* cChildIndex::FindFirst(BaseObject* parent, const String& name, Int32 type) {
  return parent ? Lookup(parent, name, type, false) : nullptr;
}

BaseObject* cChildIndex::FindLast(BaseObject* parent, const String& name, Int32 type) {
  return parent ? Lookup(parent, name, type, true) : nullptr;
}

void cChildIndex::Inserted(BaseObject* parent, BaseObject* op) {
  if (!parent || !op) return;
  const UInt64 parentLink = HostLinkIdOf(parent);
  const auto* node = parentLink ? indexes.Find(static_cast<UInt32>(parentLink)) : nullptr;
  Index* index = node ? node->value : nullptr;
  if (!index || index->parent != parentLink) return;  // made from the children when first needed
  // The ends as they stood before op came: otherwise something else changed them too.
  BaseObject* pred = op->GetPred();
  BaseObject* next = op->GetNext();
  const UInt64 firstBefore = pred ? HostLinkIdOf(parent->GetDown()) : HostLinkIdOf(next);
  const UInt64 lastBefore = next ? HostLinkIdOf(parent->GetDownLast()) : HostLinkIdOf(pred);
  if (firstBefore != index->first || lastBefore != index->last) {
    index->parent = 0;
    return;
  }
  index->first = HostLinkIdOf(parent->GetDown());
  index->last = HostLinkIdOf(parent->GetDownLast());
  // Without the memory to index op the index is made again when next asked.
  Ends* ends = CatchOutOfMemory<Ends*>(nullptr, [&] { return Find(*index, op->GetName(), op->GetType(), true); });
  const UInt64 link = HostLinkIdOf(op);
  if (!ends || !link) {
    index->parent = 0;
    return;
  }
  if (!ends->first) {
    ends->first = ends->last = link;
  } else if (!pred) {
    ends->first = link;
  } else if (HostLinkIdOf(pred) == ends->last) {
    ends->last = link;
  } else {
    index->parent = 0;  // somewhere else: index again when next asked
  }
}
