#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "../../host/src/link_table.h"
#include "host/container.h"
#include "host/scene.h"
#include "host_fixture.h"

namespace {

// Random inserts, overwrites and erases on a tiny table (so it grows, wraps and shifts
// probe runs back) must answer exactly like a reference map.
TEST(LinkTable, MatchesReferenceMapUnderChurn) {
  headless::LinkTable<UInt64, int> table(16);
  std::unordered_map<UInt64, int> reference;
  std::mt19937_64 random(7);
  for (int step = 0; step < 200000; ++step) {
    const UInt64 key = 1 + random() % 3000;  // dense keys: many collisions
    if (random() % 3 == 0) {
      table.Erase(key);
      reference.erase(key);
    } else {
      table.Set(key, step);
      reference[key] = step;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(table.size(), reference.size());
      for (UInt64 k = 1; k <= 3000; ++k) {
        const int* got = table.Find(k);
        const auto want = reference.find(k);
        ASSERT_EQ(got != nullptr, want != reference.end()) << "key " << k << " at step " << step;
        if (got) {
          ASSERT_EQ(*got, want->second);
        }
      }
    }
  }
  EXPECT_FALSE(table.Contains(0));  // the empty marker is never a member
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
