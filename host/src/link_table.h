// Open-addressing hash table for the link registry: one flat array, no allocation per
// element, linear probing with backward-shift removal (no tombstones). The zero key
// (id 0, null pointer) marks an empty slot and is never stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace headless {

template <typename Key, typename Value>
class LinkTable {
 public:
  explicit LinkTable(size_t capacity = 1024) : slots_(Round(capacity)) {}

  Value* Find(Key key) {
    if (key == Key{}) return nullptr;
    for (size_t i = Home(key);; i = Next(i)) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == Key{}) return nullptr;
    }
  }
  bool Contains(Key key) { return Find(key) != nullptr; }

  // Inserts or overwrites.
  void Set(Key key, Value value) {
    if (Value* found = Find(key)) {
      *found = value;
      return;
    }
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    size_t i = Home(key);
    while (slots_[i].key != Key{}) i = Next(i);
    slots_[i] = {key, value};
    ++size_;
  }

  void Erase(Key key) {
    if (key == Key{}) return;
    size_t i = Home(key);
    for (;; i = Next(i)) {
      if (slots_[i].key == key) break;
      if (slots_[i].key == Key{}) return;
    }
    // Shift later members of the probe run back so lookups never meet a hole.
    for (size_t j = Next(i);; j = Next(j)) {
      if (slots_[j].key == Key{}) break;
      const size_t home = Home(slots_[j].key);
      // Move j into the hole i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    --size_;
  }

  size_t size() const { return size_; }

 private:
  struct Slot {
    Key key{};
    Value value{};
  };

  static size_t Round(size_t n) {
    size_t c = 16;
    while (c < n) c *= 2;
    return c;
  }
  size_t Home(Key key) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ToBits(key)));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h) & (slots_.size() - 1);
  }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
  static const void* ToBits(Key key) {
    if constexpr (std::is_pointer_v<Key>)
      return key;
    else
      return reinterpret_cast<const void*>(static_cast<uintptr_t>(key));
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_ = 0;
    for (const Slot& s : old)
      if (s.key != Key{}) {
        size_t i = Home(s.key);
        while (slots_[i].key != Key{}) i = Next(i);
        slots_[i] = s;
        ++size_;
      }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace headless
