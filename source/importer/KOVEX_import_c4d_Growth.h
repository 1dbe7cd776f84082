// Growth of the import's own work arrays (host allocator, realloc): by half again, so that an
// array grown item by item reallocates rarely.
#pragma once

#include "host/memory.h"
#include "host/types.h"

// Room for at least `needed` items; the items held stay. False past the Int32 range or without
// memory, and the array is then as it was.
template <typename T>
Bool GrowArray(T*& items, Int32& capacity, Int64 needed) {
  constexpr Int64 kMax = 0x7fffffff;
  if (needed <= capacity) return true;
  if (needed > kMax) return false;
  Int64 grown = static_cast<Int64>(capacity) + capacity / 2 + 16;
  if (grown < needed) grown = needed;
  if (grown > kMax) grown = kMax;
  void* block = HostRealloc(items, grown * static_cast<Int64>(sizeof(T)), __FILE__, __LINE__);
  if (!block) return false;
  items = static_cast<T*>(block);
  capacity = static_cast<Int32>(grown);
  return true;
}
