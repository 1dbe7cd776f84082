/*
 * Tests the material builder reached through materials->. It covers how the engine is chosen from
 * the file version, the material mode, the number of internal shaders and whether the companion
 * library is present. It also covers what plain and internal materials carry in their channels and
 * container entries, and how texture tags are sized, scaled and rotated. For the C4D engine, it
 * checks how shader keys are read, how non-finite values are rejected, how imported materials are
 * sized and how grass tags are added. Each case builds a Scene, Prepare or Load reads it through
 * the fixture, and AssignMaterial is called once per object.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_melange.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/plugin.h"
#include "build_units_fixture.h"
#include "driver_fixture.h"

namespace kovex_test {
namespace {

namespace fs = std::filesystem;

// Tolerance for values that go through division or trigonometry, where exact equality would fail.
constexpr double kEps = 1e-9;

using MaterialsTest = BuildUnitsTest;

// Mode 3 picks the C4D engine when the library is present and falls back to internal when it is
// not. With one internal shader for two shaders, any mode drops to plain. Mode 2 forces internal
// and mode 1 forces plain. On the older version with mode 0, only the internal shader count
// decides.
TEST_F(MaterialsTest, EngineFollowsVersionModeAndTheMaterialFiles) {
  const std::string frame(55, '-');
  const struct {
    int32_t version;
    int32_t materialMode;
    bool allInternal;
    bool library;
    Int32 engine;
  } cases[] = {
      {kV220, 3, true, true, MATERIAL_ENGINE_C4D},
      {kV220, 3, true, false, MATERIAL_ENGINE_INTERNAL},  // the library call fails: fall back
      {kV220, 3, false, false, MATERIAL_ENGINE_PLAIN},
      {kV220, 2, true, true, MATERIAL_ENGINE_INTERNAL},
      {kV220, 1, true, true, MATERIAL_ENGINE_PLAIN},
      {kV213, 0, true, false, MATERIAL_ENGINE_INTERNAL},
      {kV213, 0, false, false, MATERIAL_ENGINE_PLAIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " mode " << c.materialMode << " internal " << c.allInternal
                                    << " library " << c.library);
    // The library is removed for rows that need it absent, since an earlier row may have installed
    // it.
    if (c.library)
      InstallLibrary();
    else
      fs::remove(LibraryPath());
    Scene scene = NewScene(c.version);
    scene.materialMode = c.materialMode;
    for (const char* name : {"Brick", "Glass"}) {
      Shader shader;
      shader.name = name;
      scene.shaders.push_back(shader);
      // Only versions from kV220 on carry a C4D key block per shader.
      if (c.version >= kV220) scene.c4dShaders.push_back({});
    }
    // When allInternal is false, the second shader is left without an internal shader.
    scene.internalShaders.resize(c.allInternal ? 2 : 1);
    // Cleared for each row so that the banner search sees only this Prepare's output.
    transcript().Clear();
    Prepare(scene);
    EXPECT_EQ(materials->MaterialEngine(), c.engine);
    const std::vector<std::string> lines = transcript().ConsoleLines();
    // True only if the text sits between two lines of 55 dashes. The index starts at 1 and stops
    // one short of the end, so both neighbours exist.
    const auto framed = [&](const std::string& text) {
      for (size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i] == text && lines[i - 1] == frame && lines[i + 1] == frame) return true;
      return false;
    };
    // At most one banner may appear, and the plain engine prints neither.
    EXPECT_EQ(framed("Internal Engine Material Mode!"), c.engine == MATERIAL_ENGINE_INTERNAL);
    EXPECT_EQ(framed("C4D Engine Material Mode!"), c.engine == MATERIAL_ENGINE_C4D);
  }
}

// ---- Materials and texture tags -----------------------------------------------------------

TEST_F(MaterialsTest, PlainMaterialCarriesTheColourAndItsTagComesAfterTheFirstTag) {
  Prepare(PlainScene());
  ASSERT_EQ(materials->MaterialEngine(), MATERIAL_ENGINE_PLAIN);
  // The object already has Phong and UVW tags. The new texture tag must be inserted right after
  // the first tag, which gives the order Phong, texture, UVW.
  BaseObject* tagged = AddNull(nullptr, "tagged", {Tphong, Tuvw});
  BaseObject* bare = AddNull(nullptr, "bare");
  BaseObject* textured = AddNull(nullptr, "textured", {Ttexture});

  EXPECT_EQ(materials->AssignMaterial(tagged, 0), RESULT_OK);
  EXPECT_EQ(TagTypes(tagged), (std::vector<Int32>{Tphong, Ttexture, Tuvw}));
  BaseMaterial* mat = document->GetFirstMaterial();
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->GetName().ToUtf8(), "Brick");
  EXPECT_EQ(mat->GetChannel(CHANNEL_COLOR)->GetData().GetVector(BASECHANNEL_COLOR_EX), Vector(0.5, 0.25, 1.0));
  EXPECT_EQ(mat->GetDataInstance()->GetInt32(1134, -1), 0);
  // The new material is updated once; the later assignments must not raise this count.
  EXPECT_EQ(mat->GetUpdateCount(), 1);
  auto* tag = static_cast<TextureTag*>(tagged->GetTag(Ttexture));
  EXPECT_EQ(tag->GetMaterial(), mat);
  EXPECT_EQ(tag->GetDataInstance()->GetInt32(TEXTURETAG_PROJECTION), 6);
  // A type of 0 means the length entry was never set.
  EXPECT_EQ(tag->GetDataInstance()->GetType(TEXTURETAG_LENGTHX), 0) << "no sizing for plain materials";
  EXPECT_EQ(tag->GetScale(), Vector(1, 1, 1));

  // A second object with the same shader index reuses the 'Brick' material, found by name, instead
  // of creating another.
  EXPECT_EQ(materials->AssignMaterial(bare, 0), RESULT_OK);
  EXPECT_EQ(TagTypes(bare), std::vector<Int32>{Ttexture});
  EXPECT_EQ(static_cast<TextureTag*>(bare->GetTag(Ttexture))->GetMaterial(), mat) << "found by name";
  EXPECT_EQ(mat->GetUpdateCount(), 1);

  // An object that already has a texture tag gets no second one, and its existing tag is left
  // without a material. The document still holds a single Brick material.
  EXPECT_EQ(materials->AssignMaterial(textured, 0), RESULT_OK);
  EXPECT_EQ(TagTypes(textured), std::vector<Int32>{Ttexture});
  EXPECT_EQ(static_cast<TextureTag*>(textured->GetTag(Ttexture))->GetMaterial(), nullptr);
  EXPECT_EQ(CountMaterials(document, "Brick"), 1);

  // With material creation off, assignment fails with RESULT_ERR_MATERIAL and adds no tag.
  options.createMaterials = false;
  BaseObject* off = AddNull(nullptr, "off");
  EXPECT_EQ(materials->AssignMaterial(off, 0), RESULT_ERR_MATERIAL);
  EXPECT_EQ(off->GetFirstTag(), nullptr);
}

TEST_F(MaterialsTest, MaterialPresentByNameIsReusedWithoutUpdateOrUndo) {
  // On the first pass, no 'Brick' exists, so one is made, updated once and then removed by the
  // undo. On the second pass, an inserted 'Brick' is reused as it is, never updated, and survives
  // the undo.
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "present" : "new");
    Prepare(PlainScene());
    options.useUndo = true;
    BaseMaterial* existing = nullptr;
    if (present) {
      existing = BaseMaterial::Alloc(Mmaterial);
      existing->SetName(String("Brick"));
      document->InsertMaterial(existing);
    }
    BaseObject* op = AddNull(nullptr, "op");
    // The assignment runs inside an undo group, so DoUndo afterwards reverts only what this group
    // recorded.
    ASSERT_TRUE(document->StartUndo());
    EXPECT_EQ(materials->AssignMaterial(op, 0), RESULT_OK);
    ASSERT_TRUE(document->EndUndo());
    BaseMaterial* used = static_cast<TextureTag*>(op->GetTag(Ttexture))->GetMaterial();
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used == existing, present);
    EXPECT_EQ(used->GetUpdateCount(), present ? 0 : 1);
    document->DoUndo();
    EXPECT_EQ(CountMaterials(document, "Brick"), present ? 1 : 0) << "only a new material is undone";
  }
}

TEST_F(MaterialsTest, InternalMaterialTextureBumpAndAlpha) {
  const struct {
    const char* label;
    bool bump, alpha;
    double transparency, specular;
  } cases[] = {
      {"bump on shiny", true, false, 0, 0.3},
      {"bump on matt", true, false, 0, 0.1},
      {"alpha, opaque", false, true, 0, 0},
      {"alpha, transparent", false, true, 0.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene = TexturedScene();
    InternalShader& internal = scene.internalShaders[0];
    internal.bump = c.bump;
    internal.alpha = c.alpha;
    internal.hasSurface = true;  // carries the transparency and the specular colour
    internal.transparency = c.transparency;
    // Surface values 8 to 10 set the specular components, and their sum decides the sign of entry
    // 1009 checked below.
    internal.surfaceValues[8] = internal.surfaceValues[9] = internal.surfaceValues[10] = c.specular;
    // Cleared so that HasLine sees only this case's output.
    transcript().Clear();
    Prepare(scene);
    ASSERT_EQ(materials->MaterialEngine(), MATERIAL_ENGINE_INTERNAL);
    BaseObject* op = AddNull(nullptr, "op");
    ASSERT_EQ(materials->AssignMaterial(op, 0), RESULT_OK);
    EXPECT_TRUE(HasLine("Material Use texture: brick.jpg"));

    const String folder = options.textureFolder.GetString();
    BaseMaterial* mat = document->SearchMaterial(String("Brick"));
    ASSERT_NE(mat, nullptr);
    const BaseContainer color = mat->GetChannel(CHANNEL_COLOR)->GetData();
    EXPECT_EQ(color.GetString(BASECHANNEL_TEXTURE).ToUtf8(), "brick.jpg");
    EXPECT_EQ(color.GetFilename(BASECHANNEL_SUGGESTEDFOLDER).GetString(), folder);
    // The embedded texture must be written to the texture folder with its bytes unchanged.
    EXPECT_EQ(ReadText(fs::path(folder.ToUtf8()) / "brick.jpg"), "JPEGDATA");
    const BaseContainer* data = mat->GetDataInstance();

    EXPECT_EQ(data->GetInt32(2007), c.bump ? 1 : 0);
    // With bump on, a fusion shader is linked as the bump shader and is the material's first
    // shader. It owns a bitmap shader that points at the full path of the extracted texture.
    auto* fusion = static_cast<BaseShader*>(data->GetLink(MATERIAL_BUMP_SHADER));
    EXPECT_EQ(fusion != nullptr, c.bump);
    if (fusion) {
      EXPECT_EQ(fusion->GetType(), Xfusion);
      EXPECT_EQ(mat->GetFirstShader(), fusion);
      EXPECT_EQ(fusion->GetDataInstance()->GetInt32(1005), 1);
      auto* bitmap = static_cast<BaseShader*>(fusion->GetDataInstance()->GetLink(1001));
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(bitmap->GetType(), Xbitmap);
      EXPECT_EQ(fusion->GetFirstShader(), bitmap);
      EXPECT_EQ(bitmap->GetDataInstance()->GetFilename(BITMAPSHADER_FILENAME).ToUtf8(),
                (fs::path(folder.ToUtf8()) / "brick.jpg").string());
      // Worked example: a specular of 0.3 sums to 0.9, which is above 0.5, so the value is -0.4. A
      // specular of 0.1 sums to 0.3, so the value is 0.4.
      EXPECT_DOUBLE_EQ(data->GetFloat(1009), c.specular * 3 > 0.5 ? -0.4 : 0.4);
    }

    const BaseContainer alpha = mat->GetChannel(CHANNEL_ALPHA)->GetData();
    EXPECT_EQ(alpha.GetString(BASECHANNEL_TEXTURE).ToUtf8(), c.alpha ? "brick.jpg" : "");
    // Entry 2008 is set only when alpha is on. Its value is 1 for a transparent surface and 0 for
    // an opaque one.
    EXPECT_EQ(data->GetType(2008) != 0, c.alpha);
    if (c.alpha) {
      EXPECT_EQ(data->GetInt32(2008, -1), c.transparency > 0 ? 1 : 0);
      EXPECT_EQ(data->GetInt32(1014), 1);
    }
  }
}

TEST_F(MaterialsTest, MissingEmbeddedTextureGivesNoMaterialButKeepsWhatWasMade) {
  Scene scene = TexturedScene();
  // This texture name has no embedded data. Assignment therefore fails and the object gets no tag,
  // but the 'Brick' material created before the failure stays in the document.
  scene.internalShaders[0].textureFile = "stone.jpg";
  Prepare(scene);
  BaseObject* op = AddNull(nullptr, "op");
  EXPECT_EQ(materials->AssignMaterial(op, 0), RESULT_ERR_MATERIAL);
  EXPECT_EQ(op->GetFirstTag(), nullptr);
  EXPECT_EQ(CountMaterials(document, "Brick"), 1);

  options.useTextures = false;  // the texture is not needed then
  BaseObject* other = AddNull(nullptr, "other");
  // The half-built material is removed first, so that the next assignment creates a fresh one
  // instead of finding this one by name.
  BaseMaterial* failed = document->SearchMaterial(String("Brick"));
  failed->Remove();
  BaseMaterial::Free(failed);
  EXPECT_EQ(materials->AssignMaterial(other, 0), RESULT_OK);
}

TEST_F(MaterialsTest, SurfaceSwitchesAndReflection) {
  const struct {
    double luminance, switch6, reflection;
    bool reflectionOn;
  } cases[] = {
      {0.0, 0.1, 0.6, true},    // reflection above the switch
      {0.0, 0.8, 0.6, true},    // below it but above 0.5
      {0.7, 0.1, 0.05, false},  // below both
      {0.0, 0.0, 0.6, false},   // switch off
      {0.0, 0.1, 0.0, false},   // no reflection
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.switch6 << " / " << c.reflection);
    Scene scene = TexturedScene();
    InternalShader& internal = scene.internalShaders[0];
    // The texture is off, so only the surface values shape the material.
    internal.hasTexture = false;
    internal.hasSurface = true;
    internal.transparency = 0.3;
    // Index 0 is the luminance, 1 to 3 are read back from entry 2300, 6 is the switch, 7 is the
    // reflection, and 8 to 10 are read back from entry 3100.
    internal.surfaceValues = {c.luminance, 0.1, 0.2, 0.3, 0, 1, c.switch6, c.reflection, 0.4, 0.5, 0.6};
    Prepare(scene);
    BaseObject* op = AddNull(nullptr, "op");
    ASSERT_EQ(materials->AssignMaterial(op, 0), RESULT_OK);
    const BaseContainer* data = document->SearchMaterial(String("Brick"))->GetDataInstance();
    EXPECT_EQ(data->GetType(1002), 0) << "switch 4 off";
    EXPECT_EQ(data->GetInt32(1000), 1);
    EXPECT_EQ(data->GetInt32(1001), c.switch6 > 0 ? 1 : 0);
    EXPECT_EQ(data->GetInt32(2002), c.luminance > 0 ? 1 : 0);
    EXPECT_EQ(data->GetVector(2300), Vector(0.1, 0.2, 0.3));
    EXPECT_EQ(data->GetInt32(2003), 1);
    EXPECT_DOUBLE_EQ(data->GetFloat(1005), 1.45);
    EXPECT_EQ(data->GetVector(2400), Vector(0.5, 0.25, 1.0));
    // Reflection is on when the switch is nonzero and the reflection exceeds either the switch or
    // 0.5. Entry 2010 always holds the opposite of 2004.
    EXPECT_EQ(data->GetInt32(2004), c.reflectionOn ? 1 : 0);
    EXPECT_EQ(data->GetInt32(2010), c.reflectionOn ? 0 : 1);
    // Example: a reflection of 0.6 gives 0.2 for entry 2501 and 1 - tan(0.6), about 0.316, for
    // entry 1016.
    EXPECT_NEAR(data->GetFloat(2501), c.reflection / 3, kEps);
    EXPECT_NEAR(data->GetFloat(1016), 1 - std::tan(c.reflection), kEps);
    EXPECT_EQ(data->GetVector(3100), Vector(0.4, 0.5, 0.6));
    EXPECT_EQ(data->GetInt32(2009), 1);
  }
}

TEST_F(MaterialsTest, InternalSizingOfTheTextureTag) {
  const struct {
    bool mirrorX, mirrorY;
    double width, height;
    Vector scale;  // with userScale 2
  } cases[] = {
      {false, false, 2, 3, Vector(1.0 / 4, 1.0 / 4, 1.0 / 6)},
      {true, true, 2, 3, Vector(-1.0 / 4, -1.0 / 4, -1.0 / 6)},
      {true, false, 4, 1, Vector(-1.0 / 8, -1.0 / 8, 1.0 / 2)},  // y follows the width
      {false, false, 0, 3, Vector(1, 1, 1)},                     // a zero size keeps the scale
  };
  // Expected scale: x and y are 1/(width × userScale) with the sign of mirrorX, and z is 1/(height
  // × userScale) with the sign of mirrorY. For a 4 × 1 texture mirrored in x, that gives -1/8,
  // -1/8 and 1/2. A zero width leaves the scale at 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mirrorX << c.mirrorY << " " << c.width << " x " << c.height);
    Scene scene = TexturedScene();
    InternalShader& internal = scene.internalShaders[0];
    internal.mirrorX = c.mirrorX;
    internal.mirrorY = c.mirrorY;
    internal.textureWidth = c.width;
    internal.textureHeight = c.height;
    // The file gives 30 degrees, which must come back as positive 30 degrees in radians on the
    // tag's z rotation.
    internal.textureAngle = 30;
    options.userScale = 2;
    options.textureProjection = 3;
    Prepare(scene);
    BaseObject* op = AddNull(nullptr, "op");
    ASSERT_EQ(materials->AssignMaterial(op, 0), RESULT_OK);
    auto* tag = static_cast<TextureTag*>(op->GetTag(Ttexture));
    const BaseContainer* data = tag->GetDataInstance();
    // The tag lengths are the raw width and height, each negated by its own mirror flag, without
    // userScale.
    EXPECT_DOUBLE_EQ(data->GetFloat(TEXTURETAG_LENGTHX), (c.mirrorX ? -1 : 1) * c.width);
    EXPECT_DOUBLE_EQ(data->GetFloat(TEXTURETAG_LENGTHY), (c.mirrorY ? -1 : 1) * c.height);
    EXPECT_NEAR(tag->GetScale().x, c.scale.x, kEps);
    EXPECT_NEAR(tag->GetScale().y, c.scale.y, kEps);
    EXPECT_NEAR(tag->GetScale().z, c.scale.z, kEps);
    EXPECT_NEAR(tag->GetRot().z, 30 * M_PI / 180, 1e-6) << "the file's angle, sign inverted twice";
    EXPECT_EQ(data->GetInt32(TEXTURETAG_PROJECTION), 3);
  }
  options.userScale = 1;
  options.textureProjection = 6;
}

// ---- C4D engine ---------------------------------------------------------------------------

class MaterialsC4dTest : public BuildUnitsTest {
 protected:
  // "Brick" with all eight counted keys; "Lawn" with six, grass on and a missing image.
  Scene C4dScene() {
    // A kV220 file in material mode 3 with two shaders. Each has a textured internal shader of
    // width 7, so any use of internal sizing would show up as a length of 7.
    Scene scene = NewScene(kV220);
    scene.materialMode = 3;
    for (const char* name : {"Brick", "Lawn"}) {
      Shader shader;
      shader.name = name;
      scene.shaders.push_back(shader);
      InternalShader internal;
      internal.hasTexture = true;  // its sizing must not be used for imported materials
      internal.textureWidth = 7;
      scene.internalShaders.push_back(internal);
    }
    ParamBlock brick;
    brick.entries = {ParamEntry::Real("C4D_VER_MAIN", 22.7),        ParamEntry::Real("C4D_VER_SUB", 1),
                     ParamEntry::Real("C4D_CHSIZE_HORSIZE", 200),   ParamEntry::Real("C4D_CHSIZE_VERSIZE", 100),
                     ParamEntry::Real("C4D_CHSIZE_DEPSIZE", 5),     ParamEntry::Real("C4D_CHSIZE_ANGLE", 90),
                     ParamEntry::Real("C4D_CHSIZE_KEEPPROP", 1),    ParamEntry::Real("C4D_CHSIZE_RANDORIG", 0),
                     ParamEntry::Text("C4D_CHGRA_STATE", "1")};  // grass only as a Real
    ParamBlock lawn;
    lawn.entries = {ParamEntry::Real("C4D_VER_MAIN", 22),         ParamEntry::Real("C4D_CHSIZE_HORSIZE", 300),
                    ParamEntry::Real("C4D_CHSIZE_VERSIZE", 300),  ParamEntry::Real("C4D_CHSIZE_DEPSIZE", 5),
                    ParamEntry::Real("C4D_CHSIZE_ANGLE", 45),     ParamEntry::Real("C4D_CHSIZE_KEEPPROP", 1),
                    ParamEntry::Real("C4D_CHGRA_STATE", 1),       ParamEntry::Text("C4D_SHIMAGE_FILE_1", "grass.png")};
    scene.c4dShaders = {brick, lawn};
    return scene;
  }
};

// Truncation runs toward zero: 22.7 gives 22 and -3.9 gives -3. Values outside Int32 and NaN give
// 0. 2147483647.5 still truncates to the largest Int32.
TEST_F(MaterialsC4dTest, VersionKeysTruncateTowardZeroAndIgnoreValuesNoInt32Holds) {
  const struct {
    double value;
    Int32 version;
  } cases[] = {{22.7, 22}, {-3.9, -3}, {1e300, 0}, {-1e300, 0}, {std::nan(""), 0}, {2147483647.5, 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Scene scene = C4dScene();
    // Entry 0 of Brick's block is C4D_VER_MAIN.
    scene.c4dShaders[0].entries[0] = ParamEntry::Real("C4D_VER_MAIN", c.value);
    Load(scene);
    ASSERT_TRUE(materials->ReadC4dShaderKeys(0));
    EXPECT_EQ(loader->c4dShaders[0].verMain, c.version);
    EXPECT_TRUE(loader->c4dShaders[0].sizeComplete) << "the key is still counted";
  }
}

// A size key that is no finite number, or that the scale carries past the largest Real, counts
// as missing: the keys read as they do without it, and no NaN angle rotates the UVWs nor an
// infinite length sizes a texture tag.
TEST_F(MaterialsC4dTest, SizeKeysThatAreNoFiniteNumbersCountAsMissing) {
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    size_t entry;
    const char* name;
    double value;
  } cases[] = {{5, "C4D_CHSIZE_ANGLE", std::nan("")},
               {2, "C4D_CHSIZE_HORSIZE", kInf},
               {4, "C4D_CHSIZE_DEPSIZE", 1e308},  // times 10
               {6, "C4D_CHSIZE_KEEPPROP", -kInf}};
  options.userScale = 1.0;
  // With a scale of 10, 1e308 overflows to infinity only after scaling, so the depth case
  // exercises the check made after the scale is applied.
  options.effectiveScale = 10.0;
  // Reads shader 0's keys and flattens them into one vector. Comparing the damaged load with a
  // load that lacks the entry shows that a bad value is treated as absent.
  auto keys = [&](const Scene& scene) {
    Load(scene);
    transcript().Clear();
    EXPECT_TRUE(materials->ReadC4dShaderKeys(0));
    const C4dShaderRecord& k = loader->c4dShaders[0];
    return std::vector<double>{double(k.sizeComplete), k.horSize, k.verSize, k.depSize, k.sizeAngle,
                               double(k.keepProportions), double(k.randomOrigin)};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene without = C4dScene();
    // The baseline removes the entry at the same index that the damaged scene overwrites.
    without.c4dShaders[0].entries.erase(without.c4dShaders[0].entries.begin() + static_cast<std::ptrdiff_t>(c.entry));
    const std::vector<double> expected = keys(without);
    Scene damaged = C4dScene();
    damaged.c4dShaders[0].entries[c.entry] = ParamEntry::Real(c.name, c.value);
    EXPECT_EQ(keys(damaged), expected);
    EXPECT_TRUE(HasLine(std::string("Warning: Value is not a finite number: '") + c.name + "'"));
  }
}

TEST_F(MaterialsC4dTest, ImportedMaterialsSizedFromCompleteKeysAndGrassWhenTheHostKnowsTheTag) {
  InstallLibrary();
  // The first pass runs without the grass tag plugin and the second registers it, so the same
  // scene is checked both ways.
  for (bool grassRegistered : {false, true}) {
    SCOPED_TRACE(grassRegistered ? "grass tag known" : "grass tag unknown");
    if (grassRegistered) {
      ASSERT_TRUE(RegisterTagPlugin(ID_TAG_GRASS, String("Grass"), 0, +[]() -> NodeData* { return HostNew<TagData>(); },
                                    String(), nullptr, 0));
    }
    // A scale of 0.01 turns Brick's sizes of 200 and 100 into lengths of 2 and 1.
    options.effectiveScale = 0.01;
    transcript().Clear();
    Prepare(C4dScene());
    ASSERT_EQ(materials->MaterialEngine(), MATERIAL_ENGINE_C4D);
    EXPECT_EQ(materials->GrassTagAvailable(), grassRegistered);

    BaseObject* wall = AddNull(nullptr, "wall");
    BaseObject* lawn = AddNull(nullptr, "lawn", {Tphong});
    ASSERT_EQ(materials->AssignMaterial(wall, 0), RESULT_OK);
    ASSERT_EQ(materials->AssignMaterial(lawn, 1), RESULT_OK);
    // Lawn names an image that cannot be extracted. This only produces a warning, and no fallback
    // to the internal material follows.
    EXPECT_TRUE(HasLine("Warning: Extract texture failed: grass.png"));
    EXPECT_FALSE(HasLine("Warning: Import C4D material failed, use internal material"));

    const C4dShaderRecord& brickKeys = loader->c4dShaders[0];
    EXPECT_TRUE(brickKeys.materialImported);
    EXPECT_TRUE(brickKeys.sizeComplete);
    EXPECT_FALSE(brickKeys.grass) << "a text grass entry is ignored";
    EXPECT_EQ(brickKeys.verMain, 22);
    EXPECT_TRUE(loader->c4dShaders[1].grass);
    // Lawn lacks C4D_VER_SUB and C4D_CHSIZE_RANDORIG, two of the eight counted keys, so its sizing
    // is incomplete.
    EXPECT_FALSE(loader->c4dShaders[1].sizeComplete);

    // Complete keys: lengths from the keys (scaled), rotation from the angle.
    auto* wallTag = static_cast<TextureTag*>(wall->GetTag(Ttexture));
    ASSERT_NE(wallTag->GetMaterial(), nullptr);
    EXPECT_EQ(wallTag->GetMaterial()->GetName().ToUtf8(), "Brick");
    EXPECT_EQ(wallTag->GetMaterial()->GetDocument(), document);
    EXPECT_NEAR(wallTag->GetDataInstance()->GetFloat(TEXTURETAG_LENGTHX), 2.0, kEps);
    EXPECT_NEAR(wallTag->GetDataInstance()->GetFloat(TEXTURETAG_LENGTHY), 1.0, kEps);
    // The 90-degree angle key becomes π/2 on the tag's z rotation.
    EXPECT_NEAR(wallTag->GetRot().z, M_PI / 2, 1e-9);
    EXPECT_EQ(wallTag->GetScale(), Vector(1, 1, 1));

    // Six keys: the host's sizing stays, neither C4D nor internal sizing.
    auto* lawnTag = static_cast<TextureTag*>(lawn->GetTag(Ttexture));
    EXPECT_EQ(lawnTag->GetDataInstance()->GetType(TEXTURETAG_LENGTHX), 0);
    EXPECT_EQ(lawnTag->GetScale(), Vector(1, 1, 1));
    EXPECT_EQ(lawnTag->GetRot(), Vector());

    BaseTag* grassTag = lawn->GetTag(ID_TAG_GRASS);
    EXPECT_EQ(grassTag != nullptr, grassRegistered);
    // Registering the grass tag adds a second 'Lawn' material, the copy linked from the grass tag.
    EXPECT_EQ(CountMaterials(document, "Lawn"), grassRegistered ? 2 : 1);
    if (grassTag) {
      EXPECT_EQ(TagTypes(lawn), (std::vector<Int32>{Tphong, Ttexture, ID_TAG_GRASS}));
      auto* grass = static_cast<BaseMaterial*>(grassTag->GetDataInstance()->GetLink(2000));
      ASSERT_NE(grass, nullptr);
      EXPECT_EQ(grass->GetName().ToUtf8(), "Lawn");
      EXPECT_NE(grass, lawnTag->GetMaterial()) << "a copy of its own";
      EXPECT_EQ(grass->GetDocument(), document);
      EXPECT_EQ(grass->GetUpdateCount(), 1);

      // The grass material now comes first under the shader's name; the next object must
      // still get the shader's own material.
      BaseObject* more = AddNull(nullptr, "more lawn");
      ASSERT_EQ(materials->AssignMaterial(more, 1), RESULT_OK);
      EXPECT_EQ(static_cast<TextureTag*>(more->GetTag(Ttexture))->GetMaterial(), lawnTag->GetMaterial());
    }
  }
  options.effectiveScale = 1;
}

TEST_F(MaterialsC4dTest, AShaderMissingFromTheMaterialFileGetsTheInternalMaterial) {
  // The library writes the file but leaves out shader 1's material.
  InstallLibrary("lost_material");
  Scene scene = C4dScene();
  scene.shaders[1].name = "Lost";
  scene.shaders[1].colour = {0.25, 0.5, 0.75};
  scene.internalShaders[1].textureFile = "lawn.jpg";
  // Embedding 'lawn.jpg' lets the internal fallback find its texture.
  scene.textures.push_back({"lawn", "lawn.jpg", Bytes("JPEGDATA"), std::nullopt});
  Prepare(scene);
  ASSERT_EQ(materials->MaterialEngine(), MATERIAL_ENGINE_C4D);

  BaseObject* wall = AddNull(nullptr, "wall");
  BaseObject* lost = AddNull(nullptr, "lost");
  ASSERT_EQ(materials->AssignMaterial(wall, 0), RESULT_OK);
  ASSERT_EQ(materials->AssignMaterial(lost, 1), RESULT_OK);
  // Only shader 1 falls back, so the warning appears exactly once.
  EXPECT_EQ(CountLines("Warning: Import C4D material failed, use internal material"), 1);
  EXPECT_TRUE(HasLine("Warning: Material Idx 1 not found in melange materials"));
  EXPECT_TRUE(loader->c4dShaders[0].materialImported);
  EXPECT_FALSE(loader->c4dShaders[1].materialImported);

  BaseMaterial* imported = static_cast<TextureTag*>(wall->GetTag(Ttexture))->GetMaterial();
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->GetDataInstance()->GetString(MELANGE_SOURCE_NAME).ToUtf8(), "Brick");

  // The fall-back: the shader's colour and internal texture, sized as the internal engine does.
  auto* tag = static_cast<TextureTag*>(lost->GetTag(Ttexture));
  ASSERT_NE(tag, nullptr);
  BaseMaterial* internal = tag->GetMaterial();
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->GetName().ToUtf8(), "Lost");
  EXPECT_EQ(internal->GetDocument(), document);
  EXPECT_EQ(CountMaterials(document, "Lost"), 1);
  // The imported Brick material carries MELANGE_SOURCE_NAME, while the fallback material does not.
  EXPECT_EQ(internal->GetDataInstance()->GetType(MELANGE_SOURCE_NAME), 0) << "not from the material file";
  const BaseContainer color = internal->GetChannel(CHANNEL_COLOR)->GetData();
  EXPECT_EQ(color.GetVector(BASECHANNEL_COLOR_EX), Vector(0.25, 0.5, 0.75));
  EXPECT_EQ(color.GetString(BASECHANNEL_TEXTURE).ToUtf8(), "lawn.jpg");
  // A length of 7 comes from the internal shader's width and shows that internal sizing was used.
  EXPECT_NEAR(tag->GetDataInstance()->GetFloat(TEXTURETAG_LENGTHX), 7.0, kEps);
}

// ---- The import step ----------------------------------------------------------------------

using MaterialsStepTest = DriverTest;

TEST_F(MaterialsStepTest, ImportSetsUpTheTextureFolderBeforeBuilding) {
  cController controller;
  const std::string path = WriteScene(MakeBoxScene());
  // Runs a full import of a written box scene into the active document. No earlier texture path is
  // found, so the folder becomes 'tex' under the home folder.
  ASSERT_EQ(controller.Import(GetActiveDocument(), true, Filename(path.c_str())), 0);
  const std::string folder = (home() / "tex").string();
  EXPECT_EQ(controller.Options()->textureFolder.ToUtf8(), folder);
  EXPECT_TRUE(HasLine("Not found previous texture path"));
  EXPECT_TRUE(HasLine("Project texture path:" + folder));
  EXPECT_FALSE(controller.Options()->importNormals);
  EXPECT_FALSE(controller.Options()->option12106);
}

}  // namespace
}  // namespace kovex_test
