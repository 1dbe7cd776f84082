// Growth of the import's own work arrays (host allocator, realloc): by half again, so that an
// array grown item by item reallocates rarely.
#pragma once

#include "host/memory.h"
#include "host/types.h"

// The capacity an array of `capacity` items grows to when it needs room for `needed`.
inline constexpr Int64 GrownCapacity(Int64 capacity, Int64 needed) {
  const Int64 grown = capacity + capacity / 2 + 16;
  return grown < needed ? needed : grown;
}

// Room for at least `needed` items; the items held stay. False past the Int32 range or without
// memory, and the array is then as it was.
template <typename T>
Bool GrowArray(T*& items, Int32& capacity, Int64 needed) {
  constexpr Int64 kMax = 0x7fffffff;
  if (needed <= capacity) return true;
  if (needed > kMax) return false;
  Int64 grown = GrownCapacity(capacity, needed);
  if (grown > kMax) grown = kMax;
  void* block = HostRealloc(items, grown * static_cast<Int64>(sizeof(T)), __FILE__, __LINE__);
  if (!block) return false;
  items = static_cast<T*>(block);
  capacity = static_cast<Int32>(grown);
  return true;
}
