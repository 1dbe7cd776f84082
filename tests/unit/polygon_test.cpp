// The polygon-object builder on tiny exchange files: collection, points and polygons, the UVW
// tag, the point merge, reuse of emptied objects when updating, and the element frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_MadeElements.h"
#include "KOVEX_import_c4d_Materials.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_TextureFolder.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Polygon.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Util.h"
#include "host/file.h"
#include "host/material.h"
#include "host/polygon.h"
#include "host/scene.h"
#include "host/ui.h"
#include "host_fixture.h"
#include "kovex_writer.h"

namespace kovex_test {
namespace {

// This is the absolute tolerance for every vector comparison in this file.
constexpr double kEps = 1e-9;

// Compares each coordinate on its own, and `what` names the vector in any failure message.
void ExpectNear(const Vector& got, const Vector& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kEps) << what;
  EXPECT_NEAR(got.y, want.y, kEps) << what;
  EXPECT_NEAR(got.z, want.z, kEps) << what;
}

// One shader, class, story, layer and element; the test adds points and polygons.
Scene BaseScene() {
  Scene s = NewScene();
  // Shader indices follow push order, Brick 0 and Glass 1, and the shader-filter cases rely on
  // that.
  s.shaders.push_back({"Brick", 0, 0, {1, 0, 0}});
  s.shaders.push_back({"Glass", 0, 0, {0, 0, 1}});
  s.classes.push_back({0, "Walls"});
  s.stories.push_back({0, "Ground", 0, 3});
  s.layers.push_back({"Layer A"});
  AddElement(s);
  return s;
}

// Two quads sharing the edge (1, 2) - (1, 0): six distinct points.
Scene TwoQuadScene() {
  Scene s = BaseScene();
  s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  // The first quad is on shader 0 and the second on shader 1, both on element 0. Points 1 and 2
  // appear in both.
  AddPolygon(s, 0, 0, {0, 1, 2, 3});
  AddPolygon(s, 1, 0, {1, 4, 5, 2});
  ComputeBounds(s);
  return s;
}

class PolygonTest : public HostFixture {
 protected:
  void SetUp() override {
    // Each test starts with the module running, default options and an empty null named "Group" in
    // the active document. The builder hangs every object it makes under that null.
    ASSERT_TRUE(StartKovexModule());
    options.SetDefaults();
    doc = GetActiveDocument();
    run.targetDocument = doc;
    parent = BaseObject::Alloc(Onull);
    parent->SetName(String("Group"));
    doc->InsertObject(parent, nullptr, nullptr);
  }
  ~PolygonTest() override { Release(); }

  // The builder goes first because it holds pointers to the loader, maker, materials, layers and
  // memory. The file is freed last, after the loader that reads it.
  void Release() {
    builder.reset();
    memory.reset();
    materials.reset();
    textures.reset();
    layers.reset();
    objects.reset();
    made.reset();
    loader.reset();
    BaseFile::Free(file);
  }

  // Loads the scene and makes the builders on it; every polygon is selected.
  void Load(const Scene& scene) {
    Release();
    // This drops the objects of an earlier Load so Child and ChildCount see only this run. The
    // loop reads parent->GetDown() again after each Free, so it ends only if freeing takes the
    // child out.
    for (BaseObject* op = parent->GetDown(); op; op = parent->GetDown()) BaseObject::Free(op);
    const std::string path = (home() / "scene.kovex").string();
    // The scene is written into the fixture's home folder, and options.fileName points there for
    // the loader.
    ASSERT_TRUE(WriteFile(path, Write(scene)));
    options.fileName = Filename(path.c_str());
    file = BaseFile::Alloc();
    ASSERT_TRUE(FileOpenRead(file, options.fileName));
    loader = std::make_unique<cLoader>(file, &options);
    // ReadInfo and LoadFile each return 0 on success, and they must run in this order before any
    // builder is made.
    ASSERT_EQ(loader->ReadInfo(), 0);
    ASSERT_EQ(loader->LoadFile(), 0);
    // Each helper receives pointers to those made before it, so this order matters. The builder
    // comes last and gets nullptr for its final argument.
    made = std::make_unique<cMadeElements>(&options, &run);
    objects = std::make_unique<cObjectMaker>(loader.get(), &options, &run);
    layers = std::make_unique<cLayers>(&options, &run, made.get());
    textures = std::make_unique<cTextureFolder>(loader.get(), &options, &run);
    materials = std::make_unique<cMaterials>(loader.get(), &options, &run, textures.get(), made.get());
    memory = std::make_unique<cMemory>(loader.get(), &options, &run, objects.get());
    builder = std::make_unique<cPolygon>(loader.get(), &options, &run, objects.get(), materials.get(), layers.get(),
                                         memory.get(), nullptr);
    SelectAll();
    // The transcript is cleared so that HasLine sees only the console lines of the Create call
    // under test.
    transcript().Clear();
  }

  void SelectAll() {
    // The selection is sized to the loader's polygon count, and then each index is selected one by
    // one.
    ASSERT_EQ(memory->ResetSelection(loader->polygonCount), 0);
    for (Int32 i = 0; i < loader->polygonCount; ++i) ASSERT_TRUE(memory->Select(i));
  }

  // The loader's whole corner and polygon counts are passed as the size hints for the object's
  // arrays.
  Int32 Create(const char* name, Int32 shader = -1, Int32 element = -1, Bool isBase = false,
               const char* layer = "") {
    return builder->CreateObject(String(name), String(layer), parent, loader->cornerCount, loader->polygonCount,
                                 shader, element, isBase);
  }

  // Walks n siblings from the first child and answers null when there is no such child or it is
  // not a polygon object.
  PolygonObject* Child(int n = 0) const {
    BaseObject* op = parent->GetDown();
    for (int i = 0; op && i < n; ++i) op = op->GetNext();
    return op && op->IsInstanceOf(Opolygon) ? static_cast<PolygonObject*>(op) : nullptr;
  }

  int ChildCount() const {
    int n = 0;
    for (BaseObject* op = parent->GetDown(); op; op = op->GetNext()) ++n;
    return n;
  }

  // Only an exact, whole console line counts as a match.
  bool HasLine(const std::string& line) {
    for (const std::string& l : transcript().ConsoleLines())
      if (l == line) return true;
    return false;
  }

  cParameters options;

  cImportRun run;
  BaseDocument* doc = nullptr;
  BaseObject* parent = nullptr;
  BaseFile* file = nullptr;
  std::unique_ptr<cLoader> loader;
  std::unique_ptr<cMadeElements> made;
  std::unique_ptr<cObjectMaker> objects;
  std::unique_ptr<cLayers> layers;
  std::unique_ptr<cTextureFolder> textures;
  std::unique_ptr<cMaterials> materials;
  std::unique_ptr<cMemory> memory;
  std::unique_ptr<cPolygon> builder;
};

// ---- Points, polygons and the UVW tag ---------------------------------------------------

TEST_F(PolygonTest, TrianglesRepeatTheirThirdCornerAndHaveAZeroFourthUvw) {
  struct Case {
    std::vector<int32_t> indices;
    CPolygon polygon;
    Vector uvwD;
  };
  const Case cases[] = {
      {{0, 1, 2}, CPolygon(0, 1, 2, 2), Vector()},
      {{0, 1, 2, 3}, CPolygon(0, 1, 2, 3), Vector(0, -1, 0)},  // v is stored negated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indices.size());
    Scene s = BaseScene();
    s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    AddPolygon(s, 0, 0, c.indices, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The corner UVs are cut to the polygon's corner count, so a triangle carries three UVs.
    s.uvws.back().corners.resize(c.indices.size());
    ComputeBounds(s);
    Load(s);
    // This is set after Load, which resets the builders but keeps options, and before Create reads
    // it.
    options.runNormalsCommand = false;

    ASSERT_EQ(Create("Slab"), RESULT_OK);
    PolygonObject* op = Child();
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->GetPolygonCount(), 1);
    EXPECT_EQ(op->GetPolygonR()[0], c.polygon);
    EXPECT_EQ(op->GetName().ToUtf8(), "Slab");
    auto* uvw = static_cast<UVWTag*>(op->GetTag(Tuvw));
    ASSERT_NE(uvw, nullptr);
    ASSERT_EQ(uvw->GetDataCount(), 1);
    UVWStruct got;
    UVWTag::Get(uvw->GetDataAddressR(), 0, got);
    // Corner (1, 1) becomes (1, -1, 0) once v is negated.
    ExpectNear(got.c, Vector(1, -1, 0), "c");
    ExpectNear(got.d, c.uvwD, "d");
    EXPECT_TRUE(op->GetTag(ID_TAG_NEWNULL)) << "new objects are marked";
    EXPECT_TRUE(HasLine("Polygon Name:   Slab"));

  }
}

TEST_F(PolygonTest, SharedEdgeGivesEightPointsThenSixAfterTheMerge) {
  Load(TwoQuadScene());
  ASSERT_EQ(Create("Wall"), RESULT_OK);
  // Eight is the 4 + 4 corners collected before the merge. The merge then joins the two shared
  // points, leaving six.
  EXPECT_TRUE(HasLine("Polygon datas:  8 | 2"));
  PolygonObject* op = Child();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetPointCount(), 6);
  EXPECT_EQ(op->GetPolygonCount(), 2);
  // The merged quads still share their edge.
  const CPolygon* p = op->GetPolygonR();
  // The quads were (0, 1, 2, 3) and (1, 4, 5, 2), so b of the first and a of the second must still
  // be one point, and likewise c and d.
  EXPECT_EQ(p[0].b, p[1].a);
  EXPECT_EQ(p[0].c, p[1].d);
  // hierarchyProgress counted both polygons, and instanceProgress stays 0 outside the instance
  // pass.
  EXPECT_EQ(builder->hierarchyProgress, 2);
  EXPECT_EQ(builder->instanceProgress, 0);
}

TEST_F(PolygonTest, ArraysGrowWhenTheGroupCountsAreTooSmall) {
  Load(TwoQuadScene());
  // Hints of one corner and one polygon are too small for the 8 corners and 2 polygons, so the
  // arrays must grow.
  ASSERT_EQ(builder->CreateObject(String("Wall"), String(), parent, 1, 1, -1, -1, false), RESULT_OK);
  PolygonObject* op = Child();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetPointCount(), 6);
  EXPECT_EQ(op->GetPolygonCount(), 2);
  // A later, smaller object reuses the arrays.
  const Int32 capacity = builder->polygonData->SlotCapacity();
  // The capacity must hold at least the eight collected corners, and the smaller second object
  // must not shrink it.
  EXPECT_GE(capacity, 8);
  ASSERT_EQ(Create("Again"), RESULT_OK);
  EXPECT_EQ(builder->polygonData->SlotCapacity(), capacity);
}

TEST_F(PolygonTest, ShaderFilterTakesOnlyThatShaderUnlessMergingByGroup) {
  struct Case {
    Int32 shader;
    Bool mergeByGroup;
    int polygons;  // -1: no object
  };
  // Without merging, only the named shader's single quad is taken. Merged by group, both quads
  // come in for shader 0 and for -1 alike.
  const Case cases[] = {{0, false, 1}, {1, false, 1}, {0, true, 2}, {-1, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shader << " " << c.mergeByGroup);
    Load(TwoQuadScene());
    options.mergeByGroup = c.mergeByGroup;
    ASSERT_EQ(Create("Wall", c.shader), RESULT_OK);
    PolygonObject* op = Child();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->GetPolygonCount(), c.polygons);
    if (!c.mergeByGroup) {
      // The material-name line is checked only when not merging, and it names the filtered shader.
      EXPECT_TRUE(HasLine(std::string("Material name:  ") + (c.shader == 0 ? "Brick" : "Glass")));
    }
  }
}

TEST_F(PolygonTest, NothingSelectedOfTheShaderMakesNoObjectAndPrintsNothing) {
  Scene s = TwoQuadScene();
  // Shader 2, "Unused", has no polygon, so the selection holds nothing of it.
  s.shaders.push_back({"Unused", 0, 0, {}});
  Load(s);
  options.mergeByGroup = false;
  ASSERT_EQ(Create("Wall", 2), RESULT_OK);
  EXPECT_EQ(ChildCount(), 0);
  EXPECT_TRUE(transcript().ConsoleLines().empty());
}

TEST_F(PolygonTest, EmptyNameKeepsTheHostDefaultName) {
  Load(TwoQuadScene());
  ASSERT_EQ(Create(""), RESULT_OK);
  // A freshly allocated polygon object supplies the host's default name, and it is freed
  // afterwards.
  auto* fresh = PolygonObject::Alloc(0, 0);
  EXPECT_EQ(Child()->GetName().ToUtf8(), fresh->GetName().ToUtf8());
  BaseObject* done = fresh;
  BaseObject::Free(done);
}

TEST_F(PolygonTest, UvwRotationFollowsTheInternalEngineShader) {
  for (const bool hasTexture : {true, false}) {
    SCOPED_TRACE(hasTexture);
    Scene s = TwoQuadScene();
    // With materialMode 2, the Setup below must report the internal engine.
    s.materialMode = 2;
    InternalShader shader;
    shader.hasTexture = hasTexture;
    shader.textureAngle = 30;
    s.internalShaders = {shader, shader};
    Load(s);
    ASSERT_EQ(materials->Setup(), 0);
    ASSERT_EQ(materials->MaterialEngine(), MATERIAL_ENGINE_INTERNAL);
    ASSERT_EQ(Create("Wall"), RESULT_OK);
    auto* uvw = static_cast<UVWTag*>(Child()->GetTag(Tuvw));
    ASSERT_NE(uvw, nullptr);
    UVWStruct got;
    UVWTag::Get(uvw->GetDataAddressR(), 0, got);
    // The angle is read back from the loader rather than taken from the scene's 30. The non-zero
    // check keeps the textured case from matching the unrotated one.
    const double a = hasTexture ? loader->internalShaders[0].textureAngle : 0.0;
    if (hasTexture) {
      ASSERT_NE(a, 0.0);
    }
    // Corners (0, 0), (1, 0), (1, 1), (0, 1) are stored as (u, -v, 0).
    ExpectNear(got.b, Vector(std::cos(a), std::sin(a), 0), "b");
    ExpectNear(got.c, Vector(std::cos(a) + std::sin(a), std::sin(a) - std::cos(a), 0), "c");
    ExpectNear(got.d, Vector(std::sin(a), -std::cos(a), 0), "d");
  }
}

// C4D engine shaders: "Brick" with all eight counted keys, "Lost" the same but left out of the
// material file, "Lawn" with six keys. Each has an internal shader with a textured angle.
Scene C4dEngineScene() {
  // Every block has the six counted keys, and a complete one adds C4D_VER_SUB and
  // C4D_CHSIZE_RANDORIG, making eight.
  const auto keys = [](bool complete) {
    ParamBlock block;
    block.entries = {ParamEntry::Real("C4D_VER_MAIN", 22),        ParamEntry::Real("C4D_CHSIZE_HORSIZE", 100),
                     ParamEntry::Real("C4D_CHSIZE_VERSIZE", 100), ParamEntry::Real("C4D_CHSIZE_DEPSIZE", 1),
                     ParamEntry::Real("C4D_CHSIZE_ANGLE", 30),    ParamEntry::Real("C4D_CHSIZE_KEEPPROP", 1)};
    if (complete) {
      block.entries.push_back(ParamEntry::Real("C4D_VER_SUB", 1));
      block.entries.push_back(ParamEntry::Real("C4D_CHSIZE_RANDORIG", 0));
    }
    return block;
  };
  Scene s = BaseScene();
  s.materialMode = 3;
  s.shaders = {{"Brick", 0, 0, {}}, {"Lost", 0, 0, {}}, {"Lawn", 0, 0, {}}};
  s.c4dShaders = {keys(true), keys(true), keys(false)};
  InternalShader internal;
  internal.hasTexture = true;
  internal.textureAngle = 50;
  s.internalShaders = {internal, internal, internal};
  s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int32_t shader = 0; shader < 3; ++shader) AddPolygon(s, shader, 0, {0, 1, 2, 3});
  ComputeBounds(s);
  return s;
}

TEST_F(PolygonTest, UvwRotationFollowsTheC4dEngineShader) {
  // The companion library leaves "Lost" out of its material file.
  std::filesystem::copy_file(std::filesystem::path(KOVEX_FAKE_MELANGE_DIR) / "lost_material.so",
                             moduleFolder() / "melange" / "KOVEX_melange_v22.so",
                             std::filesystem::copy_options::overwrite_existing);
  // Materials on the shader group nulls, looked up before the objects are built, or on each
  // object, where the first object of a shader must not miss what its lookup finds.
  for (const Int32 placement : {0, 1}) {
    SCOPED_TRACE(placement ? "material on each object" : "material on the group null");
    Load(C4dEngineScene());
    // A material left under the shader's name would be reused without a lookup.
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = doc->GetFirstMaterial()) {
      m->Remove();
      BaseMaterial::Free(m);
    }
    options.useTextures = false;  // no texture files needed for the fall-back materials
    run.materialPlacement = placement;
    ASSERT_EQ(materials->Setup(), 0);
    ASSERT_EQ(materials->MaterialEngine(), MATERIAL_ENGINE_C4D);
    if (placement == 0) {
      // With placement 0, every shader's material must already exist before any object is built.
      for (Int32 shader = 0; shader < 3; ++shader) ASSERT_NE(materials->GetShaderMaterial(shader), nullptr);
    }
    // "Lost" is not in the material file, so its expected angle is this internal-shader angle; it
    // must be non-zero to tell it from no rotation.
    const double internalAngle = loader->internalShaders[1].textureAngle;
    ASSERT_NE(internalAngle, 0.0);
    const struct {
      const char* what;
      double angle;
    } cases[] = {
        {"imported, complete keys: the C4D angle", std::numbers::pi / 6},
        {"not in the material file: the internal angle", internalAngle},
        {"imported, six keys: no rotation", 0.0},
    };
    for (Int32 shader = 0; shader < 3; ++shader) {
      SCOPED_TRACE(cases[shader].what);
      ASSERT_EQ(Create("Wall", shader), RESULT_OK);
      // Each new "Wall" follows the one before it.
      auto* uvw = static_cast<UVWTag*>(Child(ChildCount() - 1)->GetTag(Tuvw));
      ASSERT_NE(uvw, nullptr);
      const double a = cases[shader].angle;
      UVWStruct got;
      UVWTag::Get(uvw->GetDataAddressR(), 0, got);
      // Corners (0, 0), (1, 0), (1, 1), (0, 1) are stored as (u, -v, 0).
      ExpectNear(got.b, Vector(std::cos(a), std::sin(a), 0), "b");
      ExpectNear(got.c, Vector(std::cos(a) + std::sin(a), std::sin(a) - std::cos(a), 0), "c");
      ExpectNear(got.d, Vector(std::sin(a), -std::cos(a), 0), "d");
    }
  }
}

// ---- Placement --------------------------------------------------------------------------

// One element placed at a position with a heading, a size ratio and mirroring.
Scene PlacedScene() {
  // Element 0 gets size ratios 2/1, 3/1 and a height ratio of 4/2, and it is mirrored and marked
  // as an instance of "Desk".
  Scene s = TwoQuadScene();
  Element& e = s.elements[0];
  e.position = {5, 7, 1};
  e.angle = 30;
  e.sizeA = 2;
  e.baseSizeA = 1;
  e.sizeB = 3;
  e.baseSizeB = 1;
  e.height = 4;
  e.baseHeight = 2;
  e.mirrored = true;
  e.isInstance = true;
  e.baseName = "Desk";
  return s;
}

TEST_F(PolygonTest, MoveToOriginShiftsPointsOutsideTheInstancePassOnly) {
  for (const bool instancePass : {false, true}) {
    SCOPED_TRACE(instancePass);
    Load(PlacedScene());
    options.moveToOrigin = true;
    run.instancePass = instancePass;
    options.runNormalsCommand = false;
    // Element 0 is passed only in the instance pass; otherwise the element is -1.
    ASSERT_EQ(Create("Wall", -1, instancePass ? 0 : -1), RESULT_OK);
    const ElementRecord& e = loader->elements[0];
    const Vector first = loader->points[0];
    if (!instancePass) {
      // Outside the instance pass, each point is the file point minus the loader's origin.
      ExpectNear(Child()->GetPointR()[0], first - loader->origin, "shifted");
    } else {
      // Element-relative: the point taken back through the element's placement is the file's.
      const Vector local = Child()->GetPointR()[0];
      // Per-axis ratios (sizeA, height, sizeB) over their bases give (2, 2, 3) here. Scaling the
      // local point, turning it by the heading and adding the position must give back the file
      // point.
      const Vector scale(e.sizeA / e.baseSizeA, e.height / e.baseHeight, e.sizeB / e.baseSizeB);
      const Vector back = e.position + MatrixRotY(e.angle) * Vector(local.x * scale.x, local.y * scale.y, local.z * scale.z);
      ExpectNear(back, first, "element frame");
    }
  }
}

TEST_F(PolygonTest, InstancePlacementReproducesTheFileGeometry) {
  // The base object is stored unmirrored and an instance placed with mirroring restores it;
  // objects of kind-1 elements keep the mirroring in their points and, merged by group, carry
  // the placement themselves.
  struct Case {
    const char* what;
    bool isBase;
    bool mergeByGroup;
  };
  // The three cases are a base object, an object that is not a base, and that object merged by
  // group.
  const Case cases[] = {{"base", true, false}, {"object", false, false}, {"merged object", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(PlacedScene());
    run.instancePass = true;
    options.mergeByGroup = c.mergeByGroup;
    options.runNormalsCommand = false;
    ASSERT_EQ(Create("Desk", -1, 0, c.isBase), RESULT_OK);
    PolygonObject* op = Child();
    ASSERT_NE(op, nullptr);

    BaseObject* placed = BaseObject::Alloc(Oinstance);
    // SetPlacement returns 0 on success, and fills the instance's position, rotation and scale
    // from element 0.
    ASSERT_EQ(builder->SetPlacement(placed, 0, c.isBase), 0);
    if (c.mergeByGroup) {
      ExpectNear(op->GetRelPos(), placed->GetRelPos(), "object position");
      ExpectNear(op->GetRelScale(), placed->GetRelScale(), "object scale");
    } else {
      ExpectNear(op->GetRelPos(), Vector(), "object not placed");
    }
    const Matrix m = placed->GetMl();
    // Each point mapped through the placement matrix must match some file point within 1e-9. The
    // search ignores order because the merge may renumber points.
    for (Int32 i = 0; i < op->GetPointCount(); ++i) {
      const Vector world = m * op->GetPointR()[i];
      bool found = false;
      for (Int32 k = 0; k < loader->pointCount && !found; ++k) {
        const Vector d = world - loader->points[k];
        found = std::abs(d.x) < 1e-9 && std::abs(d.y) < 1e-9 && std::abs(d.z) < 1e-9;
      }
      EXPECT_TRUE(found) << "point " << i;
    }
    BaseObject::Free(placed);
  }
}

TEST_F(PolygonTest, PlacementHelpersFollowTheOriginOptions) {
  Load(PlacedScene());
  const ElementRecord& e = loader->elements[0];
  const Vector origin = loader->origin;
  // A non-zero origin keeps the shifted cases apart from the unshifted one.
  ASSERT_NE(origin.x, 0.0);
  struct Case {
    bool shiftOrigin, moveToOrigin;
    Vector position;  // after SetPlacement
  };
  // Either switch subtracts the origin from the element position, and only case three sets
  // run.shiftOrigin.
  const Case cases[] = {
      {false, false, e.position},
      {false, true, e.position - origin},
      {true, false, e.position - origin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shiftOrigin << c.moveToOrigin);
    run.shiftOrigin = c.shiftOrigin;
    options.moveToOrigin = c.moveToOrigin;
    BaseObject* op = BaseObject::Alloc(Onull);
    builder->SetPlacement(op, 0, true);
    ExpectNear(op->GetRelPos(), c.position, "position");
    // The heading lands in the first rotation component, with the other two at zero.
    ExpectNear(op->GetRelRot(), Vector(e.angle, 0, 0), "rotation");
    // The ratios are (2/1, 4/2, 3/1) = (2, 2, 3), and mirroring negates the first, giving (-2, 2,
    // 3).
    ExpectNear(op->GetRelScale(), Vector(-2, 2, 3), "scale");
    BaseObject::Free(op);
  }
}

TEST_F(PolygonTest, ZeroSizesDoNotPutInfinitiesIntoTheScene) {
  Scene s = PlacedScene();
  // A zero sizeA gives a ratio of 0, and a zero baseHeight would divide 4 by zero.
  s.elements[0].sizeA = 0;
  s.elements[0].baseHeight = 0;
  Load(s);
  run.instancePass = true;
  ASSERT_EQ(Create("Desk", -1, 0, false), RESULT_OK);
  for (Int32 i = 0; i < Child()->GetPointCount(); ++i) {
    const Vector p = Child()->GetPointR()[i];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
  }
  BaseObject* op = BaseObject::Alloc(Onull);
  builder->SetPlacement(op, 0, false);
  EXPECT_TRUE(std::isfinite(op->GetRelScale().y));
  BaseObject::Free(op);
}

// ---- Progress and cancel ------------------------------------------------------------------

TEST_F(PolygonTest, CancelIsAskedEveryTwoHundredPolygons) {
  Scene s = BaseScene();
  s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // All 450 triangles reuse the same three points, so only the polygon count drives the cancel
  // checks.
  for (int i = 0; i < 450; ++i) AddPolygon(s, 0, 0, {0, 1, 2});
  ComputeBounds(s);
  Load(s);
  // Escape at the first check is declined; the second, after polygon 201, is confirmed.
  script().keyEvents = {KEY_ESC, KEY_ESC};
  script().boxAnswers = {GEMB_R_NO, GEMB_R_YES};
  // The first Escape is declined with No and the second confirmed with Yes. Creation then stops
  // after 201 polygons, makes no object and counts no hierarchy progress.
  EXPECT_EQ(Create("Roof"), RESULT_CANCELED);
  EXPECT_EQ(builder->polygonData->polygonCount, 201);
  EXPECT_EQ(ChildCount(), 0);
  EXPECT_EQ(builder->hierarchyProgress, 0);
}

}  // namespace
}  // namespace kovex_test
