/*
 * Imports a scene of one wall and three chair elements and checks how each way of building
 * instance elements places the chairs. ChairScene writes each chair's box and fin points already
 * moved by its placement. FilePoints rebuilds the same points from the same matrix, and SamePoints
 * compares them with the world points the host reports. The object popup gives one placed null and
 * mesh per element, and the instance popup gives one hidden base plus an instance object per
 * element. With materials off, each element becomes one mesh.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "hierarchy_fixture.h"
#include "host/instance.h"
#include "host/polygon.h"

namespace {

using namespace kovex_test;

// Ids passed to ChooseAll to pick object records or instance records for every element.
constexpr Int32 kObjectPopup = 20003;
constexpr Int32 kInstancePopup = 20004;

// Where one chair stands: host position, heading in degrees, size ratio and mirroring.
struct Placement {
  Vector position;
  double degrees = 0;
  Vector scale{1, 1, 1};
  bool mirrored = false;
};

// The chair in its own frame: a unit box with a fin on +x, so mirroring shows.
const std::vector<Vector> kChairFin = {{1, 0, 0.5}, {2, 0, 0.5}, {1, 1, 0.5}};

// Applied to a point, the matrix scales first, then turns by the heading, then moves. Mirroring
// negates only the x scale, so the fin's x range of 1 to 2 becomes -2 to -1 before the turn. For
// default values the matrix is the identity.
Matrix PlacementMatrix(const Placement& p) {
  const Vector s(p.mirrored ? -p.scale.x : p.scale.x, p.scale.y, p.scale.z);
  return MatrixMove(p.position) * HPBToMatrix(Vector(p.degrees * std::numbers::pi / 180, 0, 0)) * MatrixScale(s);
}

// A wall element 0, then one "Chair" instance element per placement, whose file points are the
// chair placed there.
Scene ChairScene(const std::vector<Placement>& chairs) {
  Scene s = NewScene();
  s.shaders.emplace_back().name = "Wood";
  s.stories.emplace_back().name = "Ground";
  s.classes.emplace_back().name = "Furniture";
  s.layers.emplace_back().name = "L-Furniture";
  s.elements[AddBox(s, {10, 0, 0}, {11, 1, 1})].name = "Wall";
  for (const Placement& p : chairs) {
    // The wall took index 0, so the chairs become elements 1, 2 and 3, and their names use that
    // index.
    const int32_t e = AddElement(s);
    Element& el = s.elements[e];
    el.name = "Chair " + std::to_string(e);
    el.isInstance = true;
    el.baseName = "Chair";
    el.position = {p.position.x, p.position.z, p.position.y};  // the file stores y and z swapped
    el.angle = p.degrees;
    // Sizes are the base sizes times the scale, e.g. the second chair's sizeA is 0.5 * 2 = 1 while
    // its base stays 0.5.
    el.baseSizeA = 0.5, el.baseHeight = 0.8, el.baseSizeB = 0.4;
    el.sizeA = el.baseSizeA * p.scale.x, el.height = el.baseHeight * p.scale.y, el.sizeB = el.baseSizeB * p.scale.z;
    el.mirrored = p.mirrored;
    const Matrix m = PlacementMatrix(p);
    // The box's corners one by one, so a rotated box stays a box.
    const int32_t first = static_cast<int32_t>(s.points.size());
    // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z, so corner 5 is (1, 0, 1) before the
    // matrix.
    for (int i = 0; i < 8; ++i) {
      const Vector c((i & 1) ? 1 : 0, (i & 2) ? 1 : 0, (i & 4) ? 1 : 0);
      const Vector w = m * c;
      s.points.push_back({w.x, w.y, w.z});
    }
    // The quads use corner numbers from that bit pattern, offset by first. Six quads plus the fin
    // give the 11 points and 7 polygons the checks expect.
    const int32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) AddPolygon(s, 0, e, {first + f[0], first + f[1], first + f[2], first + f[3]});
    const int32_t fin = static_cast<int32_t>(s.points.size());
    for (const Vector& v : kChairFin) {
      const Vector w = m * v;
      s.points.push_back({w.x, w.y, w.z});
    }
    AddPolygon(s, 0, e, {fin, fin + 1, fin + 2});
  }
  ComputeBounds(s);
  return s;
}

// The file points of the element, as the host sees them (scale 1, no origin shift).
std::vector<Vector> FilePoints(const Placement& p) {
  std::vector<Vector> points;
  const Matrix m = PlacementMatrix(p);
  // Same corners, fin and matrix as ChairScene, so the result equals the element's written points.
  for (int i = 0; i < 8; ++i) points.push_back(m * Vector((i & 1) ? 1 : 0, (i & 2) ? 1 : 0, (i & 4) ? 1 : 0));
  for (const Vector& v : kChairFin) points.push_back(m * v);
  return points;
}

// Every shown point is a file point and every file point is shown.
std::string SamePoints(const std::vector<Vector>& shown, const std::vector<Vector>& file) {
  // Matching runs both ways and ignores how often a point occurs, so two empty lists or a repeated
  // point pass. The result is empty on success, with one line per unmatched point.
  auto near = [](const Vector& a, const Vector& b) { return (a - b).GetLength() < 1e-6; };
  std::string problems;
  for (const Vector& p : shown)
    if (std::none_of(file.begin(), file.end(), [&](const Vector& f) { return near(p, f); }))
      problems += "shown point not in the file: " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                  std::to_string(p.z) + "\n";
  for (const Vector& f : file)
    if (std::none_of(shown.begin(), shown.end(), [&](const Vector& p) { return near(p, f); }))
      problems += "file point not shown: " + std::to_string(f.x) + ", " + std::to_string(f.y) + ", " +
                  std::to_string(f.z) + "\n";
  return problems;
}

std::vector<Vector> WorldPoints(const PolygonObject* op, const Matrix& m) {
  std::vector<Vector> points;
  // With the object's global matrix or an instanced matrix as m, this gives world points.
  for (Int32 i = 0; i < op->GetPointCount(); ++i) points.push_back(m * op->GetPointR()[i]);
  return points;
}

// Elements 1 to 3: the first is untouched, the second is turned 90 degrees and twice as wide, and
// the third is turned 30 degrees, 1.5 times as high and mirrored.
const std::vector<Placement> kThreeChairs = {
    {{0, 0, 0}},
    {{3, 0, 1}, 90, {2, 1, 1}},
    {{-4, 0.5, 2}, 30, {1, 1.5, 1}, true},
};

ObjectRow Mesh(const std::string& name, const std::string& parent, Int32 points, Int32 polygons) {
  return {name, Opolygon, parent, points, polygons, {Tuvw}};
}

class InstancePassTest : public HierarchyImportTest {};

TEST_F(InstancePassTest, ObjectRecordsBecomeOnePlacedNullPerElement) {
  ASSERT_EQ(Import(ChairScene(kThreeChairs), {}, {ChooseAll(kObjectPopup)}), 0);
  EXPECT_EQ(CheckScene(GetActiveDocument()), "");
  ObjectRow objects = {"Objects", Onull, "house", -1, -1, {ID_TAG_SORT}};
  EXPECT_EQ(CheckObjects(Root(), {Mesh("Wood", "house", 8, 6), objects, {"Chair", Onull, "Objects"},
                                  {"Chair :: 0", Onull, "Chair"}, {"Chair :: 1", Onull, "Chair"},
                                  {"Chair :: 2", Onull, "Chair"}, Mesh("Chair :: 0 :: Wood", "Chair :: 0", 11, 7),
                                  Mesh("Chair :: 1 :: Wood", "Chair :: 1", 11, 7),
                                  Mesh("Chair :: 2 :: Wood", "Chair :: 2", 11, 7)}),
            "");
  BaseObject* group = FindObject(Root(), "Objects");
  ASSERT_NE(group, nullptr);
  // The default true is passed so that a missing entry under 1000 fails the check.
  EXPECT_FALSE(group->GetTag(ID_TAG_SORT)->GetDataInstance()->GetBool(1000, true));
  // Each element's objects sit where the file has them, the mirrored one included.
  for (size_t k = 0; k < kThreeChairs.size(); ++k) {
    const auto* op = static_cast<PolygonObject*>(FindObject(Root(), "Chair :: " + std::to_string(k) + " :: Wood"));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(SamePoints(WorldPoints(op, op->GetMg()), FilePoints(kThreeChairs[k])), "") << "chair " << k;
    // Mirroring must be in the mesh points, not in a negative x scale on the parent null.
    EXPECT_GE(op->GetUp()->GetRelScale().x, 0) << "kind-1 nulls are placed without mirroring";
  }
  // Built from the last element to the first; elements 1 to 3 follow the wall.
  EXPECT_EQ(LinesStartingWith("Create Object: "),
            (std::vector<std::string>{"Create Object: Chair :: 2  Isbase: 0  Element index 3",
                                      "Create Object: Chair :: 1  Isbase: 0  Element index 2",
                                      "Create Object: Chair :: 0  Isbase: 0  Element index 1"}));
  EXPECT_TRUE(HasLine("Object number: 1 | Instance number 0"));
  // The object popup prints no instance-creation line.
  EXPECT_TRUE(LinesStartingWith("Create Instace: ").empty());
}

TEST_F(InstancePassTest, InstanceRecordsShowOneHiddenBaseAtEachPlacement) {
  ASSERT_EQ(Import(ChairScene(kThreeChairs), {}, {ChooseAll(kInstancePopup)}), 0);
  EXPECT_EQ(CheckScene(GetActiveDocument()), "");
  EXPECT_EQ(CheckObjects(Root(), {Mesh("Wood", "house", 8, 6), {"Instances", Onull, "house", -1, -1, {ID_TAG_SORT}},
                                  {"Instance Bases", Onull, "house", -1, -1, {ID_TAG_SORT}},
                                  {"Chair", Onull, "Instance Bases"}, Mesh("Chair :: Wood", "Chair", 11, 7),
                                  {"Chair", Onull, "Instances"}, {"Chair :: 0", Oinstance, "Chair"},
                                  {"Chair :: 1", Oinstance, "Chair"}, {"Chair :: 2", Oinstance, "Chair"}}),
            "");
  BaseObject* bases = FindObject(Root(), "Instance Bases");
  ASSERT_NE(bases, nullptr);
  // Only the instances show the chair, because the bases group is off in editor and render.
  EXPECT_EQ(bases->GetEditorMode(), MODE::OFF);
  EXPECT_EQ(bases->GetRenderMode(), MODE::OFF);
  BaseObject* baseNull = bases->GetDown();
  const auto* base = static_cast<PolygonObject*>(baseNull->GetDown());
  ASSERT_NE(base, nullptr);
  // Every instance links the base null and shows the base where its element stands; the base
  // is stored unmirrored, so the mirrored chair comes out mirrored again.
  BaseObject* holder = FindObject(FindObject(Root(), "Instances"), "Chair");
  ASSERT_NE(holder, nullptr);
  size_t k = 0;
  // Instances come out in child order 0, 1, 2, although the console lists them created from Chair
  // :: 2 down.
  for (BaseObject* inst = holder->GetDown(); inst; inst = inst->GetNext(), ++k) {
    ASSERT_LT(k, kThreeChairs.size());
    EXPECT_EQ(inst->GetName().ToUtf8(), "Chair :: " + std::to_string(k)) << "instances in increasing order";
    // Instances link the base null rather than its mesh. GetInstancedMatrix gives the mesh's world
    // matrix as shown through inst.
    EXPECT_EQ(GetInstanceReference(inst), baseNull);
    Matrix m;
    ASSERT_TRUE(GetInstancedMatrix(inst, base, m));
    EXPECT_EQ(SamePoints(WorldPoints(base, m), FilePoints(kThreeChairs[k])), "") << "instance " << k;
  }
  EXPECT_EQ(k, kThreeChairs.size());
  // The base is built once, from element index 1, and flagged Isbase 1.
  EXPECT_EQ(LinesStartingWith("Create Object: "),
            std::vector<std::string>{"Create Object: Chair  Isbase: 1  Element index 1"});
  EXPECT_EQ(LinesStartingWith("Create Instace: "),
            (std::vector<std::string>{"Create Instace: Chair :: 2", "Create Instace: Chair :: 1",
                                      "Create Instace: Chair :: 0"}));
  EXPECT_TRUE(HasLine("Object number: 0 | Instance number 1"));
}

TEST_F(InstancePassTest, ARecordThatBuildsNoBaseBuildsNoInstances) {
  Scene scene = ChairScene(kThreeChairs);
  // These elements have sizes but no polygons and no lights, so the Marker record has nothing to
  // build a base from.
  for (int i = 0; i < 2; ++i) {  // a record whose elements have neither polygons nor lights
    Element& marker = scene.elements[AddElement(scene)];
    marker.name = marker.baseName = "Marker";
    marker.isInstance = true;
    marker.sizeA = marker.baseSizeA = marker.sizeB = marker.baseSizeB = marker.height = marker.baseHeight = 1;
  }
  ASSERT_EQ(Import(scene, {}, {ChooseAll(kInstancePopup)}), 0);
  EXPECT_EQ(CheckScene(GetActiveDocument()), "");
  EXPECT_EQ(FindObject(Root(), "Marker"), nullptr) << "neither base nor holder";
  EXPECT_EQ(FindObject(Root(), "Marker :: 0"), nullptr);
  ASSERT_NE(FindObject(Root(), "Chair :: 2"), nullptr);
}

TEST_F(InstancePassTest, MergedObjectsCarryThePlacementThemselves) {
  // With materials off, the wall's mesh is named Polygon and each chair is one mesh named after
  // its element.
  ASSERT_EQ(Import(ChairScene(kThreeChairs), {.materials = false}, {ChooseAll(kObjectPopup)}), 0);
  EXPECT_EQ(CheckScene(GetActiveDocument()), "");
  EXPECT_EQ(CheckObjects(Root(), {Mesh("Polygon", "house", 8, 6), {"Objects", Onull, "house", -1, -1, {ID_TAG_SORT}},
                                  {"Chair", Onull, "Objects"}, Mesh("Chair :: 0", "Chair", 11, 7),
                                  Mesh("Chair :: 1", "Chair", 11, 7), Mesh("Chair :: 2", "Chair", 11, 7)}),
            "");
  for (size_t k = 0; k < kThreeChairs.size(); ++k) {
    const auto* op = static_cast<PolygonObject*>(FindObject(Root(), "Chair :: " + std::to_string(k)));
    ASSERT_NE(op, nullptr);
    // No placed null sits above, so the mesh's own global matrix carries the move, turn, scale and
    // mirroring.
    EXPECT_EQ(SamePoints(WorldPoints(op, op->GetMg()), FilePoints(kThreeChairs[k])), "") << "chair " << k;
  }
}

}  // namespace
