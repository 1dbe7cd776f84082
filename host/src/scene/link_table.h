// Open-addressing hash table for the link registry: one flat array, no allocation per
// element, linear probing with backward-shift removal (no tombstones). The zero key
// (id 0, null pointer) marks an empty slot and is never stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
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

// Id -> element for ids handed out in sequence: pages of slots indexed by the id itself, so
// an import that makes hundreds of thousands of elements writes its new ids one after another
// instead of at hashed places all over a table larger than the caches. A page goes when its
// last element does. A null value is not stored (it reads as absent).
template <typename Value>
class LinkIndex {
  static_assert(std::is_pointer_v<Value>);

 public:
  Value* Find(uint64_t id) {
    Page* page = PageOf(id);
    if (!page) return nullptr;
    Value& slot = page->slots[id & kMask];
    return slot ? &slot : nullptr;
  }
  bool Contains(uint64_t id) { return Find(id) != nullptr; }

  // Inserts or overwrites; a null value erases. False when out of memory (nothing changes).
  bool Set(uint64_t id, Value value) {
    if (!value) {
      Erase(id);
      return true;
    }
    if (id == 0) return false;
    const uint64_t p = id >> kPageBits;
    if (p >= pages_.size()) {
      if (p >= pages_.max_size()) return false;
      try {
        pages_.resize(static_cast<size_t>(p) + 1);
      } catch (const std::exception&) {
        return false;
      }
    }
    if (!pages_[p]) {
      pages_[p].reset(new (std::nothrow) Page());
      if (!pages_[p]) return false;
    }
    Value& slot = pages_[p]->slots[id & kMask];
    if (!slot) {
      ++pages_[p]->used;
      ++size_;
    }
    slot = value;
    return true;
  }

  void Erase(uint64_t id) {
    Page* page = PageOf(id);
    if (!page) return;
    Value& slot = page->slots[id & kMask];
    if (!slot) return;
    slot = nullptr;
    --size_;
    if (--page->used == 0) pages_[static_cast<size_t>(id >> kPageBits)].reset();
  }

  size_t size() const { return size_; }

 private:
  static constexpr unsigned kPageBits = 12;
  static constexpr uint64_t kMask = (uint64_t{1} << kPageBits) - 1;
  struct Page {
    Value slots[size_t{1} << kPageBits] = {};
    size_t used = 0;
  };
  Page* PageOf(uint64_t id) {
    if (id == 0) return nullptr;
    const uint64_t p = id >> kPageBits;
    return p < pages_.size() ? pages_[static_cast<size_t>(p)].get() : nullptr;
  }

  std::vector<std::unique_ptr<Page>> pages_;
  size_t size_ = 0;
};

// A set of element addresses: one bit per 8 bytes, in leaves of 1 MB of address space found
// by region. Elements made one after another lie one after another in memory, so their bits
// are neighbours too: registering an element touches memory the one before touched, where a
// hashed table of pointers larger than the caches misses on every element. An address that is
// not a multiple of 8 is never a member (no element lies there). A leaf goes when it empties.
class AddressSet {
 public:
  bool Contains(const void* p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a == 0 || (a & kGrainMask)) return false;
    const Leaf* leaf = LeafOf(a >> kRegionBits);
    return leaf && (leaf->bits[Word(a)] & Bit(a));
  }

  // False when out of memory.
  bool Insert(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a == 0 || (a & kGrainMask)) return false;
    const uintptr_t region = a >> kRegionBits;
    Leaf* leaf = LeafOf(region);
    if (!leaf) {
      auto made = std::unique_ptr<Leaf>(new (std::nothrow) Leaf());
      if (!made) return false;
      leaf = made.get();
      try {
        leaves_.emplace(region, std::move(made));
      } catch (const std::bad_alloc&) {
        return false;
      }
      last_ = {region, leaf};
    }
    uint64_t& word = leaf->bits[Word(a)];
    if (!(word & Bit(a))) {
      word |= Bit(a);
      ++leaf->used;
      ++size_;
    }
    return true;
  }

  void Erase(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a == 0 || (a & kGrainMask)) return;
    const uintptr_t region = a >> kRegionBits;
    Leaf* leaf = LeafOf(region);
    if (!leaf || !(leaf->bits[Word(a)] & Bit(a))) return;
    leaf->bits[Word(a)] &= ~Bit(a);
    --size_;
    if (--leaf->used == 0) {
      if (last_.leaf == leaf) last_ = {};
      leaves_.erase(region);
    }
  }

  size_t size() const { return size_; }

 private:
  static constexpr unsigned kRegionBits = 20;
  static constexpr unsigned kGrainBits = 3;
  static constexpr uintptr_t kGrainMask = (uintptr_t{1} << kGrainBits) - 1;
  static constexpr size_t kWords = (size_t{1} << (kRegionBits - kGrainBits)) / 64;
  struct Leaf {
    uint64_t bits[kWords] = {};
    size_t used = 0;
  };
  static size_t Word(uintptr_t a) { return static_cast<size_t>((a >> (kGrainBits + 6)) & (kWords - 1)); }
  static uint64_t Bit(uintptr_t a) { return uint64_t{1} << ((a >> kGrainBits) & 63); }
  // The last leaf asked for answers again without a lookup: consecutive elements share one.
  Leaf* LeafOf(uintptr_t region) const {
    if (last_.leaf && last_.region == region) return last_.leaf;
    const auto found = leaves_.find(region);
    if (found == leaves_.end()) return nullptr;
    last_ = {region, found->second.get()};
    return last_.leaf;
  }

  struct Last {
    uintptr_t region = 0;
    Leaf* leaf = nullptr;
  };
  std::unordered_map<uintptr_t, std::unique_ptr<Leaf>> leaves_;
  mutable Last last_;
  size_t size_ = 0;
};

}  // namespace headless
