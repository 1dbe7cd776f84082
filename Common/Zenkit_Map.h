// ZenkitMap: a chained hash map keyed by String or UInt32. Buckets grow 4, 6, 9, 13, ... so
// that the map never holds more entries than buckets; there is no removal and no shrinking.
// A header of four zero fields is a valid empty map that owns no memory.
#pragma once
#include <new>

#include "host/memory.h"
#include "host/string.h"
#include "Zenkit_OutOfMemory.h"

// How the map builds, copies and destroys the values inside its nodes. The default suits
// ordinary value types: value-initialised (0, null, an empty GeData), copy-constructed and
// destroyed by the destructor (which releases Strings and frees GeData). A plain pointer value
// is not followed: whatever it points to belongs to whoever allocated it.
template <typename V>
struct ZenkitValueTraits {
  static void ConstructEmpty(V* at) { ::new (static_cast<void*>(at)) V(); }
  static void ConstructCopy(V* at, const V& from) { ::new (static_cast<void*>(at)) V(from); }
  static void Destroy(V* value) { value->~V(); }
};

// Hashing and matching of the two key kinds.
UInt64 ZenkitHashString(const String& key);
constexpr UInt64 ZenkitHashUInt32(UInt32 key) {
  const UInt64 k = key;
  const UInt64 c = k ^ (k >> 12) ^ (k >> 20);
  return c ^ (c >> 4) ^ (c >> 7);
}
// Equal by the classic comparison or by UNICODE_NUMBERS; an unset key counts as empty.
Bool ZenkitStringKeysMatch(const String& a, const String& b);

template <typename K>
struct ZenkitKeyTraits;

template <>
struct ZenkitKeyTraits<String> {
  static UInt64 Hash(const String& key) { return ZenkitHashString(key); }
  static Bool Match(const String& a, const String& b) { return ZenkitStringKeysMatch(a, b); }
};

template <>
struct ZenkitKeyTraits<UInt32> {
  static UInt64 Hash(UInt32 key) { return ZenkitHashUInt32(key); }
  static Bool Match(UInt32 a, UInt32 b) { return a == b; }
};

template <typename K, typename V, typename Traits = ZenkitValueTraits<V>>
struct ZenkitMap {
  struct Node {
    K key;
    union {
      V value;  // lifetime managed through Traits
    };
    UInt64 hash;  // computed once, used by the rehash
    Node* next;

    Node(const K& k, UInt64 h) : key(k), hash(h), next(nullptr) { Traits::ConstructEmpty(&value); }
    Node(const K& k, const V& v, UInt64 h) : key(k), hash(h), next(nullptr) { Traits::ConstructCopy(&value, v); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() { Traits::Destroy(&value); }
  };

  UInt32 count = 0;
  UInt32 bucketCount = 0;
  UInt32 usedBuckets = 0;  // insertions into an empty chain; a rehash does not recount it
  Node** buckets = nullptr;

  ZenkitMap() = default;
  ZenkitMap(const ZenkitMap&) = delete;
  ZenkitMap& operator=(const ZenkitMap&) = delete;
  ZenkitMap(ZenkitMap&& other) noexcept { TakeFrom(other); }
  ZenkitMap& operator=(ZenkitMap&& other) noexcept {
    if (this != &other) { Clear(); TakeFrom(other); }
    return *this;
  }
  ~ZenkitMap() { Clear(); }

  Node* Find(const K& key) const {
    if (!buckets) return nullptr;
    return FindInChain(key, ZenkitKeyTraits<K>::Hash(key));
  }

  // The node of the key; a missing key first gets a new node with an empty value. Null only
  // when that node cannot be allocated (or the very first bucket array cannot).
  Node* InsertOrFind(const K& key, Bool& inserted) {
    inserted = false;
    const UInt64 hash = ZenkitKeyTraits<K>::Hash(key);
    if (buckets) {
      if (Node* found = FindInChain(key, hash)) return found;
    }
    // After a failed growth the map goes on in its old array and tries again next time.
    if (count >= bucketCount) Grow();
    if (!buckets) return nullptr;

    Node* node = HostNew<Node>(key, hash);
    if (!node) return nullptr;
    ++count;
    Node** link = &buckets[hash % bucketCount];
    if (!*link) ++usedBuckets;
    while (*link) link = &(*link)->next;
    *link = node;
    inserted = true;
    return node;
  }

  void Clear() {
    for (UInt32 i = 0; buckets && i < bucketCount; ++i) {
      Node* node = buckets[i];
      while (node) {
        Node* next = node->next;
        HostDelete(node);
        node = next;
      }
      buckets[i] = nullptr;
    }
    HostFree(buckets);
    count = 0;
    bucketCount = 0;
    usedBuckets = 0;
  }

  // Visits every entry in bucket order: buckets from the first, each chain from its head.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    for (UInt32 i = 0; buckets && i < bucketCount; ++i)
      for (Node* node = buckets[i]; node; node = node->next) fn(node->key, node->value);
  }
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (UInt32 i = 0; buckets && i < bucketCount; ++i)
      for (const Node* node = buckets[i]; node; node = node->next) fn(node->key, node->value);
  }

  // Deep copy, chain by chain in order. Nodes that cannot be allocated are left out of
  // count; a bucket array that cannot be allocated leaves this map empty.
  void Assign(const ZenkitMap& other) {
    if (this == &other) return;
    Clear();
    if (other.bucketCount == 0) return;
    buckets = static_cast<Node**>(HostAllocClear(BucketBytes(other.bucketCount), __FILE__, __LINE__));
    if (!buckets) return;
    bucketCount = other.bucketCount;
    usedBuckets = other.usedBuckets;
    for (UInt32 i = 0; i < bucketCount; ++i) {
      Node** tail = &buckets[i];
      for (const Node* from = other.buckets[i]; from; from = from->next) {
        Node* copy = HostNew<Node>(from->key, from->value, from->hash);
        if (!copy) continue;
        *tail = copy;
        tail = &copy->next;
        ++count;
      }
    }
  }

 private:
  static Int BucketBytes(UInt32 n) { return static_cast<Int>(sizeof(Node*)) * static_cast<Int>(n); }

  Node* FindInChain(const K& key, UInt64 hash) const {
    for (Node* node = buckets[hash % bucketCount]; node; node = node->next)
      if (ZenkitKeyTraits<K>::Match(node->key, key)) return node;
    return nullptr;
  }

  // Half as many buckets again; nodes move in chain order, each appended at the tail of its
  // new chain, so nodes sharing a new chain keep their relative order.
  void Grow() {
    const UInt32 newCount = bucketCount == 0 ? 4 : bucketCount * 3 / 2;
    Node** grown = static_cast<Node**>(HostAllocClear(BucketBytes(newCount), __FILE__, __LINE__));
    // Going on in the old array would order the entries differently from a map that grew.
    if (!grown) return;
    for (UInt32 i = 0; i < bucketCount; ++i) {
      Node* node = buckets[i];
      while (node) {
        Node* next = node->next;
        node->next = nullptr;
        Node** link = &grown[node->hash % newCount];
        while (*link) link = &(*link)->next;
        *link = node;
        node = next;
      }
    }
    HostFree(buckets);
    buckets = grown;
    bucketCount = newCount;
  }

  void TakeFrom(ZenkitMap& other) {
    count = other.count;
    bucketCount = other.bucketCount;
    usedBuckets = other.usedBuckets;
    buckets = other.buckets;
    other.count = other.bucketCount = other.usedBuckets = 0;
    other.buckets = nullptr;
  }
};

// A map inside a map is built with a zero header, copied deeply and cleared with its node.
template <typename K, typename V, typename T>
struct ZenkitValueTraits<ZenkitMap<K, V, T>> {
  using Map = ZenkitMap<K, V, T>;
  static void ConstructEmpty(Map* at) { ::new (static_cast<void*>(at)) Map(); }
  static void ConstructCopy(Map* at, const Map& from) {
    ::new (static_cast<void*>(at)) Map();
    at->Assign(from);
  }
  static void Destroy(Map* map) { map->~Map(); }
};
