/*
 * Tests the object tag that records an import's options in the scene: a fresh tag's initial
 * values, round-trips through WriteOptionsToTag and ReadOptionsFromTag, how damaged entries read
 * back, the read-only attribute panel, and the tag's place at module start. Each test attaches a
 * new tag to a null object inserted in the active document. WriteOptionsToTag copies a cParameters
 * record, optional loader texts and an origin vector into the tag's container, and
 * ReadOptionsFromTag fills a record from it. Choices are stored in the tag as numbers other than
 * the record's indices, and reading maps them back. Any missing, mistyped, out-of-range or
 * non-finite value falls back to a default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "host/description.h"
#include "host/scene.h"
#include "host_fixture.h"

namespace {

using kovex_test::HostFixture;

class KovexTagTest : public HostFixture {
 protected:
  // The module is loaded and the tag registered before the root null is inserted, so every test
  // can call MakeTag straight away.
  void SetUp() override {
    ASSERT_TRUE(LoadKovexModule());
    ASSERT_TRUE(RegisterKovexTag());
    root = BaseObject::Alloc(Onull);
    GetActiveDocument()->InsertObject(root, nullptr, nullptr);
  }
  // Each call adds one more tag to the same root, so a loop gets a fresh tag for every case.
  BaseTag* MakeTag() { return root->MakeTag(ID_TAG_KOVEX); }

  BaseObject* root = nullptr;
};

TEST_F(KovexTagTest, NewTagHoldsTheInitValuesAndNoFileTexts) {
  BaseTag* tag = MakeTag();
  ASSERT_NE(tag, nullptr);
  const BaseContainer& bc = *tag->GetDataInstance();
  // These initial values are the tag's stored forms, not record indices; compare the numbers
  // written for indices 9, 1 and 2 in the next test.
  EXPECT_EQ(bc.GetInt32(KTAG_CUSTOM_UNIT), 30582);
  EXPECT_EQ(bc.GetInt32(KTAG_MATERIAL_PLACEMENT), 30290);
  EXPECT_EQ(bc.GetInt32(KTAG_PROJECTION), 30396);
  EXPECT_EQ(bc.GetFilename(KTAG_TEXTURE_FOLDER), Filename("tex"));
  EXPECT_EQ(bc.GetFloat(KTAG_PHONG_ANGLE), 0.5235987755982988);
  EXPECT_EQ(bc.GetFloat(KTAG_UNTRIANGULATE_ANGLE), 0.0017453292519943296);
  EXPECT_TRUE(bc.GetBool(KTAG_GROUP_SHADER));
  EXPECT_FALSE(bc.GetBool(KTAG_GROUP_STORY));
  EXPECT_FALSE(bc.GetBool(KTAG_MOVE_TO_ORIGIN));
  // The origin entries exist as reals from the start, while the file and text entries stay absent
  // until a write.
  for (Int32 id : {KTAG_ORIGIN_X, KTAG_ORIGIN_Y, KTAG_ORIGIN_Z}) EXPECT_EQ(bc.GetType(id), DA_REAL) << id;
  for (Int32 id : {KTAG_VERSION_TEXT, KTAG_FOLDER, KTAG_FILE, KTAG_INFO_TEXT, KTAG_GROUP_ELEMENT_NAME, KTAG_SEPARATOR,
                   KTAG_SEPARATOR_SPACES})
    EXPECT_EQ(bc.GetType(id), DA_NIL) << id;
}

TEST_F(KovexTagTest, OptionsRoundTripThroughTheTag) {
  cParameters o;
  o.fileName = Filename("/scenes/villa/house.kovex");
  o.userScale = 2.0;
  o.useCustomUnit = true;
  o.customUnitValue = 3.0;
  o.customUnit = 9;
  o.groupByStory = true;
  o.groupByShader = false;
  o.groupByElementName = true;
  o.separator = "--";
  o.separatorSpaces = false;
  o.materialPlacement = 1;
  o.textureProjection = 2;
  o.textureFolder = "maps";
  o.phongAngle = 0.7;
  o.optimizeTolerance = 0.5;
  o.untriangulateNgons = true;
  o.sortOnlyNewNulls = false;
  o.moveToOrigin = true;
  o.removeEmptyPolygons = true;
  // Not kept in the tag.
  o.importMaterials = false;
  o.breakPhong = false;
  o.option12106 = true;
  // The loader supplies only the version and info texts here; the other tests pass a null loader,
  // and the write still succeeds.
  cLoader loader(nullptr, &o);
  loader.versionText = "2.50";
  loader.infoText = "Villa";

  BaseTag* tag = MakeTag();
  // The origin (1, 2, 3) goes into the three origin entries, and only Y is checked.
  ASSERT_TRUE(WriteOptionsToTag(tag, &o, &loader, Vector(1, 2, 3)));
  const BaseContainer& bc = *tag->GetDataInstance();
  EXPECT_EQ(bc.GetString(KTAG_VERSION_TEXT), String("2.50"));
  EXPECT_EQ(bc.GetString(KTAG_INFO_TEXT), String("Villa"));
  // The path is split, with only the file's own name going to KTAG_FILE and its directory to
  // KTAG_FOLDER.
  EXPECT_EQ(bc.GetString(KTAG_FILE), String("house.kovex"));
  EXPECT_EQ(bc.GetString(KTAG_FOLDER), Filename("/scenes/villa/house.kovex").GetDirectory().GetString());
  // Stored forms differ from the record: custom unit 9 is written as 30589, placement 1 as 30291
  // and projection 2 as 30392, and reading maps them back.
  EXPECT_EQ(bc.GetInt32(KTAG_CUSTOM_UNIT), 30589);
  EXPECT_EQ(bc.GetInt32(KTAG_MATERIAL_PLACEMENT), 30291);
  EXPECT_EQ(bc.GetInt32(KTAG_PROJECTION), 30392);
  EXPECT_EQ(bc.GetFloat(KTAG_ORIGIN_Y), 2.0);

  cParameters back;
  ASSERT_TRUE(ReadOptionsFromTag(tag, &back));
  EXPECT_EQ(back.userScale, 2.0);
  EXPECT_TRUE(back.useCustomUnit);
  EXPECT_EQ(back.customUnitValue, 3.0);
  EXPECT_EQ(back.customUnit, 9);
  EXPECT_TRUE(back.groupByStory);
  EXPECT_FALSE(back.groupByShader);
  EXPECT_TRUE(back.groupByElementName);
  EXPECT_EQ(back.separator, String("--"));
  EXPECT_FALSE(back.separatorSpaces);
  EXPECT_EQ(back.materialPlacement, 1);
  EXPECT_EQ(back.textureProjection, 2);
  EXPECT_EQ(back.textureFolder, Filename("maps"));
  EXPECT_EQ(back.phongAngle, 0.7);
  EXPECT_EQ(back.optimizeTolerance, 0.5);
  EXPECT_TRUE(back.untriangulateNgons);
  EXPECT_FALSE(back.sortOnlyNewNulls);
  EXPECT_TRUE(back.moveToOrigin);
  EXPECT_TRUE(back.removeEmptyPolygons);
  // A fresh record receives only what the tag holds, so the three options that are not kept show a
  // new record's values: true, true and false.
  EXPECT_TRUE(back.importMaterials);
  EXPECT_TRUE(back.breakPhong);
  EXPECT_FALSE(back.option12106);
}

// What a tag that lacks an id, or holds something unusable there, reads back as.
TEST_F(KovexTagTest, MissingOrBadEntriesReadAsDefaults) {
  struct Case {
    const char* what;
    Int32 id;
    GeData value;  // empty: the id is removed
  };
  // Each case writes a full valid record, then removes or overwrites a single id, so only the
  // field behind that id may change.
  const std::vector<Case> cases = {
      {"no separator", KTAG_SEPARATOR, GeData()},
      {"no custom unit", KTAG_CUSTOM_UNIT, GeData()},
      {"custom unit below its cycle", KTAG_CUSTOM_UNIT, GeData(Int32(5))},
      {"custom unit past its cycle", KTAG_CUSTOM_UNIT, GeData(Int32(30590))},
      {"placement past its cycle", KTAG_MATERIAL_PLACEMENT, GeData(Int32(30292))},
      {"projection at the bottom of Int32", KTAG_PROJECTION, GeData(std::numeric_limits<Int32>::min())},
      {"projection as a text", KTAG_PROJECTION, GeData("UVW")},
      {"scale as a text", KTAG_USER_SCALE, GeData("2")},
      {"no texture folder", KTAG_TEXTURE_FOLDER, GeData()},
  };
  const cParameters d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseTag* tag = MakeTag();
    cParameters written;
    written.separator = "--";
    written.customUnit = 9;
    written.materialPlacement = 1;
    written.textureProjection = 2;
    written.userScale = 4.0;
    written.textureFolder = "maps";
    ASSERT_TRUE(WriteOptionsToTag(tag, &written, nullptr, Vector()));
    // An empty GeData means the id is removed, not that an empty value is stored.
    if (c.value.IsEmpty()) tag->GetDataInstance()->RemoveData(c.id);
    else tag->GetDataInstance()->SetData(c.id, c.value);

    cParameters back;
    ASSERT_TRUE(ReadOptionsFromTag(tag, &back));
    // The flags pick the one field that expects its default: a removed separator gives "::", a bad
    // custom unit 2, a bad projection 6, a bad scale 1.0 and a missing folder "tex"; every other
    // field keeps what was written.
    const bool sep = c.id == KTAG_SEPARATOR, unit = c.id == KTAG_CUSTOM_UNIT, place = c.id == KTAG_MATERIAL_PLACEMENT,
               proj = c.id == KTAG_PROJECTION, scale = c.id == KTAG_USER_SCALE, folder = c.id == KTAG_TEXTURE_FOLDER;
    EXPECT_EQ(back.separator, sep ? String("::") : String("--"));
    // Out-of-cycle values such as 5 and 30590 are not clamped to the nearest valid unit; they read
    // back as the default 2.
    EXPECT_EQ(back.customUnit, unit ? 2 : 9);
    EXPECT_EQ(back.materialPlacement, place ? d.materialPlacement : 1);
    EXPECT_EQ(back.textureProjection, proj ? 6 : 2);
    EXPECT_EQ(back.userScale, scale ? 1.0 : 4.0);
    EXPECT_EQ(back.textureFolder, folder ? Filename("tex") : Filename("maps"));
  }
}

// A number no import writes (a damaged document) reads back as the default. With a custom unit
// the scale is the unit's own, which the dialog's scale limits do not bound.
TEST_F(KovexTagTest, NumbersNoImportWritesReadAsDefaults) {
  constexpr Float inf = std::numeric_limits<Float>::infinity();
  const cParameters d;
  const struct {
    const char* what;
    Int32 id;
    // Pointer to the record field each case checks, so one loop covers every Float option.
    Float cParameters::*field;
    Float stored;
    bool customUnit;
    Float back;
  } cases[] = {
      {"scale at the dialog's top", KTAG_USER_SCALE, &cParameters::userScale, 1000.0, false, 1000.0},
      {"scale above it", KTAG_USER_SCALE, &cParameters::userScale, 5000.0, false, d.userScale},
      {"custom unit scale above it", KTAG_USER_SCALE, &cParameters::userScale, 5000.0, true, 5000.0},
      {"custom unit scale at the import's floor", KTAG_USER_SCALE, &cParameters::userScale, 9.999999974752427e-7,
       true, 9.999999974752427e-7},
      {"custom unit scale below it", KTAG_USER_SCALE, &cParameters::userScale, 5e-7, true, d.userScale},
      {"zero scale", KTAG_USER_SCALE, &cParameters::userScale, 0.0, false, d.userScale},
      {"infinite custom unit scale", KTAG_USER_SCALE, &cParameters::userScale, inf, true, d.userScale},
      {"zero custom unit value", KTAG_CUSTOM_UNIT_VALUE, &cParameters::customUnitValue, 0.0, true, d.customUnitValue},
      {"negative UVW scale", KTAG_UVW_SCALE, &cParameters::uvwScale, -1.0, false, d.uvwScale},
      {"phong angle above 180 degrees", KTAG_PHONG_ANGLE, &cParameters::phongAngle, 4.0, false, d.phongAngle},
      {"negative tolerance", KTAG_OPTIMIZE_TOLERANCE, &cParameters::optimizeTolerance, -0.01, false, d.optimizeTolerance},
      {"huge tolerance", KTAG_OPTIMIZE_TOLERANCE, &cParameters::optimizeTolerance, 1e9, false, d.optimizeTolerance},
      {"tolerance not a number", KTAG_OPTIMIZE_TOLERANCE, &cParameters::optimizeTolerance, std::nan(""), false,
       d.optimizeTolerance},
      {"untriangulate angle above 90 degrees", KTAG_UNTRIANGULATE_ANGLE, &cParameters::untriangulateAngle, 2.0, false,
       d.untriangulateAngle},
  };
  // The scale's range depends on the custom unit. Without one, 1000 is kept and 5000 falls back.
  // With one, 5000 is kept, but values below the floor, zero and infinity are still rejected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cParameters written;
    // The custom unit flag is written first, because whether the stored scale is accepted depends
    // on it.
    written.useCustomUnit = c.customUnit;
    BaseTag* tag = MakeTag();
    ASSERT_TRUE(WriteOptionsToTag(tag, &written, nullptr, Vector()));
    // One Float is overwritten after a valid write, so each case tests that single value.
    tag->GetDataInstance()->SetFloat(c.id, c.stored);
    cParameters back;
    ASSERT_TRUE(ReadOptionsFromTag(tag, &back));
    EXPECT_EQ(back.*c.field, c.back);
  }
}

TEST_F(KovexTagTest, NoTagOrNoRecordWritesNothing) {
  cParameters o;
  // Both directions fail on a null tag, and writing fails on a null record; a null loader alone is
  // accepted, as the earlier tests show.
  EXPECT_FALSE(WriteOptionsToTag(nullptr, &o, nullptr, Vector()));
  EXPECT_FALSE(ReadOptionsFromTag(nullptr, &o));
  EXPECT_FALSE(WriteOptionsToTag(MakeTag(), nullptr, nullptr, Vector()));
}

TEST_F(KovexTagTest, AttributePanelShowsEveryParameterReadOnlyWithTheProductTexts) {
  BaseTag* tag = MakeTag();
  std::vector<headless::PanelParameter> panel;
  ASSERT_TRUE(headless::BuildAttributePanel(tag, &panel));
  int product = 0, rights = 0;
  for (const auto& p : panel) {
    // Every listed parameter must be disabled, whatever its id.
    EXPECT_FALSE(p.enabled) << p.id;
    if (p.id == KTAG_PRODUCT) {
      ++product;
      EXPECT_EQ(p.name, String("Kovex importer for Cinema4D v2.61"));
    }
    if (p.id == KTAG_RIGHTS) {
      ++rights;
      EXPECT_NE(p.name.ToUtf8().find("\u00A9 2024"), std::string::npos);
    }
  }
  // The product and rights texts must each appear exactly once in the full panel.
  EXPECT_EQ(product, 1);
  EXPECT_EQ(rights, 1);
  for (Int32 id : {KTAG_USER_SCALE, KTAG_CUSTOM_UNIT, KTAG_SEPARATOR, KTAG_ORIGIN_Z, KTAG_REMOVE_EMPTY_POLYGONS})
    EXPECT_TRUE(std::any_of(panel.begin(), panel.end(), [&](const auto& p) { return p.id == id; })) << id;

  // Asked for one static text, the host still gets it once.
  const DescID single(DescLevel(KTAG_RIGHTS, DTYPE_STATICTEXT, 0));
  // A request for a single DescID must still yield the rights text exactly once, neither dropped
  // nor added twice.
  ASSERT_TRUE(headless::BuildAttributePanel(tag, &panel, &single));
  EXPECT_EQ(std::count_if(panel.begin(), panel.end(), [](const auto& p) { return p.id == KTAG_RIGHTS; }), 1);
}

// This fixture has no SetUp, because its test starts the module itself instead of loading it and
// registering the tag by hand.
class KovexTagStart : public HostFixture {};

TEST_F(KovexTagStart, PluginStartRegistersTheProductTagFirst) {
  ASSERT_TRUE(StartKovexModule());
  const auto plugins = headless::ListPlugins(host().state());
  ASSERT_FALSE(plugins.empty());
  // The first registered plugin must be this tag, with its id and display name.
  EXPECT_EQ(plugins.front().kind, "tag");
  EXPECT_EQ(plugins.front().id, ID_TAG_KOVEX);
  EXPECT_EQ(plugins.front().name, "Kovex");
}

}  // namespace
