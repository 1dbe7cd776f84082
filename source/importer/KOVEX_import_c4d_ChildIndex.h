// The children of a parent by name and type, so that the by-name lookups of a build cost one
// hash lookup however many children a parent has. Small parents are simply walked; a large one
// gets an index when first asked for, made from its children, and the builder tells it of every
// child it inserts afterwards. The index is made again when the parent's first or last child
// changed behind its back, or when an answer no longer stands (the child moved, was renamed or
// freed meanwhile). Everything is held by weak link ids, so a freed object is never followed.
#pragma once
#include "Zenkit_Map.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cChildIndex {
 public:
  cChildIndex() = default;
  ~cChildIndex();
  cChildIndex(const cChildIndex&) = delete;
  cChildIndex& operator=(const cChildIndex&) = delete;

  // The first child of parent, in child order, of that type and name; null when none.
  BaseObject* FindFirst(BaseObject* parent, const String& name, Int32 type);
  // The last child of parent of that type and name; null when none.
  BaseObject* FindLast(BaseObject* parent, const String& name, Int32 type);
  // op was just inserted under parent, as its first child or right after the last sibling of
  // its name and type.
  void Inserted(BaseObject* parent, BaseObject* op);

 private:
  // The first and last child of one name and type.
  struct Ends {
    Int32 type;
    UInt64 first, last;
    Int32 next;  // the entry of another type with the same name; -1 ends
  };
  struct Index {
    UInt64 parent = 0;  // 0: to be made again
    UInt64 first = 0, last = 0;  // the parent's first and last child as the index knows them
    ZenkitMap<String, Int32> names;  // name -> its first entry
    Ends* ends = nullptr;
    Int32 count = 0, capacity = 0;
    ~Index();
    void Reset();
  };

  // The parent's index, made when missing or stale; null without memory or link id.
  Index* Current(BaseObject* parent);
  Index* Existing(BaseObject* parent) const;
  Bool Build(Index& index, BaseObject* parent);
  Ends* Find(Index& index, const String& name, Int32 type, Bool add);
  // The end that answers a lookup, or null when the index must be made again.
  BaseObject* Lookup(BaseObject* parent, const String& name, Int32 type, Bool last);

  // Per parent, keyed by the low half of its link id (the whole id is checked).
  ZenkitMap<UInt32, Index*> indexes;  // owned by this object
};
