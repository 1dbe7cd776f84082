/*
 * Tests ZenkitVector growth, clearing and integer splitting, and uses host.FailAllocationAfter to
 * fail one host allocation and see how Push recovers. Values shows a null slot as -999 so it
 * appears in comparisons.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Zenkit_String.h"
#include "Zenkit_Vector.h"
#include "host/headless.h"

namespace {

std::vector<Int32> Values(const ZenkitVector<Int32>& v) {
  std::vector<Int32> out;
  for (UInt32 i = 0; i < v.count; ++i) out.push_back(v.items[i] ? *v.items[i] : -999);
  return out;
}

TEST(ZenkitVector, CapacityDoublesFromTwoKeepingElements) {
  headless::Host host;
  ZenkitVector<String> v;
  EXPECT_EQ(v.items, nullptr);
  v.Push(String("a"));
  EXPECT_EQ(v.capacity, 2u);
  v.Push(String("b"));
  EXPECT_EQ(v.capacity, 2u);
  // Capacity goes 0, 2, 4, 8: the third push doubles 2 to 4 and the fifth doubles 4 to 8.
  v.Push(String("c"));
  EXPECT_EQ(v.capacity, 4u);
  ASSERT_EQ(v.count, 3u);
  EXPECT_EQ(v.items[0]->ToUtf8(), "a");
  EXPECT_EQ(v.items[1]->ToUtf8(), "b");
  EXPECT_EQ(v.items[2]->ToUtf8(), "c");
  for (int i = 0; i < 2; ++i) v.Push(String("d"));
  EXPECT_EQ(v.capacity, 8u);

  v.Clear();
  EXPECT_EQ(v.count, 0u);
  EXPECT_EQ(v.capacity, 0u);
  EXPECT_EQ(v.items, nullptr);
}

TEST(ZenkitVector, SplitToIntReadsEachPartLikeAtol) {
  headless::Host host;
  // Each part is read as a leading integer: "x" gives 0, "4.7" stops at the dot for 4 and " 5"
  // skips the space for 5.
  EXPECT_EQ(Values(StrSplitToIntVector(String("12,x,-3,4.7, 5"), String(","))),
            (std::vector<Int32>{12, 0, -3, 4, 5}));
  EXPECT_EQ(Values(StrSplitToIntVector(String("7,"), String(","))), (std::vector<Int32>{7, 0}));
  EXPECT_EQ(Values(StrSplitToIntVector(String(""), String(","))), (std::vector<Int32>{0}));
  EXPECT_EQ(Values(StrSplitToIntVector(String("+8_-0_3a"), String("_"))), (std::vector<Int32>{8, 0, 3}));
}

TEST(ZenkitVector, FailedElementCopyLeavesANullSlot) {
  headless::Host host;
  ZenkitVector<String> v;
  v.Push(String("kept"));
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);  // the copy of the next element
  v.Push(String("lost"));
  v.Push(String("after"));
  // The failed copy still takes a slot, so count reaches 3 and later pushes go on normally.
  ASSERT_EQ(v.count, 3u);
  EXPECT_EQ(v.items[0]->ToUtf8(), "kept");
  EXPECT_EQ(v.items[1], nullptr);
  EXPECT_EQ(v.items[2]->ToUtf8(), "after");
  v.Clear();  // skips the null slot
}

TEST(ZenkitVector, ItemArrayThatCannotGrowDropsTheElement) {
  headless::Host host;
  ZenkitVector<Int32> v;
  v.Push(1);
  v.Push(2);
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);  // the doubled item array
  v.Push(3);
  // When the doubled array cannot be allocated the push is dropped, capacity stays 2 and an
  // OutOfMemory entry is recorded.
  EXPECT_EQ(v.capacity, 2u);
  EXPECT_EQ(Values(v), (std::vector<Int32>{1, 2}));
  EXPECT_FALSE(host.transcript().OfKind(headless::TranscriptEntry::Kind::OutOfMemory).empty());
  // The next push retries the doubling and succeeds, so 4 lands right after 2.
  v.Push(4);
  EXPECT_EQ(v.capacity, 4u);
  EXPECT_EQ(Values(v), (std::vector<Int32>{1, 2, 4}));
}

}  // namespace
