// Finds the first or last child of a parent that has a given name and type, so that a build's
// by-name lookups cost at most one hash lookup however many children a parent has. A lookup
// first walks up to 16 children from the end it asks for. Only when the answer lies further in
// does the parent get an index of all its children; the object maker then reports to it each
// child it inserts there. The index is built again when the parent's first or last child is no
// longer the one it recorded (something else added or removed a child), or when the child it
// names has since moved, been renamed or been freed. It holds only weak link ids, so it never
// follows a freed object.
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
