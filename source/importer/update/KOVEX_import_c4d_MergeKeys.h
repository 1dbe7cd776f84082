// What the merge's parts share to recognise objects and look them up: the hashes of an object's
// type with its name or its import key, the key of their hash maps, and the filling of their
// work arrays.
#pragma once
#include "Zenkit_Map.h"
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
// The same without the import's count at the end of the name (separator and a number), which
// says where a record stood among those of its name, not which record it is.
UInt64 TypeAndBaseNameHash(const BaseObject* op, const String& separator);
// A type and an import key in 64 bits.
UInt64 TypeAndKeyHash(Int32 type, UInt64 key);

// Makes a hold n copies of value; false when it cannot grow.
Bool FillArray(maxon::BaseArray<Int32>& a, Int n, Int32 value);
