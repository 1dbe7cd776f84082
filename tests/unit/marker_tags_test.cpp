/*
 * Checks that the marker-tag helpers are idempotent: a second sort or no-update tag is never
 * added, and the sort tag keeps its first value. It also checks that each HideObject flag switches
 * only its own mode to OFF.
 */
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_MarkerTags.h"
#include "KOVEX_import_c4d_Tags.h"
#include "build_units_fixture.h"

namespace kovex_test {
namespace {

using MarkerTagsTest = BuildUnitsTest;

TEST_F(MarkerTagsTest, MarkerTagsAreAddedOnceAndHidingSwitchesModesOff) {
  Load(PlainScene());
  BaseObject* op = AddNull(nullptr, "op");
  EXPECT_EQ(AddSortTag(op, false), RESULT_OK);
  EXPECT_EQ(AddSortTag(op, true), RESULT_OK);
  EXPECT_EQ(op->GetTag(ID_TAG_SORT, 1), nullptr);
  EXPECT_FALSE(op->GetTag(ID_TAG_SORT)->GetDataInstance()->GetBool(NOSORT_CHILDREN, true)) << "first value kept";
  EXPECT_EQ(AddNoUpdateTag(op), RESULT_OK);
  EXPECT_EQ(AddNoUpdateTag(op), RESULT_OK);
  EXPECT_NE(op->GetTag(ID_TAG_UPDATE), nullptr);
  EXPECT_EQ(op->GetTag(ID_TAG_UPDATE, 1), nullptr);

  // Only the editor flag is set here, so the render mode stays UNDEF until the next call.
  HideObject(op, true, false);
  EXPECT_EQ(op->GetEditorMode(), MODE::OFF);
  EXPECT_EQ(op->GetRenderMode(), MODE::UNDEF);
  HideObject(op, false, true);
  EXPECT_EQ(op->GetRenderMode(), MODE::OFF);
}

}  // namespace
}  // namespace kovex_test
