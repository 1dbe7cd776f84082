/*
 * Tests the headless host's polygon objects and their point, polygon and UVW arrays. It covers
 * allocation with and without clearing, resizing, cloning and undo, phong tags, and how counts
 * appear in the tree text and saved JSON. Each test uses a fresh Host and its active document.
 * Objects inserted into the document are left to it, while loose ones are freed with
 * BaseObject::Free through a BaseObject* variable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/headless.h"
#include "host/open.h"
#include "host/poison.h"
#include "host/polygon.h"
#include "scene_check.h"

namespace {

class PolygonTest : public ::testing::Test {
 protected:
  headless::Host host;
  // Initialised after host, since members are built in declaration order, so this is the new
  // host's active document.
  BaseDocument* doc = GetActiveDocument();
};

TEST_F(PolygonTest, AllocGivesArraysOfTheCounts) {
  PolygonObject* op = PolygonObject::Alloc(4, 2);
  ASSERT_NE(op, nullptr);
  EXPECT_TRUE(op->IsInstanceOf(Opoint));
  EXPECT_EQ(op->GetPointCount(), 4);
  EXPECT_EQ(op->GetPolygonCount(), 2);
  // The point and polygon arrays report their sizes as tag data counts; the UVW count is 0 while
  // the object has no UVW tag.
  EXPECT_EQ(op->GetTagDataCount(Tpoint), 4);
  EXPECT_EQ(op->GetTagDataCount(Tpolygon), 2);
  EXPECT_EQ(op->GetTagDataCount(Tuvw), 0);
  EXPECT_NE(op->GetPointW(), nullptr);
  EXPECT_NE(op->GetPolygonW(), nullptr);
  // A negative count refuses the allocation.
  EXPECT_EQ(PolygonObject::Alloc(-1, 0), nullptr);
  BaseObject* plain = op;
  BaseObject::Free(plain);

  // An object allocated by type is a PolygonObject whose arrays do not exist yet, so both pointers
  // are null.
  BaseObject* empty = BaseObject::Alloc(Opolygon);
  auto* poly = dynamic_cast<PolygonObject*>(empty);
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->GetPointW(), nullptr);
  EXPECT_EQ(poly->GetPolygonR(), nullptr);
  BaseObject* null = BaseObject::Alloc(Onull);
  EXPECT_EQ(null->GetTagDataCount(Tpoint), 0);
  BaseObject::Free(empty);
  BaseObject::Free(null);
}

// The uninitialised forms size alike and leave the entries to their callers: in test builds
// an entry never written holds the poison pattern, and the structural check finds every one.
TEST_F(PolygonTest, UninitialisedEntriesFailTheSceneCheckUntilWritten) {
  ASSERT_TRUE(headless::kPoisonFresh) << "test builds fill fresh memory with the poison pattern";
  EXPECT_EQ(PolygonObject::AllocUninitialized(0, -1), nullptr);
  EXPECT_EQ(UVWTag::AllocUninitialized(-1), nullptr);
  PolygonObject* op = PolygonObject::AllocUninitialized(5, 3);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetPointCount(), 5);
  EXPECT_EQ(op->GetPolygonCount(), 3);
  UVWTag* uvw = UVWTag::AllocUninitialized(3);
  ASSERT_NE(uvw, nullptr);
  EXPECT_EQ(uvw->GetDataCount(), 3);
  op->InsertTag(uvw);
  op->SetName(String("Raw"));
  doc->InsertObject(op, nullptr, nullptr);

  const UVWStruct written{Vector(0.5), Vector(1), Vector(0), Vector(0)};
  // Writes every entry of each array except the given index; passing -1 skips none.
  auto writeAllBut = [&](Int32 skipPoint, Int32 skipPolygon, Int32 skipUvw) {
    for (Int32 i = 0; i < 5; ++i)
      if (i != skipPoint) op->GetPointW()[i] = Vector(i, 0, 0);
    for (Int32 i = 0; i < 3; ++i)
      if (i != skipPolygon) op->GetPolygonW()[i] = CPolygon(i, i + 1, i + 2);
    for (Int32 i = 0; i < 3; ++i)
      if (i != skipUvw) UVWTag::Set(uvw->GetDataAddressW(), i, written);
  };
  // Skipping point 4, polygon 1 and UVW entry 2 leaves exactly those poisoned. The unwritten
  // polygon's first index is the poison word read as Int32, which is out of range for 5 points.
  writeAllBut(4, 1, 2);
  EXPECT_EQ(kovex_test::CheckScene(doc),
            "\"Raw\": point 4 is not a number\n"
            "\"Raw\": polygon 1 uses point " + std::to_string(static_cast<Int32>(headless::kPoisonWord)) + " of 5\n"
            "\"Raw\": UVW entry 2 is not a number\n");
  // Once every entry is written, the check reports nothing.
  writeAllBut(-1, -1, -1);
  EXPECT_EQ(kovex_test::CheckScene(doc), "");

  // Growing without clearing: the entries kept stay, the new ones are poisoned again.
  ASSERT_TRUE(op->ResizeObject(5, 3));
  op->Polygons().ResizeForOverwrite(4);
  EXPECT_EQ(op->GetPolygonR()[2], CPolygon(2, 3, 4));
  EXPECT_EQ(op->GetPolygonR()[3].a, static_cast<Int32>(headless::kPoisonWord));
}

TEST_F(PolygonTest, ResizeKeepsDataBelowTheNewSizeAndUvwsFollow) {
  struct Case {
    Int32 points, polygons;
  };
  // The cases grow, shrink, empty and keep the starting 3 points and 2 polygons, with one UVW
  // entry per polygon.
  for (const Case c : {Case{5, 3}, Case{2, 1}, Case{0, 0}, Case{3, 2}}) {
    PolygonObject* op = PolygonObject::Alloc(3, 2);
    UVWTag* uvw = UVWTag::Alloc(2);
    op->InsertTag(uvw);
    for (Int32 i = 0; i < 3; ++i) op->GetPointW()[i] = Vector(i + 1, 0, 0);
    op->GetPolygonW()[0] = CPolygon(0, 1, 2);
    op->GetPolygonW()[1] = CPolygon(2, 1, 0);
    UVWTag::Set(uvw->GetDataAddressW(), 1, UVWStruct{Vector(1), Vector(2), Vector(3), Vector(3)});

    ASSERT_TRUE(op->ResizeObject(c.points, c.polygons, 0));
    EXPECT_EQ(op->GetPointCount(), c.points);
    EXPECT_EQ(op->GetPolygonCount(), c.polygons);
    // The UVW tag's entry count follows the polygon count through every resize.
    EXPECT_EQ(op->GetTagDataCount(Tuvw), c.polygons);
    // Points below index 3 keep their values, and new points are zero vectors.
    for (Int32 i = 0; i < c.points; ++i) EXPECT_EQ(op->GetPointR()[i], i < 3 ? Vector(i + 1, 0, 0) : Vector());
    if (c.polygons > 1) {
      EXPECT_EQ(op->GetPolygonR()[1], CPolygon(2, 1, 0));
      UVWStruct got;
      UVWTag::Get(uvw->GetDataAddressR(), 1, got);
      EXPECT_EQ(got.b, Vector(2));
    }
    // A negative count makes the resize fail.
    EXPECT_FALSE(op->ResizeObject(-1, 0));
    BaseObject* plain = op;
    BaseObject::Free(plain);
  }
}

TEST_F(PolygonTest, ClonesAndUndoKeepGeometryAndTags) {
  PolygonObject* op = PolygonObject::Alloc(3, 1);
  doc->InsertObject(op, nullptr, nullptr);
  op->GetPointW()[2] = Vector(7, 8, 9);
  op->GetPolygonW()[0] = CPolygon(0, 1, 2);
  auto* uvw = static_cast<UVWTag*>(op->MakeTag(Tuvw));
  ASSERT_NE(dynamic_cast<UVWTag*>(uvw), nullptr);
  // A UVW tag made by MakeTag starts empty; resizing to the current counts sizes it to the polygon
  // count, so entry 0 can be set.
  ASSERT_TRUE(uvw->GetDataCount() == 0 && op->ResizeObject(3, 1));
  UVWTag::Set(uvw->GetDataAddressW(), 0, UVWStruct{Vector(1), Vector(2), Vector(3), Vector(3)});
  ASSERT_TRUE(op->SetPhong(true, true, 0.5));
  // A single broken edge, given as the pair 0 and 1.
  static_cast<PhongTag*>(op->GetTag(Tphong))->SetBrokenEdges({{0, 1}});

  // The clone carries the points, the polygon, the UVW tag and the phong tag with its edge and
  // angle.
  auto* copy = dynamic_cast<PolygonObject*>(op->GetClone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPointR()[2], Vector(7, 8, 9));
  EXPECT_EQ(copy->GetPolygonR()[0], CPolygon(0, 1, 2));
  auto* copyUvw = dynamic_cast<UVWTag*>(copy->GetTag(Tuvw));
  ASSERT_NE(copyUvw, nullptr);
  UVWStruct got;
  UVWTag::Get(copyUvw->GetDataAddressR(), 0, got);
  EXPECT_EQ(got.c, Vector(3));
  auto* phong = dynamic_cast<PhongTag*>(copy->GetTag(Tphong));
  ASSERT_NE(phong, nullptr);
  EXPECT_EQ(phong->GetBrokenEdges().size(), 1u);
  EXPECT_EQ(phong->GetDataInstance()->GetFloat(PHONGTAG_PHONG_ANGLE), 0.5);
  BaseObject* plain = copy;
  BaseObject::Free(plain);

  ASSERT_TRUE(doc->StartUndo());
  ASSERT_TRUE(doc->AddUndo(UNDOTYPE::CHANGE, op));
  ASSERT_TRUE(doc->EndUndo());
  // The shrink happens after the undo step is recorded, so DoUndo brings back three points, one
  // polygon and one UVW entry.
  ASSERT_TRUE(op->ResizeObject(1, 0));
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(op->GetPointCount(), 3);
  EXPECT_EQ(op->GetPointR()[2], Vector(7, 8, 9));
  EXPECT_EQ(op->GetPolygonCount(), 1);
  EXPECT_EQ(op->GetTagDataCount(Tuvw), 1);
}

TEST_F(PolygonTest, SetPhongMakesOneTagAndOffRemovesIt) {
  BaseObject* op = BaseObject::Alloc(Opolygon);
  ASSERT_TRUE(op->SetPhong(true, false, 1.0));
  // A second SetPhong updates the existing tag rather than adding another. No phong tag is found
  // at index 1, and the angle limit flag now reads true.
  ASSERT_TRUE(op->SetPhong(true, true, 0.25));
  ASSERT_NE(op->GetTag(Tphong), nullptr);
  EXPECT_EQ(op->GetTag(Tphong, 1), nullptr);
  EXPECT_TRUE(op->GetTag(Tphong)->GetDataInstance()->GetBool(PHONGTAG_PHONG_ANGLELIMIT));
  // Turning phong off removes the tag.
  EXPECT_TRUE(op->SetPhong(false, false, 0));
  EXPECT_EQ(op->GetTag(Tphong), nullptr);
  BaseObject::Free(op);
}

TEST_F(PolygonTest, TreeTextAndJsonShowTheCounts) {
  PolygonObject* op = PolygonObject::Alloc(3, 1);
  op->SetName(String("Wall"));
  op->GetPolygonW()[0] = CPolygon(0, 1, 2);
  doc->InsertObject(op, nullptr, nullptr);
  // The tree text gives each object its type, quoted name and counts on one line.
  EXPECT_EQ(headless::ObjectTreeText(doc), "Polygon \"Wall\" points 3 polygons 1\n");

  // The JSON is written to a temporary file, read back and removed before the checks.
  const std::string path = (std::filesystem::temp_directory_path() / "polygon_test_doc.json").string();
  ASSERT_TRUE(headless::SaveDocumentJson(doc, path));
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::filesystem::remove(path);
  EXPECT_NE(text.str().find("\"pointCount\": 3"), std::string::npos);
  EXPECT_NE(text.str().find("\"polygonCount\": 1"), std::string::npos);
}

}  // namespace
