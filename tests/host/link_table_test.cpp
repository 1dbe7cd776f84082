#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/container.h"
#include "host/scene.h"
#include "host_fixture.h"
#include "scene/link_table.h"

namespace {

// Random inserts, overwrites and erases must answer exactly like a reference map: for the
// hashed table from a tiny start (so it grows, wraps and shifts probe runs back), with dense
// keys, and for the paged id index, whose pages come and go.
template <typename Table, typename Key>
void ChurnLikeReferenceMap(Table& table, const std::vector<Key>& keys) {
  std::unordered_map<Key, int*> reference;
  std::vector<int> values(200000);
  std::mt19937_64 random(7);
  for (int step = 0; step < 200000; ++step) {
    const Key key = keys[random() % keys.size()];
    if (random() % 3 == 0) {
      table.Erase(key);
      reference.erase(key);
    } else {
      table.Set(key, &values[static_cast<size_t>(step)]);
      reference[key] = &values[static_cast<size_t>(step)];
    }
    if (step % 997 == 0) {
      ASSERT_EQ(table.size(), reference.size());
      for (const Key k : keys) {
        int* const* got = table.Find(k);
        const auto want = reference.find(k);
        ASSERT_EQ(got != nullptr, want != reference.end()) << "key " << k << " at step " << step;
        if (got) {
          ASSERT_EQ(*got, want->second);
        }
      }
    }
  }
  EXPECT_FALSE(table.Contains(Key{}));  // the empty marker is never a member
}

TEST(LinkTable, MatchesReferenceMapUnderChurn) {
  std::vector<UInt64> ids;
  for (UInt64 k = 1; k <= 3000; ++k) ids.push_back(k);  // dense keys: many collisions
  {
    SCOPED_TRACE("hashed ids");
    headless::LinkTable<UInt64, int*> table(16);
    ChurnLikeReferenceMap(table, ids);
  }
  {
    SCOPED_TRACE("paged ids");
    std::vector<UInt64> spread = ids;
    for (UInt64 k = 1; k <= 300; ++k) spread.push_back(k * 40961);  // pages far apart
    headless::LinkIndex<int*> index;
    ChurnLikeReferenceMap(index, spread);
  }
}

// The set of live addresses against a reference set: addresses 8 bytes apart (the closest two
// elements can lie) across the border of two leaves and in a leaf far away that empties and
// comes back; addresses between the 8-byte steps are never members.
TEST(AddressSet, MatchesReferenceSetUnderChurn) {
  const uintptr_t border = uintptr_t{0x7f1200000000};  // a multiple of every leaf size
  std::vector<const void*> addresses;
  for (uintptr_t i = 0; i < 2000; ++i) addresses.push_back(reinterpret_cast<const void*>(border - 8000 + 8 * i));
  for (uintptr_t i = 0; i < 20; ++i) addresses.push_back(reinterpret_cast<const void*>(border * 3 + 8 * i));
  headless::AddressSet set;
  std::unordered_set<const void*> reference;
  std::mt19937_64 random(5);
  for (int step = 0; step < 100000; ++step) {
    // Half the steps in the far leaf, so that it empties and comes back often.
    const void* p = random() % 2 ? addresses[random() % 2000] : addresses[2000 + random() % 20];
    if (random() % 2 == 0) {
      set.Erase(p);
      reference.erase(p);
    } else {
      ASSERT_TRUE(set.Insert(p));
      reference.insert(p);
    }
    if (step % 499 == 0) {
      ASSERT_EQ(set.size(), reference.size());
      for (const void* a : addresses) {
        ASSERT_EQ(set.Contains(a), reference.count(a) == 1) << a << " at step " << step;
        ASSERT_FALSE(set.Contains(static_cast<const char*>(a) + 4)) << a;
      }
    }
  }
  EXPECT_FALSE(set.Contains(nullptr));
}

class LinkRegistryTest : public kovex_test::HostFixture {};

// Enough elements to grow the registry, freed in a scattered order: links to freed elements
// answer null, the rest still resolve to their own element, and ids are never handed out twice.
TEST_F(LinkRegistryTest, WeakLinksSurviveGrowthAndScatteredFrees) {
  std::vector<BaseObject*> objects;
  std::vector<UInt64> ids;
  for (int i = 0; i < 100000; ++i) {
    objects.push_back(BaseObject::Alloc(Onull));
    ids.push_back(HostLinkIdOf(objects.back()));
  }
  for (size_t i = 0; i < objects.size(); i += 3) BaseObject::Free(objects[i]);
  UInt64 highest = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    highest = std::max(highest, ids[i]);
    BaseList2D* const expected = i % 3 == 0 ? nullptr : objects[i];
    ASSERT_EQ(HostResolveLink(ids[i]), expected) << i;
  }
  BaseObject* fresh = BaseObject::Alloc(Onull);
  EXPECT_GT(HostLinkIdOf(fresh), highest);
  BaseObject::Free(fresh);
  for (size_t i = 0; i < objects.size(); ++i)
    if (i % 3 != 0) BaseObject::Free(objects[i]);
}

}  // namespace
