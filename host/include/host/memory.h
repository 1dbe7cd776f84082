// The host allocator: null on failure (never an exception), and an out-of-memory record
// for the source location of a failed allocation. Blocks of 32 MB and more are mappings of
// their own, so growing one moves its pages rather than copying them. They take huge pages
// only while the kernel has them free: where it must compact memory for them, first touch of
// a large import's records costs several times what they save.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>
#include "host/types.h"

void* HostAlloc(Int size, const char* file = nullptr, Int32 line = 0);
void* HostAllocClear(Int size, const char* file = nullptr, Int32 line = 0);
// Grows or shrinks a block; on failure the old block stays valid and null is answered.
void* HostRealloc(void* p, Int size, const char* file = nullptr, Int32 line = 0);
void HostFree(void* p);
template <typename T>
inline void HostFree(T*& p) { HostFree(static_cast<void*>(p)); p = nullptr; }
// Records an out-of-memory error for a source location. Every allocation of the process that
// fails does it: the host's own, operator new and the standard containers' (which then throw
// std::bad_alloc); it needs no memory itself.
void HostRecordOutOfMemory(const char* file, Int32 line);
// How many allocations have failed in this process so far: memory ran out since an earlier
// reading when it has grown. Nothing else raises it (an empty string's null copy does not).
Int64 HostOutOfMemoryCount();
// Whether the host's test hook wants this allocation to fail (on the thread that set it); a
// failure it asks for is recorded like any other.
Bool HostAllocShouldFail();
// The application's operator new: the hook above, then malloc; null (recorded) on failure.
void* HostOperatorNew(size_t size, size_t alignment) noexcept;
// Bytes held in blocks of the allocator above, in this process: now, and the most since the
// last reset (which starts the count again from now).
Int64 HostAllocatedBytes();
Int64 HostPeakAllocatedBytes();
void HostResetPeakAllocatedBytes();
// Faults in [block, block + bytes) of a block from this allocator on the host's helper threads,
// front first, while the caller fills it (page contents stay as they are); a small range is
// left to the caller. One range at a time: a running one is stopped first. The host stops the
// helpers itself before it reallocates or frees that block, and at its exit.
void HostFaultInAhead(void* block, Int64 bytes);
// Returns once no helper runs any more.
void HostFaultInStop();

// Runs `body` and answers what it answers; where it runs out of memory (std::bad_alloc, whose
// allocation the host recorded), answers `onFailure`. For every place a program or the host
// calls into code that allocates: nothing thrown goes further.
template <typename R, typename F>
R CatchOutOfMemory(R onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_array_new_length&) {
    HostRecordOutOfMemory(__FILE__, __LINE__);  // a bad size fails before any allocation
    return onFailure;
  } catch (const std::bad_alloc&) {
    return onFailure;
  }
}
// The same for a body that answers nothing.
template <typename F>
void CatchOutOfMemory(F&& body) noexcept {
  CatchOutOfMemory(0, [&] {
    body();
    return 0;
  });
}

#define HOST_ALLOC(size) HostAlloc((size), __FILE__, __LINE__)
#define HOST_ALLOC_CLEAR(size) HostAllocClear((size), __FILE__, __LINE__)

// Null on failure, also when T's constructor runs out of memory (its own allocations then
// have recorded the failure).
template <typename T, typename... Args>
T* HostNew(Args&&... args) {
  if (HostAllocShouldFail()) return nullptr;
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
template <typename T>
void HostDelete(T*& p) { delete p; p = nullptr; }
// Owns what HostNew made until something else takes it (release()): nothing is lost where a
// std::bad_alloc comes before that.
struct HostDeleter {
  template <typename T>
  void operator()(T* p) const { delete p; }
};
template <typename T>
using HostOwned = std::unique_ptr<T, HostDeleter>;

namespace maxon {

// A growable array. Capacity grows to ((old + needed) * 3 / 2) rounded up to 16.
template <typename T>
class BaseArray {
 public:
  BaseArray() = default;
  BaseArray(const BaseArray&) = delete;
  BaseArray& operator=(const BaseArray&) = delete;
  BaseArray(BaseArray&&) noexcept = default;
  BaseArray& operator=(BaseArray&&) noexcept = default;

  // Null when the array cannot grow or the copy runs out of memory; the element is then dropped.
  T* Append(const T& v) {
    if (!Grow(1)) return nullptr;
    try {
      items_.push_back(v);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return &items_.back();
  }
  T* Append(T&& v) {
    if (!Grow(1)) return nullptr;
    try {
      items_.push_back(std::move(v));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return &items_.back();
  }
  Int GetCount() const { return static_cast<Int>(items_.size()); }
  Int GetCapacityCount() const { return static_cast<Int>(items_.capacity()); }
  // Makes the array hold count elements, new ones value-initialised; false when it cannot grow.
  Bool Resize(Int count) {
    if (count > GetCount() && !Grow(count - GetCount())) return false;
    try {
      items_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  T& operator[](Int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](Int i) const { return items_[static_cast<size_t>(i)]; }
  void Flush() { items_.clear(); }
  void Reset() { std::vector<T>().swap(items_); }
  Bool Erase(Int index) {
    if (index < 0 || index >= GetCount()) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  // On failure the target stays empty.
  Bool CopyFrom(const BaseArray& other) {
    items_.clear();
    if (!Grow(other.GetCount())) return false;
    try {
      items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    } catch (const std::bad_alloc&) {
      items_.clear();
      return false;
    }
    return true;
  }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + items_.size(); }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + items_.size(); }

 private:
  Bool Grow(Int needed) {
    if (HostAllocShouldFail()) return false;
    const Int count = GetCount(), cap = GetCapacityCount();
    if (count + needed <= cap) return true;
    Int newCap = cap == 0 ? needed : (cap + needed) * 3 / 2;
    newCap = (newCap + 15) / 16 * 16;
    try {
      items_.reserve(static_cast<size_t>(newCap));
    } catch (const std::bad_alloc&) {
      return false;  // operator new recorded it
    } catch (const std::length_error&) {
      HostRecordOutOfMemory(__FILE__, __LINE__);
      return false;
    }
    return true;
  }
  std::vector<T> items_;
};

}  // namespace maxon
