// ZenkitVector: a growable array of owned element copies (capacity 2, 4, 8, ...).
#pragma once
#include "host/memory.h"
#include "host/types.h"
#include "Zenkit_OutOfMemory.h"

template <typename T>
struct ZenkitVector {
  UInt32 count = 0;     // slots in use
  UInt32 capacity = 0;  // slots in items
  T** items = nullptr;  // a slot is null when its copy could not be allocated

  ZenkitVector() = default;
  ZenkitVector(const ZenkitVector&) = delete;
  ZenkitVector& operator=(const ZenkitVector&) = delete;
  ZenkitVector(ZenkitVector&& other) noexcept { TakeFrom(other); }
  ZenkitVector& operator=(ZenkitVector&& other) noexcept {
    if (this != &other) { Clear(); TakeFrom(other); }
    return *this;
  }
  ~ZenkitVector() { Clear(); }

  // Appends a heap copy. When the item array cannot grow the element is dropped; when the
  // copy cannot be allocated the slot stays null. The host counts both as failed allocations.
  void Push(const T& element) {
    if (count == capacity && !Grow()) return;
    items[count++] = HostNew<T>(element);
  }

  void Clear() {
    for (UInt32 i = 0; i < count; ++i)
      if (items[i]) HostDelete(items[i]);
    HostFree(items);
    count = 0;
    capacity = 0;
  }

 private:
  Bool Grow() {
    const UInt32 newCapacity = items ? capacity * 2 : 2;
    T** grown = static_cast<T**>(HostAlloc(static_cast<Int>(sizeof(T*)) * newCapacity, __FILE__, __LINE__));
    if (!grown) return false;
    for (UInt32 i = 0; i < count; ++i) {
      grown[i] = items[i];
      items[i] = nullptr;
    }
    HostFree(items);
    items = grown;
    capacity = newCapacity;
    return true;
  }

  void TakeFrom(ZenkitVector& other) {
    count = other.count;
    capacity = other.capacity;
    items = other.items;
    other.count = 0;
    other.capacity = 0;
    other.items = nullptr;
  }
};
