// The host's geometry arrays (points, polygons, UVW entries): plain values in one malloc block,
// so that they can be sized without being initialised and grow with realloc. Fresh memory is
// what large objects spend most on. The interface is the part of std::vector the host uses;
// like std::vector it throws std::bad_alloc when memory runs out.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "host/memory.h"
#include "host/poison.h"

namespace headless {

// Blocks from this size on are mappings of their own (the host sets the allocator so).
constexpr size_t kOwnMappingBytes = size_t{32} << 20;

template <typename T>
class PlainArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;

  PlainArray() = default;
  PlainArray(const PlainArray& other) { CopyFrom(other); }
  PlainArray& operator=(const PlainArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  PlainArray(PlainArray&& other) noexcept { swap(other); }
  PlainArray& operator=(PlainArray&& other) noexcept {
    PlainArray(std::move(other)).swap(*this);
    return *this;
  }
  ~PlainArray() { std::free(data_); }

  void swap(PlainArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  // New entries are value-initialised (zero for the host's geometry types).
  void resize(size_t count) {
    const size_t old = size_;
    SetSize(count);
    for (size_t i = old; i < count; ++i) new (&data_[i]) T();
  }
  // New entries hold whatever the memory held: for a caller that writes every one of them
  // (test builds fill them with the poison pattern, so that one left out shows).
  void ResizeForOverwrite(size_t count) {
    const size_t old = size_;
    SetSize(count);
    if (count > old) PoisonFresh(data_ + old, (count - old) * sizeof(T));
  }
  void reserve(size_t count) {
    if (count > capacity_) Reallocate(count);
  }
  void clear() { size_ = 0; }
  void push_back(const T& value) {
    const T copy = value;  // the value may lie in the block that moves
    if (size_ == capacity_) Reallocate(std::max<size_t>(16, capacity_ * 2));
    data_[size_++] = copy;
  }
  template <typename... Args>
  void emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
  }
  // Gives the spare room back. A block that is a mapping of its own shrinks in place (its tail
  // goes back to the system); a heap block moves into one of the exact size, so that the whole
  // block is free for the next large request instead of leaving a hole that fits none.
  void shrink_to_fit() {
    if (capacity_ <= size_) return;
    if (capacity_ * sizeof(T) >= kOwnMappingBytes || size_ == 0) {
      Reallocate(size_);
      return;
    }
    PlainArray exact;
    exact.CopyFrom(*this);
    swap(exact);
  }

  bool operator==(const PlainArray& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

 private:
  void SetSize(size_t count) {
    if (count > capacity_) Reallocate(count);
    size_ = count;
  }
  void Reallocate(size_t count) {
    if (count == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    // A failure is the host's like any other: the test hook may ask for it, and it is recorded.
    void* grown = count > SIZE_MAX / sizeof(T) || HostAllocShouldFail()
                      ? nullptr
                      : std::realloc(static_cast<void*>(data_), count * sizeof(T));
    if (!grown) {
      HostRecordOutOfMemory(__FILE__, __LINE__);
      throw std::bad_alloc();
    }
    data_ = static_cast<T*>(grown);
    capacity_ = count;
  }
  void CopyFrom(const PlainArray& other) {
    PlainArray copy;
    copy.SetSize(other.size_);
    if (other.size_) std::memcpy(static_cast<void*>(copy.data_), other.data_, other.size_ * sizeof(T));
    swap(copy);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace headless
