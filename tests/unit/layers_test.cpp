/*
 * Checks the layer helper: assigning a layer by name reuses an existing layer of that name, and
 * otherwise adds a new layer at the front of the document's layer list.
 */
#include "build_units_fixture.h"

namespace kovex_test {
namespace {

using LayersTest = BuildUnitsTest;

TEST_F(LayersTest, LayersAreFoundByNameOrAddedFirst) {
  Load(PlainScene());
  options.useUndo = false;
  BaseObject* a = AddNull(nullptr, "a");
  BaseObject* b = AddNull(nullptr, "b");
  EXPECT_EQ(layers->AssignLayer(a, String("Walls")), RESULT_OK);
  EXPECT_EQ(layers->AssignLayer(b, String("Walls")), RESULT_OK);
  ASSERT_NE(a->GetLayerObject(), nullptr);
  EXPECT_EQ(a->GetLayerObject(), b->GetLayerObject());
  // b moves to the new Roof layer, which is placed before Walls, and a keeps Walls.
  EXPECT_EQ(layers->AssignLayer(b, String("Roof")), RESULT_OK);
  GeListHead* root = document->GetLayerObjectRoot();
  ASSERT_NE(root->GetFirst(), nullptr);
  EXPECT_EQ(root->GetFirst(), b->GetLayerObject());
  EXPECT_EQ(static_cast<LayerObject*>(root->GetFirst())->GetName().ToUtf8(), "Roof");
  EXPECT_EQ(static_cast<LayerObject*>(root->GetFirst())->GetNext(), a->GetLayerObject());
  EXPECT_EQ(a->GetLayerObject()->GetNext(), nullptr);
}

}  // namespace
}  // namespace kovex_test
