/*
 * Tests ZenkitMap, a chained hash map whose buckets, count and usedBuckets are public, under a
 * headless host whose allocator can be made to fail. The tests cover the String and UInt32 hashes,
 * growth of the bucket array through 4, 6, 9, 13, 19 and 28 with nodes relinked in chain order,
 * InsertOrFind returning an existing node, deep Assign, and what happens when a bucket array or
 * node allocation fails. Chains reads the buckets directly, so the tests can compare the exact
 * layout of the chains.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Zenkit_Map.h"
#include "host/container.h"
#include "host/headless.h"

namespace {

using IntMap = ZenkitMap<UInt32, Int32>;

// Keys per chain, chain by chain.
template <typename Map>
std::vector<std::vector<UInt32>> Chains(const Map& map) {
  // One vector per bucket, listing its keys from head to tail.
  std::vector<std::vector<UInt32>> chains(map.bucketCount);
  for (UInt32 i = 0; i < map.bucketCount; ++i)
    for (auto* node = map.buckets[i]; node; node = node->next) chains[i].push_back(node->key);
  return chains;
}

// The ASSERTs return only from this helper, so the calling test goes on after a failure here.
void InsertKeys(IntMap& map, std::initializer_list<UInt32> keys) {
  for (UInt32 key : keys) {
    Bool inserted = false;
    ASSERT_NE(map.InsertOrFind(key, inserted), nullptr);
    ASSERT_TRUE(inserted) << key;
  }
}

// A zeroed map has no bucket array; Find returns null and Clear leaves every field at zero.
TEST(ZenkitMap, ZeroedMapFindsNothingAndClearsToZero) {
  headless::Host host;
  ZenkitMap<String, Int32> map;
  EXPECT_EQ(map.Find(String("a")), nullptr);
  map.Clear();
  EXPECT_EQ(map.count, 0u);
  EXPECT_EQ(map.bucketCount, 0u);
  EXPECT_EQ(map.usedBuckets, 0u);
  EXPECT_EQ(map.buckets, nullptr);
}

TEST(ZenkitMap, HashesOfStringAndIntegerKeys) {
  headless::Host host;
  EXPECT_EQ(ZenkitHashString(String("ALL")), 64897u);
  EXPECT_EQ(ZenkitHashString(String("")), 0u);
  // An unset String and an empty one both hash to 0.
  EXPECT_EQ(ZenkitHashString(String()), 0u);
  // Bytes of 128 and more count negative: e-acute is byte 233, i.e. -23.
  EXPECT_EQ(ZenkitHashString(String("\xc3\xa9")), static_cast<UInt64>(-23));
  // Each step multiplies by 31 and adds the next byte: -23 * 31 + 65 = -648, taken as UInt64.
  EXPECT_EQ(ZenkitHashString(String("\xc3\xa9" "A")), static_cast<UInt64>(-23 * 31 + 65));

  EXPECT_EQ(ZenkitHashUInt32(0), 0u);
  EXPECT_EQ(ZenkitHashUInt32(101), 99u);
  EXPECT_EQ(ZenkitHashUInt32(201), 196u);
}

// Keys below 16 hash to themselves, so the chains can be worked out by hand.
TEST(ZenkitMap, BucketsGrowFourSixNineMovingNodesInOrder) {
  headless::Host host;
  IntMap map;
  // The bucket is the hash modulo bucketCount, so 0, 4, 8 and 12 all land in chain 0 of 4 buckets.
  InsertKeys(map, {0, 4, 8, 12});
  EXPECT_EQ(map.bucketCount, 4u);
  EXPECT_EQ(Chains(map), (std::vector<std::vector<UInt32>>{{0, 4, 8, 12}, {}, {}, {}}));
  EXPECT_EQ(map.usedBuckets, 1u);

  InsertKeys(map, {6});  // fifth: 6 buckets; 0 and 12 share chain 0 and keep their order
  EXPECT_EQ(map.bucketCount, 6u);
  // Rehashed into 6 buckets: 0 and 12 go to chain 0, 8 to chain 2 and 4 to chain 4, and the new
  // key 6 is appended after them in chain 0.
  EXPECT_EQ(Chains(map), (std::vector<std::vector<UInt32>>{{0, 12, 6}, {}, {8}, {}, {4}, {}}));
  EXPECT_EQ(map.usedBuckets, 1u);  // a rehash does not recount

  // The sixth key fits into the 6 buckets, and 1 opens bucket 1, so usedBuckets is 2; the seventh
  // exceeds 6 and grows the array to 9, where 9 joins 0 in chain 0.
  InsertKeys(map, {1, 9});  // seventh: 9 buckets
  EXPECT_EQ(map.bucketCount, 9u);
  EXPECT_EQ(Chains(map),
            (std::vector<std::vector<UInt32>>{{0, 9}, {1}, {}, {12}, {4}, {}, {6}, {}, {8}}));
  EXPECT_EQ(map.usedBuckets, 2u);
  EXPECT_EQ(map.count, 7u);

  for (UInt32 key : {0u, 1u, 4u, 6u, 8u, 9u, 12u}) EXPECT_NE(map.Find(key), nullptr) << key;
  EXPECT_EQ(map.Find(2), nullptr);

  // The sizes go on 13, 19, 28.
  InsertKeys(map, {100, 101, 102});
  EXPECT_EQ(map.bucketCount, 13u);
  InsertKeys(map, {103, 104, 105, 106, 107, 108, 109, 110, 111});
  EXPECT_EQ(map.bucketCount, 19u);
  InsertKeys(map, {112});
  EXPECT_EQ(map.bucketCount, 28u);
}

TEST(ZenkitMap, InsertingAKeyTwiceReturnsTheSameNode) {
  headless::Host host;
  ZenkitMap<String, Int32> map;
  Bool inserted = false;
  auto* first = map.InsertOrFind(String("Lamp"), inserted);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(first->value, 0);  // built empty
  first->value = 7;

  auto* second = map.InsertOrFind(String("Lamp"), inserted);
  EXPECT_EQ(second, first);
  EXPECT_FALSE(inserted);
  EXPECT_EQ(second->value, 7);
  EXPECT_EQ(map.count, 1u);
  EXPECT_EQ(map.Find(String("lamp")), nullptr);  // no case folding
}

TEST(ZenkitMap, EmptyAndUnsetKeysAreOneKey) {
  headless::Host host;
  ZenkitMap<String, Int32> map;
  Bool inserted = false;
  auto* node = map.InsertOrFind(String(), inserted);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->hash, 0u);
  EXPECT_EQ(map.Find(String("")), node);
  EXPECT_EQ(map.InsertOrFind(String(""), inserted), node);
  EXPECT_FALSE(inserted);
}

TEST(ZenkitMap, AssignCopiesNestedMapsAndValuesDeeply) {
  headless::Host host;
  using Inner = ZenkitMap<UInt32, GeData>;
  ZenkitMap<String, Inner> source;
  Bool inserted = false;
  // Outer key n gets n + 1 inner values, so SPOT (n = 3) holds keys 0 to 3.
  const char* names[] = {"C4D_VER_MAIN", "ALL", "GEN", "SPOT", "AREA", "IES"};
  for (UInt32 n = 0; n < 6; ++n) {
    Inner& inner = source.InsertOrFind(String(names[n]), inserted)->value;
    for (UInt32 k = 0; k <= n; ++k)
      inner.InsertOrFind(k, inserted)->value = GeData(String("value ") + String::IntToString(k));
  }

  ZenkitMap<String, Inner> copy;
  // A key that the source lacks, to show that Assign replaces the earlier contents.
  copy.InsertOrFind(String("stale"), inserted);
  copy.Assign(source);
  copy.Assign(copy);  // no effect on itself

  EXPECT_EQ(copy.count, source.count);
  EXPECT_EQ(copy.bucketCount, source.bucketCount);
  EXPECT_EQ(copy.usedBuckets, source.usedBuckets);
  EXPECT_EQ(copy.Find(String("stale")), nullptr);
  for (UInt32 i = 0; i < source.bucketCount; ++i) {
    auto* a = source.buckets[i];
    auto* b = copy.buckets[i];
    // Walks both maps' chains in step: same keys, same hashes, same order, but distinct value
    // storage.
    for (; a && b; a = a->next, b = b->next) {
      EXPECT_EQ(a->key, b->key);
      EXPECT_EQ(a->hash, b->hash);
      EXPECT_NE(&a->value, &b->value);
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
  }

  source.Clear();  // the copy must not share anything with the source
  auto* spot = copy.Find(String("SPOT"));
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->value.count, 4u);
  ASSERT_NE(spot->value.Find(3), nullptr);
  EXPECT_EQ(spot->value.Find(3)->value.GetString().ToUtf8(), "value 3");
}

TEST(ZenkitMap, FailedFirstBucketArrayGivesNullAndAnEmptyMap) {
  headless::Host host;
  IntMap map;
  // The first host allocation is the initial array of 4 buckets.
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  Bool inserted = true;
  EXPECT_EQ(map.InsertOrFind(5, inserted), nullptr);
  // On failure, inserted is false and one OutOfMemory entry is recorded.
  EXPECT_FALSE(inserted);
  EXPECT_EQ(map.bucketCount, 0u);
  EXPECT_EQ(map.buckets, nullptr);
  EXPECT_EQ(map.count, 0u);
  EXPECT_EQ(host.transcript().OfKind(headless::TranscriptEntry::Kind::OutOfMemory).size(), 1u);

  InsertKeys(map, {5});  // the next insertion tries again
  EXPECT_EQ(map.bucketCount, 4u);
}

TEST(ZenkitMap, FailedGrowthKeepsTheOldBuckets) {
  headless::Host host;
  IntMap map;
  InsertKeys(map, {0, 1, 2, 3});
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);  // the six-bucket array
  // The insertion still succeeds in the old 4 buckets, with 4 chained after 0.
  InsertKeys(map, {4});
  EXPECT_EQ(map.bucketCount, 4u);
  EXPECT_EQ(Chains(map), (std::vector<std::vector<UInt32>>{{0, 4}, {1}, {2}, {3}}));
  EXPECT_EQ(host.transcript().OfKind(headless::TranscriptEntry::Kind::OutOfMemory).size(), 1u);

  InsertKeys(map, {5});  // grows now, to fit all six
  EXPECT_EQ(map.bucketCount, 6u);
  for (UInt32 key = 0; key <= 5; ++key) EXPECT_NE(map.Find(key), nullptr) << key;
}

TEST(ZenkitMap, FailedNodeAllocationGivesNull) {
  headless::Host host;
  IntMap map;
  host.FailAllocationAfter(2, headless::Host::Allocations::HostAllocatorOnly);  // the bucket array succeeds, the node fails
  Bool inserted = true;
  EXPECT_EQ(map.InsertOrFind(5, inserted), nullptr);
  EXPECT_FALSE(inserted);
  EXPECT_EQ(map.count, 0u);
  // A failed node leaves both count and usedBuckets untouched.
  EXPECT_EQ(map.usedBuckets, 0u);
  EXPECT_EQ(map.Find(5), nullptr);
}

}  // namespace
