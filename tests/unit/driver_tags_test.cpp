/*
 * Checks that the module registers its three marker tags and its list node type with the expected
 * info flags and name, that the sort tag defaults to keeping children in order while the other two
 * markers hold no parameters, and that registration fails on a host that has no resource strings.
 */
#include <gtest/gtest.h>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Tags.h"
#include "driver_fixture.h"
#include "host/plugin.h"

namespace {

using namespace kovex_test;

using TagsTest = DriverTest;

TEST_F(TagsTest, MarkerTagsAndNodeTypeRegisterWithTheirFlags) {
  const struct { Int32 id; PLUGINTYPE type; Int32 info; } cases[] = {
      {ID_TAG_NEWNULL, PLUGINTYPE::TAG, 0x30000000},
      {ID_TAG_SORT, PLUGINTYPE::TAG, 1},
      {ID_TAG_UPDATE, PLUGINTYPE::TAG, 1},
      {ID_OBJECT_NODE, PLUGINTYPE::NODE, 0x40000000},
  };
  for (const auto& c : cases) {
    BasePlugin* plugin = FindPlugin(c.id, c.type);
    ASSERT_NE(plugin, nullptr) << c.id;
    // Info values are compared exactly, so any added or missing registration flag fails the check.
    EXPECT_EQ(plugin->GetInfo(), c.info) << c.id;
  }
  EXPECT_EQ(FindPlugin(ID_OBJECT_NODE, PLUGINTYPE::NODE)->GetName().ToUtf8(), "Kovex AcObject Node");
}

TEST_F(TagsTest, NoSortTagKeepsChildrenInOrderByDefault) {
  BaseObject* op = BaseObject::Alloc(Onull);
  BaseTag* tag = op->MakeTag(ID_TAG_SORT);
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(tag->GetDataInstance()->GetBool(NOSORT_CHILDREN));
  EXPECT_NE(dynamic_cast<cTagSortPlugin*>(tag->GetTagData()), nullptr);
  for (Int32 marker : {ID_TAG_NEWNULL, ID_TAG_UPDATE}) {
    BaseTag* t = op->MakeTag(marker);
    ASSERT_NE(t, nullptr) << marker;
    // GetIndexId(0) returning -1 means the container has no first entry, so these marker tags
    // store nothing.
    EXPECT_EQ(t->GetDataInstance()->GetIndexId(0), -1) << "no parameters";
  }
  BaseObject::Free(op);
}

TEST_F(TagsTest, NodeTypeAllocatesListNodes) {
  GeListNode* node = AllocListNode(ID_OBJECT_NODE);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<cObjectNode*>(node->GetNodeData()), nullptr);
  FreeListNode(node);
}

// With no name string each Register call returns false, and the sort tag is then found under no
// plugin type.
TEST(TagsRegistration, MissingNameStringLeavesTheTypeUnregistered) {
  headless::Host host;  // no module calling: every resource string is missing
  EXPECT_FALSE(RegisterNewNullTag());
  EXPECT_FALSE(RegisterSortTag());
  EXPECT_FALSE(RegisterUpdateTag());
  EXPECT_EQ(FindPlugin(ID_TAG_SORT, PLUGINTYPE::ANY), nullptr);
}

}  // namespace
