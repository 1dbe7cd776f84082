/*
 * Builds lights from loaded light records with cLight and checks their names, placement, targets,
 * layers and the parameters written to each light. The Lights fixture loads a scene, inserts a
 * root null in the active document and builds the helpers cLight needs; tests may change options
 * or loader records between Prepare and CreateLights or CreateElementLight. Records without a
 * parameter block take their values from the record, gated by version. Records with a block take
 * mapped values and table defaults instead. LampLights runs the whole instance pass to see where
 * lamp lights end up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_MadeElements.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_TextureFolder.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Light.h"
#include "KOVEX_import_c4d_Results.h"
#include "host/gradient.h"
#include "hierarchy_fixture.h"
#include "host/resource.h"
#include "loader_fixture.h"
#include "scene_check.h"

namespace {

using kovex_test::Light;
using kovex_test::ParamEntry;
using kovex_test::Scene;

constexpr double kPi = 3.14159265358979323846;
// Light types as the file writes them. The host type is compared with the loaded record's
// lightType, not with these.
constexpr int32_t kFileParallel = 0;
constexpr int32_t kFileOmni = 1;
constexpr int32_t kFileSpot = 2;

// Each field gets a distinct value, so a test can tell whether a light parameter came from the
// record or from a table. For example, intensity 0.3 and shadow type 2 come from the record. The
// outer angle of 20 is in degrees and appears on the light as 20 * pi / 180. An element of -1
// keeps the light outside any element, so it is named after its own name.
Light MakeLight(const std::string& name, int32_t fileType, int32_t number, int32_t element = -1) {
  Light l;
  l.name = name;
  l.type = fileType;
  l.lightNumber = number;
  l.elementIndex = element;
  l.colour = {0.5, 0.25, 1.0};
  l.position = {1, 2, 3};
  l.target = {4, 5, 6};
  l.brightness = 0.3;
  l.shadowType = 2;
  l.valueA = 7;
  l.innerAngle = 10;
  l.outerAngle = 20;
  l.valueB = 8;
  l.valueC = 9;
  l.valueD = 0.5;
  return l;
}

Scene LightScene(std::vector<Light> lights) {
  // Every light scene uses version kV250, so version-gated values are written unless a test lowers
  // loader->version after Prepare.
  Scene scene = kovex_test::MakeBoxScene(kovex_test::kV250);
  scene.lights = std::move(lights);
  return scene;
}

class Lights : public kovex_test::LoaderTest {
 protected:
  // Loads the scene under a fresh root null of the active document and makes the light
  // builder; `before` may adjust the loaded records.
  void Prepare(const Scene& scene) {
    // Later checks read loader->lights and loader->elements, the records as loaded from this
    // written file.
    ASSERT_EQ(Load(kovex_test::Write(scene)), 0);
    doc = GetActiveDocument();
    root = BaseObject::Alloc(Onull);
    root->SetName(String("root"));
    doc->InsertObject(root, nullptr, nullptr);
    run.targetDocument = doc;
    run.buildRoot = root;
    options.nameSeparator = String("::");
    options.importLights = true;
    // Releasing the old light builder first means it is gone before the helpers it was given are
    // replaced just below.
    lights.reset();
    // cLayers takes made, and cLight takes the loader, object maker, layers and texture folder, so
    // this order is needed. Each is given &options, and tests rely on options set after Prepare
    // taking effect.
    made = std::make_unique<cMadeElements>(&options, &run);
    objects = std::make_unique<cObjectMaker>(loader.get(), &options, &run);
    layers = std::make_unique<cLayers>(&options, &run, made.get());
    textures = std::make_unique<cTextureFolder>(loader.get(), &options, &run);
    lights = std::make_unique<cLight>(loader.get(), objects.get(), layers.get(), textures.get(), &options, &run);
    // Clearing the transcript limits console checks to what this run prints.
    transcript().Clear();
  }

  Int32 Import(const Scene& scene) {
    Prepare(scene);
    return lights->CreateLights();
  }

  static std::vector<std::string> Children(const BaseObject* op) {
    std::vector<std::string> names;
    for (const BaseObject* c = op ? op->GetDown() : nullptr; c; c = c->GetNext()) names.push_back(c->GetName().ToUtf8());
    return names;
  }

  // Reads through the host, so an id missing from the light's container yields the host default;
  // Written tells the two apart.
  static GeData Param(BaseObject* op, Int32 id) {
    GeData value;
    op->GetParameter(DescID(id), value);
    return value;
  }

  // Whether the light's own container holds the id (not the host default).
  static bool Written(BaseObject* op, Int32 id) { return op->GetDataInstance()->GetDataPointer(id) != nullptr; }

  bool HasLine(const std::string& line) {
    const auto lines = ConsoleLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // CreateLights puts its group null as the root's first child; tests that build nothing see
  // nullptr here.
  BaseObject* Group() { return root->GetDown(); }

  // The name suffix expected on a light's target object: the separator followed by a resource
  // string.
  static std::string Target() { return "::" + GeLoadString(13005).ToUtf8(); }

  BaseDocument* doc = nullptr;
  BaseObject* root = nullptr;
  std::unique_ptr<cMadeElements> made;
  std::unique_ptr<cObjectMaker> objects;
  std::unique_ptr<cLayers> layers;
  std::unique_ptr<cTextureFolder> textures;
  std::unique_ptr<cLight> lights;
};

TEST_F(Lights, OffOrNoRecordsMakeNoGroupNull) {
  Prepare(LightScene({MakeLight("A", kFileSpot, 1)}));
  // importLights is read when CreateLights runs. Switched off after Prepare, the call still
  // returns OK and builds nothing.
  options.importLights = false;
  EXPECT_EQ(lights->CreateLights(), RESULT_OK);
  EXPECT_EQ(root->GetDown(), nullptr);

  // With the option on but no records, no group null is made either.
  EXPECT_EQ(Import(LightScene({})), RESULT_OK);
  EXPECT_EQ(root->GetDown(), nullptr);
}

TEST_F(Lights, FileOrderWithTargetsForAllButOmniAndInstanceLightsLeftOut) {
  Prepare(LightScene({MakeLight("A", kFileSpot, 1), MakeLight("B", kFileOmni, 2), MakeLight("I", kFileSpot, 5),
                      MakeLight("C", kFileParallel, 0)}));
  loader->lights[2].instanceGroup = 0;  // belongs to an instance
  // With moveToOrigin, each light and target sits at its file position minus loader->origin, as
  // the loop below checks.
  options.moveToOrigin = true;
  ASSERT_EQ(lights->CreateLights(), RESULT_OK);

  // The line names the light record's index.
  EXPECT_TRUE(HasLine("Create Light: C::0  Isbase: 0  Element index 3"));
  ASSERT_NE(Group(), nullptr);
  EXPECT_EQ(Group()->GetName().ToUtf8(), GeLoadString(13000).ToUtf8());
  EXPECT_NE(Group()->GetTag(ID_TAG_SORT), nullptr);
  // Spot A and parallel C are each followed directly by their target null; omni B has none. The
  // loop relies on this by taking the next sibling as the target.
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"A::1", "A::1" + Target(), "B::2", "C::0", "C::0" + Target()}));

  for (BaseObject* op = Group()->GetDown(); op; op = op->GetNext()) {
    if (op->GetType() != Olight) continue;
    SCOPED_TRACE(op->GetName().ToUtf8());
    BaseTag* tag = op->GetTag(Ttargetexpression);
    if (op->GetName().ToUtf8() == "B::2") {
      EXPECT_EQ(tag, nullptr);
      continue;
    }
    ASSERT_NE(tag, nullptr);
    BaseObject* target = op->GetNext();
    EXPECT_EQ(tag->GetDataInstance()->GetLink(ID_TARGET_TAG_LINK), target);
    // Only A (record 0) and C (record 3) reach this point, since they are the lights with targets.
    const LightRecord& record = loader->lights[op->GetName().ToUtf8() == "A::1" ? 0 : 3];
    EXPECT_EQ(op->GetRelPos(), record.position - loader->origin);
    EXPECT_EQ(target->GetRelPos(), record.target - loader->origin);
  }
  EXPECT_EQ(kovex_test::CheckScene(doc), "");
}

TEST_F(Lights, ACancelAfterALightKeepsWhatWasMade) {
  Prepare(LightScene({MakeLight("A", kFileOmni, 1), MakeLight("B", kFileOmni, 2), MakeLight("C", kFileOmni, 3)}));
  // The scripted Escape and yes answer cancel the run after one light exists. That light, C::3
  // from the last record, stays in the document and the result is RESULT_CANCELED.
  script().keyEvents = {KEY_ESC};
  script().boxAnswers = {GEMB_R_YES};
  EXPECT_EQ(lights->CreateLights(), RESULT_CANCELED);
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"C::3"}));
}

TEST_F(Lights, NamesCarryTheLightNumberOnce) {
  Scene scene = LightScene({MakeLight("Free", kFileOmni, 3), MakeLight("Lamp", kFileOmni, 3, 1),
                            MakeLight("Plain", kFileOmni, 4, 2), MakeLight("Lamp", kFileOmni, 5, 1)});
  kovex_test::AddBox(scene, {2, 0, 0}, {3, 1, 1});
  kovex_test::AddBox(scene, {4, 0, 0}, {5, 1, 1});
  // Element 1 is an instance with base name Chair, so its lights are named Chair plus their
  // number. Element 2 is no instance.
  scene.elements[1].isInstance = true;
  scene.elements[1].baseName = "Chair";
  ASSERT_EQ(Import(scene), RESULT_OK);
  // An element that is no instance has no base name: the separator and the number remain.
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"Free::3", "Chair::3", "::4", "Chair::5"}));

  BaseObject* holder = BaseObject::Alloc(Onull);
  holder->SetName(String("Chair::0"));
  doc->InsertObject(holder, root, nullptr);
  // Only the two lights of element 1 are built under the holder. Each is named from the passed
  // name, a resource string and its light number, and false marks a placed element rather than a
  // base.
  ASSERT_EQ(lights->CreateElementLight(holder, 1, false, String("Chair::0")), RESULT_OK);
  const std::string light = "Chair::0::" + GeLoadString(13008).ToUtf8();
  EXPECT_EQ(Children(holder), (std::vector<std::string>{light + "::3", light + "::5"}));
  // An element without lights, or out of range, gets none.
  EXPECT_EQ(lights->CreateElementLight(holder, 0, false, String("x")), RESULT_OK);
  EXPECT_EQ(lights->CreateElementLight(holder, 99, false, String("x")), RESULT_OK);
  EXPECT_EQ(Children(holder).size(), 2u);
  EXPECT_EQ(kovex_test::CheckScene(doc), "");
}

TEST_F(Lights, PlainLightsTakeTheirRecordAndOldFilesOnlyTheBasics) {
  struct Case {
    const char* what;
    int32_t fileType;
    Int32 version;
    std::vector<Int32> written;
    std::vector<Int32> notWritten;
  };
  // Basics are written for every plain light, cone values for spots only, and distances for spots
  // and omnis, all from version 2.02 on.
  const std::vector<Int32> basics = {ID_LIGHT_TYPE, ID_LIGHT_COLOR, ID_LIGHT_INTENSITY, ID_LIGHT_SHADOWTYPE};
  const std::vector<Int32> cone = {ID_LIGHT_USEINNER, ID_LIGHT_INNERANGLE, ID_LIGHT_VALUE_A, ID_LIGHT_OUTERANGLE,
                                   ID_LIGHT_FALLOFF};
  const std::vector<Int32> distances = {ID_LIGHT_USEFALLOFF, ID_LIGHT_INNERDISTANCE, ID_LIGHT_OUTERDISTANCE};
  auto join = [](std::vector<Int32> a, const std::vector<Int32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  for (const Case& c : {Case{"spot", kFileSpot, kovex_test::kV250, join(join(basics, cone), distances), {}},
                        Case{"omni", kFileOmni, kovex_test::kV250, join(basics, distances), cone},
                        Case{"spot before 2.02", kFileSpot, 20001, basics, join(cone, distances)}}) {
    SCOPED_TRACE(c.what);
    Prepare(LightScene({MakeLight("A", c.fileType, 1)}));
    // The version is lowered on the loaded data after Prepare, so only the builder's gate sees the
    // old number.
    loader->version = c.version;
    ASSERT_EQ(lights->CreateLights(), RESULT_OK);
    BaseObject* light = Group()->GetDown();
    ASSERT_EQ(light->GetType(), Olight);
    for (Int32 id : c.written) EXPECT_TRUE(Written(light, id)) << id;
    for (Int32 id : c.notWritten) EXPECT_FALSE(Written(light, id)) << id;
    const LightRecord& record = loader->lights[0];
    EXPECT_EQ(Param(light, ID_LIGHT_TYPE).GetInt32(), record.lightType);
    EXPECT_EQ(Param(light, ID_LIGHT_COLOR).GetVector(), record.color);
    EXPECT_DOUBLE_EQ(Param(light, ID_LIGHT_INTENSITY).GetFloat(), 0.3);
    EXPECT_EQ(Param(light, ID_LIGHT_SHADOWTYPE).GetInt32(), 2);
    if (c.fileType == kFileSpot && c.version == kovex_test::kV250) {
      EXPECT_NEAR(Param(light, ID_LIGHT_OUTERANGLE).GetFloat(), 20 * kPi / 180, 1e-12);
      // FALLOFF comes from the record's valueD of 0.5, and OUTERDISTANCE comes from its valueC.
      EXPECT_DOUBLE_EQ(Param(light, ID_LIGHT_FALLOFF).GetFloat(), 0.5);
      EXPECT_DOUBLE_EQ(Param(light, ID_LIGHT_OUTERDISTANCE).GetFloat(), record.lightValueC);
    }
    // Freeing root frees the lights under it. The next Prepare inserts a new root, so Group()
    // never sees an earlier case.
    root->Remove();
    BaseObject::Free(root);
  }
}

TEST_F(Lights, ABlockWithoutValidEntriesGivesAPlainLight) {
  Light l = MakeLight("A", kFileSpot, 1);
  // Neither entry is accepted, so the block counts as empty and the record applies: the spot's
  // cone is written and no Process light line is printed.
  l.params.entries = {ParamEntry::Real("NOT A NAME", 1), ParamEntry::Real("X_Y", 2)};
  ASSERT_EQ(Import(LightScene({l})), RESULT_OK);
  BaseObject* light = Group()->GetDown();
  EXPECT_EQ(Param(light, ID_LIGHT_COLOR).GetVector(), loader->lights[0].color);
  EXPECT_TRUE(Written(light, ID_LIGHT_USEINNER));
  for (const std::string& line : ConsoleLines()) EXPECT_NE(line.rfind("Process light", 0), 0u) << line;
}

TEST_F(Lights, ARefusedEntryIsNamedAsTheFileGivesItsName) {
  // Ninety X's make the name longer than one name field while keeping five underscore-separated
  // parts.
  const std::string longName = "C4D_GEN_" + std::string(90, 'X') + "_1_2";  // five parts, past one name field
  const struct {
    ParamEntry entry;
    std::string named;
  } cases[] = {
      {ParamEntry::None("C4D_gen_diffuse"), "C4D_GEN_DIFFUSE"},  // parsed, but without a value
      {ParamEntry::Real("c4d_gen_diffuse", 1), "c4d_gen_diffuse"},  // the prefix is upper case
      {ParamEntry::Real("NOT A NAME", 1), "NOT A NAME"},
      {ParamEntry::Real("c4d_gen", 2), "c4d_gen"},
      {ParamEntry::Real("X4D_GEN_TYPE", 3), "X4D_GEN_TYPE"},
      {ParamEntry::Real(longName, 4), longName},
      {ParamEntry::Real("", 5), ""},
  };
  Light l = MakeLight("A", kFileOmni, 1);
  l.params.entries = {ParamEntry::Real("C4D_VER_MAIN", 25)};
  for (const auto& c : cases) l.params.entries.push_back(c.entry);
  ASSERT_EQ(Import(LightScene({l})), RESULT_OK);
  std::vector<std::string> warnings;
  for (const std::string& line : ConsoleLines())
    if (line.starts_with("Warning: Parameter not valid: ")) warnings.push_back(line);
  // Exactly one warning per case, in block order, and none for the C4D_VER_MAIN entry.
  ASSERT_EQ(warnings.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(warnings[i], "Warning: Parameter not valid: " + cases[i].named);
}

TEST_F(Lights, ABlockLightTakesItsMappedParametersNotItsRecord) {
  Light l = MakeLight("A", kFileOmni, 1);
  l.params.entries = {
      ParamEntry::Real("C4D_VER_MAIN", 25),
      ParamEntry::Text("C4D_GEN_TYPE", "Spot"),
      ParamEntry::Vector("C4D_GEN_COLOR", 0.1, 0.2, 0.3),
      ParamEntry::Text("C4D_GEN_SHADOWTYPE", "Fuzzy"),
      ParamEntry::None("C4D_GEN_DIFFUSE"),
      ParamEntry::Real("C4D_DET_OUTERANGLE", 90),
  };
  ASSERT_EQ(Import(LightScene({l})), RESULT_OK);
  // The block decides the type, so this omni record becomes a spot and gets a target.
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"A::1", "A::1" + Target()}));
  BaseObject* light = Group()->GetDown();

  EXPECT_TRUE(HasLine("Process light: 0"));
  EXPECT_TRUE(HasLine("Warning: Parameter not valid: C4D_GEN_DIFFUSE"));
  // The text Fuzzy matches no enum value of the table, so an error is logged and the shadow type
  // is left out.
  EXPECT_TRUE(HasLine("Error: Not found enum value: GEN_SHADOWTYPE"));
  EXPECT_EQ(Param(light, ID_LIGHT_TYPE).GetInt32(), 1);  // Spot, although the record says omni
  EXPECT_EQ(Param(light, ID_LIGHT_COLOR).GetVector(), Vector(0.1, 0.2, 0.3));
  EXPECT_DOUBLE_EQ(Param(light, ID_LIGHT_INTENSITY).GetFloat(), 1.0);  // the table's, not the record's 0.3
  EXPECT_FALSE(Written(light, ID_LIGHT_SHADOWTYPE));  // the unknown name leaves the host default
  EXPECT_NEAR(Param(light, ID_LIGHT_OUTERANGLE).GetFloat(), kPi / 2, 1e-12);
  EXPECT_EQ(Param(light, 100018).GetInt32(), 1);  // GEN Diffuse keeps its table default

  // The detail channel's colour is the tables' default gradient.
  const GeData* gradientData = light->GetDataInstance()->GetDataPointer(100025);
  ASSERT_NE(gradientData, nullptr);
  const auto* gradient = static_cast<const Gradient*>(gradientData->GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->GetKnotCount(), 2);
  // Channels the block does not name stay out: nothing of the visibility channel is written.
  EXPECT_FALSE(Written(light, 100026));
  EXPECT_FALSE(Written(light, ID_LIGHT_USEFALLOFF));
  EXPECT_EQ(kovex_test::CheckScene(doc), "");
}

// A value that is not a finite number counts as missing: the light gets what a block without
// the entry gives it, the table's default.
TEST_F(Lights, BlockValuesThatAreNoFiniteNumbersTakeTheTableDefaults) {
  Light damaged = MakeLight("A", kFileOmni, 1);
  damaged.params.entries = {
      ParamEntry::Text("C4D_GEN_TYPE", "Spot"),
      ParamEntry::Vector("C4D_GEN_COLOR", 0.1, std::numeric_limits<double>::infinity(), 0.3),
      ParamEntry::Real("C4D_DET_INNERANGLE", 10),
      ParamEntry::Real("C4D_DET_OUTERANGLE", std::nan("")),
  };
  // The same channels, without the two entries.
  Light without = MakeLight("B", kFileOmni, 2);
  without.params.entries = {ParamEntry::Text("C4D_GEN_TYPE", "Spot"), ParamEntry::Real("C4D_DET_INNERANGLE", 10)};
  ASSERT_EQ(Import(LightScene({damaged, without})), RESULT_OK);
  // A non-finite value in any colour component drops the whole colour entry, as NaN drops the
  // angle.
  EXPECT_TRUE(HasLine("Warning: Value is not a finite number: 'C4D_GEN_COLOR'"));
  EXPECT_TRUE(HasLine("Warning: Value is not a finite number: 'C4D_DET_OUTERANGLE'"));
  auto child = [&](const char* name) {
    BaseObject* op = Group()->GetDown();
    while (op && op->GetName().ToUtf8() != name) op = op->GetNext();
    return op;
  };
  BaseObject* a = child("A::1");
  BaseObject* b = child("B::2");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (const Int32 id : {ID_LIGHT_COLOR, ID_LIGHT_OUTERANGLE}) {
    SCOPED_TRACE(id);
    // Each damaged entry must leave the same value as the light whose block lacks it, which is the
    // table default.
    EXPECT_TRUE(Param(a, id) == Param(b, id));
  }
  EXPECT_EQ(kovex_test::CheckScene(doc), "");
}

TEST_F(Lights, VersionEntriesAreKeptTruncatedAndNotFiled) {
  struct Case {
    double main, sub;
    Int32 keptMain, keptSub;
  };
  // 25.9 and -3.7 truncate toward zero to 25 and -3. 1e12, beyond the Int32 range, and NaN both
  // become 0.
  const std::vector<Case> cases = {{25.9, -3.7, 25, -3}, {1e12, std::nan(""), 0, 0}};
  std::vector<Light> records;
  for (const Case& c : cases) {
    Light l = MakeLight("A", kFileSpot, 1);
    l.params.entries = {ParamEntry::Real("C4D_VER_MAIN", c.main), ParamEntry::Real("C4D_VER_SUB", c.sub),
                        ParamEntry::Real("C4D_GEN_INTENSITY", 2)};
    records.push_back(l);
  }
  Prepare(LightScene(records));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The data is built directly from record i's loaded block, without making a light.
    cLightData data(lights->XmlHelper(), textures.get(), loader->lights[i].params, static_cast<Int32>(i));
    EXPECT_EQ(data.versionMain, cases[i].keptMain);
    EXPECT_EQ(data.versionSub, cases[i].keptSub);
    // Only C4D_GEN_INTENSITY files a group. The VER entries fill the version fields but file no
    // group.
    EXPECT_EQ(data.groupMaps.groups.count, 1u);  // "GEN" only
    EXPECT_EQ(data.groupMaps.groups.Find(String("VER")), nullptr);
  }
}

TEST_F(Lights, ABlockLightWithIesDataBecomesTypeNineWithATarget) {
  Light l = MakeLight("A", kFileOmni, 1);
  // A block whose only entry switches IES on gives an IES light with a target, although the record
  // is an omni.
  l.params.entries = {ParamEntry::Real("C4D_PHO_USEIES", 1)};
  ASSERT_EQ(Import(LightScene({l})), RESULT_OK);
  EXPECT_EQ(Children(Group()), (std::vector<std::string>{"A::1", "A::1" + Target()}));
  BaseObject* light = Group()->GetDown();
  EXPECT_EQ(Param(light, ID_LIGHT_TYPE).GetInt32(), LIGHT_TYPE_IES);
  EXPECT_NE(light->GetTag(Ttargetexpression), nullptr);
}

TEST_F(Lights, APhotometricFileIsExtractedAndNamedInTheTextureFolder) {
  const std::filesystem::path folder = home() / "tex";
  std::filesystem::create_directories(folder);
  options.textureFolder = Filename(folder.string().c_str());
  Light l = MakeLight("A", kFileSpot, 1);
  l.params.entries = {ParamEntry::Text("C4D_PHO_FILE", "lamps/spot.ies"), ParamEntry::Real("C4D_PHO_USEIES", 1)};
  Scene scene = LightScene({l});
  // The texture record holds the file's bytes under the path the block names. They are written to
  // folder/spot.ies, without the lamps subfolder, and parameter 90036 gets that path.
  scene.textures.push_back({"spot", "lamps/spot.ies", {'I', 'E', 'S'}, std::nullopt});
  ASSERT_EQ(Import(scene), RESULT_OK);
  EXPECT_TRUE(std::filesystem::exists(folder / "spot.ies"));
  const GeData file = Param(Group()->GetDown(), 90036);
  ASSERT_EQ(file.GetType(), DA_FILENAME);
  EXPECT_EQ(std::filesystem::path(file.GetFilename().ToUtf8()), folder / "spot.ies");
}

TEST_F(Lights, ABlockLightWithoutAnIntegerTypeFailsAndIsNotInserted) {
  Prepare(LightScene({MakeLight("A", kFileSpot, 1)}));
  BaseObject* light = BaseObject::Alloc(Olight);
  // A float cannot serve as the integer type, so FinishLight returns RESULT_ERR_LIGHT_TYPE and
  // inserts nothing under root.
  light->SetParameter(DescID(ID_LIGHT_TYPE), GeData(1.5));
  EXPECT_EQ(lights->FinishLight(light, 0, false, root, -1, String("A"), false), RESULT_ERR_LIGHT_TYPE);
  EXPECT_EQ(root->GetDown(), nullptr);
}

TEST_F(Lights, ElementLightsSitInTheElementSpaceMirroredOnlyForABase) {
  Scene scene = LightScene({MakeLight("L", kFileSpot, 1, 1)});
  kovex_test::AddBox(scene, {2, 0, 0}, {3, 1, 1});
  kovex_test::Element& e = scene.elements[1];
  e.isInstance = true;  // only instances carry their sizes
  e.baseName = "Lamp";
  e.position = {10, 0, 0};
  e.angle = 90;
  e.sizeA = 2;
  e.baseSizeA = 1;
  e.sizeB = e.baseSizeB = 1;
  e.height = 0;  // a zero size keeps that axis unscaled
  e.baseHeight = 3;
  e.mirrored = true;
  Prepare(scene);
  const ElementRecord& element = loader->elements[1];
  const LightRecord& record = loader->lights[0];

  struct Case {
    bool isBase;
    double xSign;
  };
  for (const Case& c : {Case{false, 1.0}, Case{true, -1.0}}) {
    SCOPED_TRACE(c.isBase);
    BaseObject* holder = BaseObject::Alloc(Onull);
    holder->SetName(String("Lamp"));
    doc->InsertObject(holder, root, nullptr);
    ASSERT_EQ(lights->CreateElementLight(holder, 1, c.isBase, String("Lamp")), RESULT_OK);
    BaseObject* light = holder->GetDown();
    ASSERT_NE(light, nullptr);
    BaseObject* target = light->GetNext();
    ASSERT_NE(target, nullptr);
    for (auto [op, world] : {std::pair{light, record.position}, std::pair{target, record.target}}) {
      // The expected local position is the offset from the element, turned back by its angle, with
      // x times baseSizeA / sizeA = 1 / 2 and negated only for a base. For example, a local x of 4
      // becomes 2 for a placed element and -2 for a base. y stays unchanged because height is 0,
      // and z because sizeB equals baseSizeB.
      const Vector local = MatrixRotY(-element.angle) * (world - element.position);
      const Vector expected(c.xSign * 0.5 * local.x, local.y, local.z);
      EXPECT_NEAR(op->GetRelPos().x, expected.x, 1e-9);
      EXPECT_NEAR(op->GetRelPos().y, expected.y, 1e-9);
      EXPECT_NEAR(op->GetRelPos().z, expected.z, 1e-9);
    }
  }
  EXPECT_EQ(kovex_test::CheckScene(doc), "");
}

TEST_F(Lights, LightsAndTargetsOfAnElementJoinItsLayer) {
  Scene scene = LightScene({MakeLight("L", kFileSpot, 1, 1), MakeLight("F", kFileSpot, 2)});
  scene.layers.push_back({"Lighting"});
  // Light L sits on this box, element 1. With groupByLayer, L and its target take the element's
  // Lighting layer, while F, tied to no element, gets none. L is named ::1 because its element is
  // no instance.
  kovex_test::AddBox(scene, {2, 0, 0}, {3, 1, 1}, 0, 1);
  Prepare(scene);
  options.groupByLayer = true;
  ASSERT_EQ(lights->CreateLights(), RESULT_OK);
  EXPECT_EQ(kovex_test::CheckObjects(root, {{.name = GeLoadString(13000).ToUtf8(), .parent = "root"},
                                            {.name = "::1", .type = Olight, .parent = "Lights", .layer = "Lighting"},
                                            {.name = "::1" + Target(), .parent = "Lights", .layer = "Lighting"},
                                            {.name = "F::2", .type = Olight, .parent = "Lights", .layer = ""},
                                            {.name = "F::2" + Target(), .parent = "Lights", .layer = ""}}),
            "");
}

// The light builder is made with the controller, before the options dialog sets the scale and
// the texture folder; lights built from their blocks must still use the final ones.
TEST_F(Lights, ABlockLightFollowsTheScaleAndTextureFolderChosenAfterConstruction) {
  Light l = MakeLight("A", kFileSpot, 1);
  l.params.entries = {ParamEntry::Real("C4D_DET_AREAX", 3), ParamEntry::Text("C4D_PHO_FILE", "spot.ies")};
  Scene scene = LightScene({l});
  scene.textures.push_back({"spot", "spot.ies", {'I', 'E', 'S'}, std::nullopt});
  Prepare(scene);
  const std::filesystem::path folder = home() / "maps";
  std::filesystem::create_directories(folder);
  // Both are set after cLight exists, yet the block light must use scale 100 and this folder.
  options.effectiveScale = 100.0;
  options.textureFolder = Filename(folder.string().c_str());
  ASSERT_EQ(lights->CreateLights(), RESULT_OK);

  BaseObject* light = Group()->GetDown();
  EXPECT_DOUBLE_EQ(Param(light, 100010).GetFloat(), 300.0);  // DET AreaX from the file
  EXPECT_DOUBLE_EQ(Param(light, 100011).GetFloat(), 200.0);  // DET AreaY, the table's 2.0 scaled
  const GeData file = Param(light, 90036);
  ASSERT_EQ(file.GetType(), DA_FILENAME);
  EXPECT_EQ(std::filesystem::path(file.GetFilename().ToUtf8()), folder / "spot.ies");
  EXPECT_TRUE(std::filesystem::exists(folder / "spot.ies"));
  // The rebuild for the new scale does not announce the tables a second time.
  EXPECT_FALSE(HasLine("       Xml Mapper"));
}

// Lamps of the instance pass: their lights hang under the object that stands for the element;
// a base of one object per shader holds them under its base null, so no lamp loses its light.
class LampLights : public kovex_test::HierarchyImportTest {};

TEST_F(LampLights, EachWayOfBuildingALampPutsItsLightWhereTheLampIs) {
  Scene scene = kovex_test::NewScene();
  scene.shaders.push_back({"Brass", 0, 0, {0.8, 0.6, 0.2}});
  scene.classes.push_back({0, "Lamp"});
  scene.stories.push_back({0, "Ground floor", 0, 3});
  scene.layers.push_back({"Lighting"});
  // Two lamp elements three units apart, each an instance of Lamp whose sizes equal its base
  // sizes. They carry spot lights numbered 7 and 8.
  for (int k = 0; k < 2; ++k) {
    const int32_t e = kovex_test::AddBox(scene, {3.0 * k, 0, 0}, {3.0 * k + 1, 1, 1});
    kovex_test::Element& lamp = scene.elements[e];
    lamp.isInstance = true;
    lamp.baseName = "Lamp";
    lamp.position = {3.0 * k, 0, 0};
    lamp.sizeA = lamp.baseSizeA = lamp.sizeB = lamp.baseSizeB = lamp.height = lamp.baseHeight = 1;
    scene.lights.push_back(MakeLight("Bulb", kFileSpot, 7 + k, e));
  }
  kovex_test::ComputeBounds(scene);

  struct Case {
    const char* what;
    Int32 popup;  // 20003 object records, 20004 instance records
    bool merge;   // no materials: one object per element
    std::vector<std::string> lights;  // "light < parent", in document order
  };
  const std::string light = " :: " + GeLoadString(13008).ToUtf8() + " :: ";
  const std::vector<std::string> perElement = {"Lamp :: 0" + light + "7 < Lamp :: 0",
                                               "Lamp :: 1" + light + "8 < Lamp :: 1"};
  // Object records put each light under its element's null in both layouts. Instance records keep
  // only the first lamp's light, under the base, and the instances show it.
  for (const Case& c : {Case{"objects", 20003, false, perElement}, Case{"merged objects", 20003, true, perElement},
                        // The base is built from the first lamp; the instances show it.
                        Case{"merged instances", 20004, true, {"Lamp" + light + "7 < Lamp"}},
                        // The hidden base holds the light under its null; the instances show it.
                        Case{"instances", 20004, false, {"Lamp" + light + "7 < Lamp"}}}) {
    SCOPED_TRACE(c.what);
    // Frees every top-level object so that each case imports into an empty document.
    for (BaseObject* op = GetActiveDocument()->GetFirstObject(); op; op = GetActiveDocument()->GetFirstObject()) {
      op->Remove();
      BaseObject::Free(op);
    }
    ASSERT_EQ(Import(scene, {.materials = !c.merge}, {ChooseAll(c.popup)}), RESULT_OK);
    std::vector<std::string> found;
    // Depth-first walk: the sibling is pushed before the child, so children are visited first and
    // lights are collected in document order. Null links are pushed and then skipped.
    std::vector<BaseObject*> stack = {Root()};
    while (!stack.empty()) {
      BaseObject* op = stack.back();
      stack.pop_back();
      if (!op) continue;
      stack.push_back(op->GetNext());
      stack.push_back(op->GetDown());
      if (op->GetType() == Olight) found.push_back(op->GetName().ToUtf8() + " < " + op->GetUp()->GetName().ToUtf8());
    }
    EXPECT_EQ(found, c.lights);
    EXPECT_EQ(kovex_test::CheckScene(GetActiveDocument()), "");
  }
}

}  // namespace
