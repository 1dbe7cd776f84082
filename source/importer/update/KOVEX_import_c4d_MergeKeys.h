// What the merge's parts share to recognise objects and look them up: the hashes of an object's
// type with its name or its import key, the key of their hash maps, lookups in sorted lists and
// by id, and the filling of their work arrays.
#pragma once
#include <algorithm>

#include "Zenkit_Map.h"
#include "host/container.h"
#include "host/memory.h"
#include "host/scene.h"

// A key of the merge's maps that is already 64 bits of its own (an address, a link id, a hash).
struct MergeKey {
  UInt64 value;
};
template <>
struct ZenkitKeyTraits<MergeKey> {
  static UInt64 Hash(MergeKey key) {
    UInt64 h = key.value ^ (key.value >> 31);
    h *= 0x7fb5d329728ea185ULL;
    return h ^ (h >> 27);
  }
  static Bool Match(MergeKey a, MergeKey b) { return a.value == b.value; }
};

// h with v folded in.
UInt64 MixHash(UInt64 h, UInt64 v);
// The type and name of an object in 64 bits; two objects with the same hash count as having the
// same type and name.
UInt64 TypeAndNameHash(const BaseObject* op);
// That (name), and the same without the import's count at the end of the name (separator and
// a number), which says where a record stood among those of its name, not which record it is.
void TypeAndNameHashes(const BaseObject* op, const String& separator, UInt64& name, UInt64& base);
// A type and an import key in 64 bits.
UInt64 TypeAndKeyHash(Int32 type, UInt64 key);

// Makes a hold n copies of value; false when it cannot grow.
Bool FillArray(maxon::BaseArray<Int32>& a, Int n, Int32 value);

// Whether a sorted list holds value.
template <typename T, typename V>
Bool Holds(const maxon::BaseArray<T>& sorted, const V& value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// An index of a list by a 64-bit id of each entry: open addressing over the list's positions,
// at most half full, so a lookup reads a slot or two of a small array.
class cIdIndex {
 public:
  // Room for count entries, all slots empty. False: no memory.
  Bool Reset(Int count);
  // The slot of id: the position of an entry with that id (idAt(position) answers an entry's
  // id), or -1 where none is placed yet, for the caller to fill.
  template <typename IdAt>
  Int32& SlotOf(UInt64 id, IdAt idAt) {
    return slots[Probe(id, idAt)];
  }
  // The position of the entry with that id; -1: none.
  template <typename IdAt>
  Int32 Find(UInt64 id, IdAt idAt) const {
    return slots.GetCount() == 0 ? -1 : slots[Probe(id, idAt)];
  }

 private:
  template <typename IdAt>
  Int Probe(UInt64 id, IdAt idAt) const {
    const UInt64 mask = static_cast<UInt64>(slots.GetCount() - 1);
    for (UInt64 s = ZenkitKeyTraits<MergeKey>::Hash(MergeKey{id}) & mask;; s = (s + 1) & mask) {
      const Int32 slot = slots[static_cast<Int>(s)];
      if (slot < 0 || idAt(slot) == id) return static_cast<Int>(s);
    }
  }

  maxon::BaseArray<Int32> slots;
};

// Asks for what reading an object's name and settings touches, ahead of its turn: the merge
// walks tens of thousands of objects whose data lie apart in memory, and would wait on each.
inline void PrefetchObject(const BaseObject* op) {
  __builtin_prefetch(op->GetName().CodePoints().data());
  const BaseContainer* data = op->GetDataInstance();
  const auto* first = reinterpret_cast<const char*>(data->GetIndexData(0));
  const auto* last = reinterpret_cast<const char*>(data->GetIndexData(data->GetCount() - 1));
  for (const char* line = first; line && line <= last && line < first + 256; line += 64) __builtin_prefetch(line);
}

// visit(k) for k from 0 to count - 1, until one answers false, with prefetch(k) called a few
// turns ahead of visit(k).
template <typename Prefetch, typename Visit>
Bool VisitPrefetched(Int count, Prefetch prefetch, Visit visit) {
  constexpr Int ahead = 8;
  for (Int k = 0; k < count; ++k) {
    if (k + ahead < count) prefetch(k + ahead);
    if (!visit(k)) return false;
  }
  return true;
}
