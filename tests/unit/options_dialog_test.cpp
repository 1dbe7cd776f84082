/*
 * Tests the import options dialog on a scripted headless host. Each test queues a list of
 * DialogActions, opens cDialog, checks the gadget layout in Inspect steps, and afterwards checks
 * the options, the run's update target and the presets. All presets live in one world plugin
 * container with one slot each: fixed slots for the defaults, the last import and the from-tag
 * preset, and user slots above those. OK writes the last-import slot, and the next dialog shows
 * it. Update targets are nulls carrying the product tag, and choosing one loads the options stored
 * in its tag. The host writes a Note for every scripted action it refuses, so most tests expect no
 * Notes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Dialog.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Options.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Presets.h"
#include "host/dialog.h"
#include "host/headless.h"
#include "host/prefs.h"
#include "host/scene.h"
#include "host_fixture.h"

namespace {

using headless::DialogAction;
using kovex_test::HostFixture;
using Kind = headless::TranscriptEntry::Kind;
using Check = std::function<void(const headless::DialogLayout&)>;

// Builds one scripted step. Set and Choose put the value into the action's value, and Rows gives
// the row indices to select.
DialogAction Click(Int32 id) { return {DialogAction::Click, id}; }
DialogAction Set(Int32 id, const GeData& v) { return {DialogAction::Set, id, {}, v}; }
DialogAction Choose(Int32 id, Int32 child) { return {DialogAction::Choose, id, {}, GeData(child)}; }
DialogAction Rows(Int32 id, std::vector<Int32> rows) { return {DialogAction::SelectRows, id, {}, {}, std::move(rows)}; }
DialogAction Ok() { return {DialogAction::Ok}; }
DialogAction Cancel() { return {DialogAction::Cancel}; }
// The check is copied into the step, so it still exists when the host plays the step inside Open,
// after the caller's locals are gone.
DialogAction Inspect(Check check) {
  DialogAction a{DialogAction::Inspect};
  a.inspect = [check](const GeDialog& d) { check(headless::LayoutOf(d)); };
  return a;
}

// A missing id fails the test but returns an empty static gadget. The calling check then keeps
// running instead of dereferencing null.
const headless::Gadget& G(const headless::DialogLayout& l, Int32 id) {
  static const headless::Gadget none;
  const headless::Gadget* g = l.Find(id);
  EXPECT_NE(g, nullptr) << "gadget " << id;
  return g ? *g : none;
}
// True when the gadget's value, read as an Int32, is nonzero; used for both check boxes and radio
// choices.
bool On(const headless::DialogLayout& l, Int32 id) { return G(l, id).value.GetInt32() != 0; }
bool Enabled(const headless::DialogLayout& l, Int32 id) { return G(l, id).enabled; }
// The text of the chosen entry of a drop-down.
std::string Chosen(const headless::DialogLayout& l, Int32 id) {
  const headless::Gadget& g = G(l, id);
  for (const auto& child : g.children)
    if (child.id == g.value.GetInt32()) return child.text.ToUtf8();
  return "<none>";
}

class OptionsDialogTest : public HostFixture {
 protected:
  // The loader is not read from a file. Its fields are set here to describe a version 2.50 file
  // named house.kovex with unit code 1 and factor 1. The first test shows that unit as "Meter".
  void SetUp() override {
    ASSERT_TRUE(LoadKovexModule());
    ASSERT_TRUE(RegisterKovexTag());
    options.fileName = Filename((home() / "house.kovex").string().c_str());
    loader.version = FILE_VERSION_250;
    loader.versionText = "2.50";
    loader.infoText = "Villa";
    loader.unitCode = 1;
    loader.unitFactor = 1.0;
  }

  // Opens the options dialog and lets a person do `actions`; the dialog's result.
  bool Run(std::vector<DialogAction> actions) {
    script().dialogs.push_back(std::move(actions));
    cDialog dialog(&options, &run, &loader, false);
    return dialog.Open();
  }

  // This is null until something has stored the preset container.
  BaseContainer* World() { return GetWorldPluginData(ID_WORLD_PRESETS); }
  // Null when there is no world container or when that slot is empty.
  const BaseContainer* Slot(Int32 slot) { return World() ? World()->GetContainerInstance(slot) : nullptr; }

  // Refused actions mean the test did not do what it says.
  std::vector<std::string> Notes() {
    std::vector<std::string> notes;
    for (const auto* e : transcript().OfKind(Kind::Note)) notes.push_back(e->text);
    return notes;
  }

  // A null with the product tag (holding `o` when given) at the top of the active document.
  BaseObject* AddRoot(const char* name, const cParameters* o = nullptr, BaseObject* parent = nullptr) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(name);
    GetActiveDocument()->InsertObject(op, parent, nullptr);
    BaseTag* tag = op->MakeTag(ID_TAG_KOVEX);
    if (o) WriteOptionsToTag(tag, o, nullptr, Vector());
    return op;
  }

  cParameters options;

  cImportRun run;
  cLoader loader{nullptr, &options};
};

// Cancel makes the first dialog return false, but the world container with the single "Default"
// preset already exists, and no last-import or from-tag slot is created. With no tagged roots,
// update mode and the target list are disabled, and the preset buttons are locked while Default is
// selected.
TEST_F(OptionsDialogTest, FirstRunStoresTheDefaultsAndShowsThem) {
  EXPECT_FALSE(Run({Inspect([](const headless::DialogLayout& l) {
                      EXPECT_EQ(G(l, OPT_SEPARATOR).value.GetString(), String("::"));
                      EXPECT_EQ(G(l, OPT_USER_SCALE).value.GetFloat(), 1.0);
                      EXPECT_TRUE(On(l, IDC_MODE_CURRENT));
                      EXPECT_FALSE(Enabled(l, IDC_MODE_UPDATE));
                      EXPECT_FALSE(Enabled(l, IDC_TARGETS));
                      for (Int32 id : {IDC_PRESET_OVERWRITE, IDC_PRESET_RENAME, IDC_PRESET_DELETE})
                        EXPECT_FALSE(Enabled(l, id)) << id;
                      // One preset, then the separator entry.
                      ASSERT_EQ(G(l, IDC_PRESETS).children.size(), 2u);
                      EXPECT_EQ(G(l, IDC_PRESETS).children[0].text, String("Default"));
                      // The separator entry is marked by id -1 and follows the presets.
                      EXPECT_EQ(G(l, IDC_PRESETS).children[1].id, -1);
                      EXPECT_EQ(G(l, IDC_FILE_NAME).value.GetString(), String("house.kovex"));
                      EXPECT_EQ(G(l, IDC_FILE_UNIT).value.GetString(), String("Meter"));
                      EXPECT_EQ(G(l, IDC_DOC_UNIT).value.GetString(), String("Centimeter"));
                      EXPECT_EQ(G(l, IDC_DOC_SCALE).value.GetString(), String("1"));
                    }),
                    Cancel()}));
  ASSERT_NE(World(), nullptr);
  EXPECT_EQ(World()->GetInt32(PRESETS_LISTED_COUNT), 1);
  EXPECT_EQ(World()->GetInt32(PRESETS_FIRST_SLOT), PRESET_SLOT_DEFAULTS);
  EXPECT_EQ(World()->GetInt32(PRESETS_HIGHEST_SLOT), PRESET_SLOT_DEFAULTS);
  ASSERT_NE(Slot(PRESET_SLOT_DEFAULTS), nullptr);
  EXPECT_EQ(Slot(PRESET_SLOT_DEFAULTS)->GetString(PRESET_NAME), String("Default"));
  EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT), nullptr);
  EXPECT_EQ(Slot(PRESET_SLOT_FROM_TAG), nullptr);
  EXPECT_TRUE(Notes().empty());
}

// For a 2.50 file there are 11 lines: file, scene info, version and info number, then a separator
// (id -1), then the count lines. Each count line's id is one less than its index, so index 6 has
// id 5 and index 10 has id 9.
TEST_F(OptionsDialogTest, FileInformationLines) {
  loader.infoNumber = 77;
  loader.fileCounts[COUNT_POINTS] = 1200;
  loader.fileCounts[COUNT_LIGHTS] = 3;
  Run({Inspect([](const headless::DialogLayout& l) {
    const auto& lines = G(l, IDC_FILE_INFO).children;
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1].text, String("File:                house.kovex"));
    EXPECT_EQ(lines[2].text, String("Scene info:          Villa"));
    EXPECT_EQ(lines[3].text, String("Bin version:         2.50"));
    EXPECT_EQ(lines[4].text, String("Scene info number:   77"));
    EXPECT_EQ(lines[5].id, -1);
    EXPECT_EQ(lines[6].id, 5);
    EXPECT_EQ(lines[6].text, String("Point cnt.:          1200"));
    EXPECT_EQ(lines[10].id, 9);
    EXPECT_EQ(lines[10].text, String("Light cnt:           3"));
  })});
  // A 2.10 file has no info-number line, so everything after it moves up one: the separator is at
  // index 4 and the last line at index 9 has id 8.
  loader.version = FILE_VERSION_210;
  Run({Inspect([](const headless::DialogLayout& l) {
    const auto& lines = G(l, IDC_FILE_INFO).children;
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4].id, -1);
    EXPECT_EQ(lines[9].id, 8);
  })});
}

// OK on the current-document mode gives importMode 1. The 45 degrees typed into the phong field
// are stored in radians, 45 * pi / 180 = 0.785398. The last-import slot holds what was typed.
TEST_F(OptionsDialogTest, OkStoresTheLastImportAndTheNextDialogShowsIt) {
  EXPECT_TRUE(Run({Click(OPT_GROUP_STORY), Set(OPT_SEPARATOR, "--"), Set(OPT_PHONG_ANGLE, 45.0), Ok()}));
  EXPECT_EQ(options.importMode, 1);
  ASSERT_NE(Slot(PRESET_SLOT_LAST_IMPORT), nullptr);
  EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT)->GetString(PRESET_NAME), String("Last import"));
  EXPECT_TRUE(Slot(PRESET_SLOT_LAST_IMPORT)->GetBool(OPT_GROUP_STORY));
  EXPECT_TRUE(options.groupByStory);
  EXPECT_NEAR(options.phongAngle, 0.7853981633974483, 1e-12);

  // Fresh options and a fresh run, so whatever the next dialog shows can only come from the stored
  // last-import preset.
  cParameters next;
  next.fileName = options.fileName;
  script().dialogs.push_back({Inspect([](const headless::DialogLayout& l) {
    EXPECT_TRUE(On(l, OPT_GROUP_STORY));
    EXPECT_EQ(G(l, OPT_SEPARATOR).value.GetString(), String("--"));
    // The entry of the last import is selected.
    EXPECT_EQ(Chosen(l, IDC_PRESETS), "Last import");
  })});
  cImportRun nextRun;
  cDialog dialog(&next, &nextRun, &loader, false);
  EXPECT_TRUE(dialog.Open());
  EXPECT_TRUE(Notes().empty());
}

// The stored preset has only a name, a listed flag, one group flag and OPT_USE_CUSTOM_UNIT saved
// as a string. The fields it lacks show their defaults (2, 6 and "tex"), and the wrongly typed
// switch shows as off.
TEST_F(OptionsDialogTest, OlderPresetShowsDefaultsForWhatItLacks) {
  BaseContainer old;
  old.SetString(PRESET_NAME, "Last import");
  old.SetBool(PRESET_LISTED, true);
  old.SetBool(OPT_GROUP_CLASS, true);
  old.SetString(OPT_USE_CUSTOM_UNIT, "on");  // another type
  BaseContainer world;
  world.SetContainer(PRESET_SLOT_LAST_IMPORT, old);
  ASSERT_TRUE(SetWorldPluginData(ID_WORLD_PRESETS, world));
  Run({Inspect([](const headless::DialogLayout& l) {
    EXPECT_TRUE(On(l, OPT_GROUP_CLASS));
    EXPECT_FALSE(On(l, OPT_USE_CUSTOM_UNIT));
    EXPECT_EQ(G(l, OPT_CUSTOM_UNIT).value.GetInt32(), 2);
    EXPECT_EQ(G(l, OPT_PROJECTION).value.GetInt32(), 6);
    EXPECT_EQ(G(l, OPT_TEXTURE_FOLDER).value.GetFilename(), Filename("tex"));
  })});
}

// The enabling rules, as a person sees them after doing something.
TEST_F(OptionsDialogTest, EnablingRules) {
  // A case is what was done, the steps that do it and the check on the layout that follows.
  struct Case {
    const char* what;
    std::vector<DialogAction> actions;
    Check check;
  };
  const std::vector<Case> cases = {
      {"n-gons force the angle limit on and lock it",
       {Click(OPT_UNTRIANGULATE_USE_ANGLE), Click(OPT_UNTRIANGULATE_NGONS)},
       [](const headless::DialogLayout& l) {
         EXPECT_TRUE(On(l, OPT_UNTRIANGULATE_USE_ANGLE));
         EXPECT_FALSE(Enabled(l, OPT_UNTRIANGULATE_USE_ANGLE));
       }},
      {"n-gons off frees the angle limit again",
       {Click(OPT_UNTRIANGULATE_NGONS), Click(OPT_UNTRIANGULATE_NGONS)},
       [](const headless::DialogLayout& l) { EXPECT_TRUE(Enabled(l, OPT_UNTRIANGULATE_USE_ANGLE)); }},
      {"untriangulate off disables its settings",
       {Click(OPT_UNTRIANGULATE)},
       [](const headless::DialogLayout& l) {
         for (Int32 id : {IDC_GRP_UNTRIANGULATE_ANGLE, IDC_LBL_UNTRIANGULATE_ANGLE, OPT_UNTRIANGULATE_USE_ANGLE,
                          OPT_UNTRIANGULATE_NGONS})
           EXPECT_FALSE(Enabled(l, id)) << id;
       }},
      {"shader grouping off disables the placement",
       {Click(OPT_GROUP_SHADER)},
       [](const headless::DialogLayout& l) {
         EXPECT_FALSE(Enabled(l, OPT_MATERIAL_PLACEMENT));
         EXPECT_TRUE(Enabled(l, OPT_REMOVE_EMPTY_POLYGONS));
       }},
      {"placement on polygon objects frees the clean-up switch",
       {Choose(OPT_MATERIAL_PLACEMENT, 1)},
       [](const headless::DialogLayout& l) { EXPECT_TRUE(Enabled(l, OPT_REMOVE_EMPTY_POLYGONS)); }},
      {"materials off disables everything below them",
       {Click(OPT_IMPORT_MATERIALS)},
       [](const headless::DialogLayout& l) {
         for (Int32 id : {OPT_CREATE_MATERIALS, OPT_USE_TEXTURES, IDC_GRP_TEXTURES, OPT_PROJECTION, OPT_TEXTURE_FOLDER})
           EXPECT_FALSE(Enabled(l, id)) << id;
       }},
      {"textures off disables the folder only",
       {Click(OPT_USE_TEXTURES)},
       [](const headless::DialogLayout& l) {
         EXPECT_FALSE(Enabled(l, OPT_TEXTURE_FOLDER));
         EXPECT_TRUE(Enabled(l, OPT_PROJECTION));
       }},
      {"optimise points off disables the tolerance",
       {Click(OPT_OPTIMIZE_POINTS)},
       [](const headless::DialogLayout& l) {
         EXPECT_FALSE(Enabled(l, IDC_GRP_TOLERANCE));
         EXPECT_TRUE(Enabled(l, IDC_GRP_OPTIMIZE));
       }},
      {"optimise off disables its settings",
       {Click(OPT_OPTIMIZE)},
       [](const headless::DialogLayout& l) {
         for (Int32 id : {IDC_GRP_OPTIMIZE, OPT_OPTIMIZE_POLYGONS, OPT_OPTIMIZE_POINTS, IDC_GRP_TOLERANCE})
           EXPECT_FALSE(Enabled(l, id)) << id;
       }},
      {"phong, UVW tags and sorting off",
       {Click(OPT_PHONG), Click(OPT_UVW_TAGS), Click(OPT_SORT)},
       [](const headless::DialogLayout& l) {
         EXPECT_FALSE(Enabled(l, IDC_GRP_PHONG_ANGLE));
         EXPECT_FALSE(Enabled(l, IDC_GRP_UVW_SCALE));
         EXPECT_FALSE(Enabled(l, OPT_SORT_ONLY_NEW));
       }},
      {"a cleared separator is put back",
       {Set(OPT_SEPARATOR, "")},
       [](const headless::DialogLayout& l) { EXPECT_EQ(G(l, OPT_SEPARATOR).value.GetString(), String("::")); }},
      {"element names are offered for 2.50 files",
       {},
       [](const headless::DialogLayout& l) { EXPECT_TRUE(Enabled(l, OPT_GROUP_ELEMENT_NAME)); }},
  };
  // Each case starts from default options with only the file name kept, so clicks from one case do
  // not carry into the next. Cancel stores no last-import preset, so the stored presets do not
  // change between cases either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cParameters fresh;
    fresh.fileName = options.fileName;
    options = fresh;
    std::vector<DialogAction> actions = c.actions;
    actions.push_back(Inspect(c.check));
    actions.push_back(Cancel());
    Run(actions);
    // No Notes means each click in the case was accepted, that is, the gadget was enabled when it
    // was clicked.
    EXPECT_TRUE(Notes().empty());
    transcript().Clear();
  }
}

// Loaded from the last-import slot: with shader grouping off, placement shows 1 and is locked. A
// 2.20 file disables element names, although they are stored on. N-gons force the angle limit on
// and lock it, even though it is stored off.
TEST_F(OptionsDialogTest, StoredOptionsDriveTheEnablingWhenTheDialogOpens) {
  // Stored: no shader grouping, placement 0, element names on (file 2.20), n-gons.
  cParameters stored;
  stored.groupByShader = false;
  stored.groupByElementName = true;
  stored.untriangulateNgons = true;
  stored.untriangulateUseAngle = false;
  stored.Save(PRESET_SLOT_LAST_IMPORT, true, "Last import");
  loader.version = FILE_VERSION_220;
  EXPECT_TRUE(Run({Inspect([](const headless::DialogLayout& l) {
                     EXPECT_EQ(G(l, OPT_MATERIAL_PLACEMENT).value.GetInt32(), 1);
                     EXPECT_FALSE(Enabled(l, OPT_MATERIAL_PLACEMENT));
                     EXPECT_FALSE(Enabled(l, OPT_GROUP_ELEMENT_NAME));
                     EXPECT_TRUE(On(l, OPT_UNTRIANGULATE_USE_ANGLE));
                     EXPECT_FALSE(Enabled(l, OPT_UNTRIANGULATE_USE_ANGLE));
                   }),
                   Ok()}));
  // OK keeps the forced values and not the stored ones.
  EXPECT_EQ(options.materialPlacement, 1);
  EXPECT_TRUE(options.untriangulateUseAngle);
}

TEST_F(OptionsDialogTest, CustomUnitSetsTheScaleOnOkButThePresetKeepsTheTypedScale) {
  loader.unitFactor = 2.0;
  EXPECT_TRUE(Run({Set(OPT_USER_SCALE, 2.5), Click(OPT_USE_CUSTOM_UNIT), Choose(OPT_CUSTOM_UNIT, 8),
                   Set(OPT_CUSTOM_UNIT_VALUE, 10.0), Inspect([](const headless::DialogLayout& l) {
                     // 1 / (10 feet * 2) = 0.164042...
                     EXPECT_EQ(G(l, IDC_CUSTOM_FACTOR).value.GetString(), String("x0.16404"));
                     EXPECT_FALSE(Enabled(l, OPT_USER_SCALE));
                     EXPECT_TRUE(Enabled(l, OPT_CUSTOM_UNIT));
                   }),
                   Ok()}));
  const Float unitScale = 1.0 / (10.0 * 0.3048 * 2.0);
  EXPECT_DOUBLE_EQ(options.unitScale, unitScale);
  EXPECT_DOUBLE_EQ(options.userScale, unitScale);
  // The effective scale is the unit scale times the loader's factor of 2.
  EXPECT_DOUBLE_EQ(options.effectiveScale, unitScale * 2.0);
  EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT)->GetFloat(OPT_USER_SCALE), 2.5);
  EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT)->GetInt32(OPT_CUSTOM_UNIT), 8);
}

// The computed scale is 1 / (1000 * 1000 * 1000) = 1e-9. On OK it is raised to the value below,
// and the effective scale is that value times the file factor of 1000. The UVW scale stays 1.
TEST_F(OptionsDialogTest, TinyScalesAreRaisedOnOk) {
  loader.unitFactor = 1000.0;
  // 1000 km in a file of factor 1000: 1e-9, below what the import takes.
  EXPECT_TRUE(Run({Click(OPT_USE_CUSTOM_UNIT), Choose(OPT_CUSTOM_UNIT, 0), Set(OPT_CUSTOM_UNIT_VALUE, 1000.0), Ok()}));
  EXPECT_EQ(options.userScale, 9.999999974752427e-7);
  EXPECT_DOUBLE_EQ(options.effectiveScale, 9.999999974752427e-7 * 1000.0);
  EXPECT_EQ(options.uvwScale, 1.0);
}

// Turning the custom unit on keeps the class grouping and the separator typed before it.
TEST_F(OptionsDialogTest, ChangingTheUnitKeepsOtherEdits) {
  EXPECT_TRUE(Run({Click(OPT_GROUP_CLASS), Set(OPT_SEPARATOR, "/"), Click(OPT_USE_CUSTOM_UNIT),
                   Inspect([](const headless::DialogLayout& l) {
                     EXPECT_TRUE(On(l, OPT_GROUP_CLASS));
                     EXPECT_EQ(G(l, OPT_SEPARATOR).value.GetString(), String("/"));
                   }),
                   Ok()}));
  EXPECT_TRUE(options.groupByClass);
}

// Cancel creates no last-import slot. The options keep importMode 1 from the dialog's start.
TEST_F(OptionsDialogTest, CancelKeepsTheLastImportPreset) {
  EXPECT_FALSE(Run({Click(OPT_GROUP_STORY), Cancel()}));
  EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT), nullptr);
  EXPECT_EQ(options.importMode, 1);
}

// Three names are queued: "Mine" for the add, "Renamed" for the first rename and nullopt for a
// second rename that is cancelled and keeps the name. Overwrite stores the current switches (class
// and story) into the selected preset. Choosing the separator entry shows the defaults and locks
// the buttons.
TEST_F(OptionsDialogTest, PresetsAddRenameOverwriteDeleteAndTheSeparator) {
  script().textEntries.push_back("Mine");
  script().textEntries.push_back("Renamed");
  script().textEntries.push_back(std::nullopt);  // a cancelled rename
  Int32 mineEntry = -1;
  Run({
      Click(OPT_GROUP_CLASS),
      Click(IDC_PRESET_ADD),
      Inspect([&](const headless::DialogLayout& l) {
        const auto& entries = G(l, IDC_PRESETS).children;
        mineEntry = G(l, IDC_PRESETS).value.GetInt32();
        EXPECT_EQ(entries.back().text, String("Mine"));
        EXPECT_EQ(entries.back().id, mineEntry);
        for (Int32 id : {IDC_PRESET_OVERWRITE, IDC_PRESET_RENAME, IDC_PRESET_DELETE}) EXPECT_TRUE(Enabled(l, id)) << id;
      }),
      Click(IDC_PRESET_RENAME),
      Click(IDC_PRESET_RENAME),
      Inspect([&](const headless::DialogLayout& l) {
        EXPECT_EQ(G(l, IDC_PRESETS).value.GetInt32(), mineEntry);
        EXPECT_EQ(G(l, IDC_PRESETS).children.back().text, String("Renamed"));
      }),
      Click(OPT_GROUP_STORY),
      Click(IDC_PRESET_OVERWRITE),
      // The separator entry shows the defaults and locks the buttons.
      Choose(IDC_PRESETS, -1),
      Inspect([](const headless::DialogLayout& l) {
        EXPECT_FALSE(On(l, OPT_GROUP_CLASS));
        EXPECT_FALSE(On(l, OPT_GROUP_STORY));
        for (Int32 id : {IDC_PRESET_OVERWRITE, IDC_PRESET_RENAME, IDC_PRESET_DELETE}) EXPECT_FALSE(Enabled(l, id)) << id;
      }),
      Cancel(),
  });
  // The added preset was given slot 1010, which becomes the highest slot.
  ASSERT_NE(Slot(1010), nullptr);
  EXPECT_EQ(Slot(1010)->GetString(PRESET_NAME), String("Renamed"));
  EXPECT_TRUE(Slot(1010)->GetBool(OPT_GROUP_CLASS));
  EXPECT_TRUE(Slot(1010)->GetBool(OPT_GROUP_STORY));
  EXPECT_EQ(World()->GetInt32(PRESETS_HIGHEST_SLOT), 1010);

  // Loading the preset, then deleting it: entry 0 and locked buttons.
  Run({
      Choose(IDC_PRESETS, mineEntry),
      Inspect([](const headless::DialogLayout& l) {
        EXPECT_TRUE(On(l, OPT_GROUP_STORY));
        EXPECT_TRUE(Enabled(l, IDC_PRESET_DELETE));
      }),
      Click(IDC_PRESET_DELETE),
      Inspect([](const headless::DialogLayout& l) {
        // After a delete, entry 0 is selected, the deleted name is gone from the list and the
        // buttons are locked again.
        EXPECT_EQ(G(l, IDC_PRESETS).value.GetInt32(), 0);
        for (const auto& e : G(l, IDC_PRESETS).children) EXPECT_NE(e.text, String("Renamed"));
        for (Int32 id : {IDC_PRESET_OVERWRITE, IDC_PRESET_RENAME, IDC_PRESET_DELETE}) EXPECT_FALSE(Enabled(l, id)) << id;
      }),
      Cancel(),
  });
  EXPECT_EQ(Slot(1010), nullptr);
  EXPECT_TRUE(Notes().empty());
}

// Default, plus a user preset at 1012. The tagged root "house" is named like the file, so a
// from-tag preset is made and listed last. Adding still takes the slot one above the highest user
// slot, 1013, and leaves 1012 as it was.
TEST_F(OptionsDialogTest, AddedPresetGoesAboveEveryUserPresetAlsoAfterTheFromTagPreset) {
  cParameters user;
  user.Save(PRESET_SLOT_DEFAULTS, true, "Default");
  user.Save(1012, true, "Old");
  AddRoot("house");  // its tag preset is stored last, after 1012
  script().textEntries.push_back("New");
  Run({Inspect([](const headless::DialogLayout& l) {
         EXPECT_EQ(G(l, IDC_PRESETS).children.back().text, String("From selected import"));
       }),
       Click(IDC_PRESET_ADD), Inspect([](const headless::DialogLayout& l) { EXPECT_EQ(Chosen(l, IDC_PRESETS), "New"); }),
       Cancel()});
  ASSERT_NE(Slot(1013), nullptr);
  EXPECT_EQ(Slot(1013)->GetString(PRESET_NAME), String("New"));
  EXPECT_EQ(Slot(1012)->GetString(PRESET_NAME), String("Old"));
  EXPECT_TRUE(Notes().empty());
}

// Preferences damaged outside the module: a drop-down's value that is none of its entries.
TEST_F(OptionsDialogTest, StoredDropDownValuesOutsideTheirEntriesShowAndSaveTheirDefaults) {
  const struct {
    Int32 id;
    Int32 stored, shown;
    Int32 cParameters::*field;
  } cases[] = {
      {OPT_MATERIAL_PLACEMENT, 1, 1, &cParameters::materialPlacement},
      {OPT_MATERIAL_PLACEMENT, 7, 0, &cParameters::materialPlacement},
      {OPT_MATERIAL_PLACEMENT, -1, 0, &cParameters::materialPlacement},
      {OPT_PROJECTION, 8, 8, &cParameters::textureProjection},
      {OPT_PROJECTION, 1000, 6, &cParameters::textureProjection},
      {OPT_PROJECTION, -1, 6, &cParameters::textureProjection},
      {OPT_CUSTOM_UNIT, 9, 9, &cParameters::customUnit},
      {OPT_CUSTOM_UNIT, 10, 2, &cParameters::customUnit},
      {OPT_CUSTOM_UNIT, std::numeric_limits<Int32>::min(), 2, &cParameters::customUnit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.stored));
    // The slot is rewritten from defaults before one field is damaged, so each case damages
    // exactly one value.
    cParameters().Save(PRESET_SLOT_LAST_IMPORT, true, "Last import");
    World()->GetContainerInstance(PRESET_SLOT_LAST_IMPORT)->SetInt32(c.id, c.stored);
    // Options and run are reset so that the value shown can only come from the damaged preset.
    options = cParameters();
    run = cImportRun();
    options.fileName = Filename((home() / "house.kovex").string().c_str());
    EXPECT_TRUE(Run({Inspect([&c](const headless::DialogLayout& l) { EXPECT_EQ(G(l, c.id).value.GetInt32(), c.shown); }), Ok()}));
    EXPECT_EQ(options.*c.field, c.shown);
    EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT)->GetInt32(c.id), c.shown);
  }
  EXPECT_TRUE(Notes().empty());
}

// The same for a number field: a value beyond the field's limits, or no finite number, is
// damage too. The limits are the dialog's own; a value at them is kept.
TEST_F(OptionsDialogTest, StoredNumbersBeyondTheirFieldsLimitsShowAndSaveTheirDefaults) {
  const struct {
    Int32 id;
    Float cParameters::*field;
  } fields[] = {
      {OPT_USER_SCALE, &cParameters::userScale},         {OPT_CUSTOM_UNIT_VALUE, &cParameters::customUnitValue},
      {OPT_UVW_SCALE, &cParameters::uvwScale},           {OPT_PHONG_ANGLE, &cParameters::phongAngle},
      {OPT_OPTIMIZE_TOLERANCE, &cParameters::optimizeTolerance},
      {OPT_UNTRIANGULATE_ANGLE, &cParameters::untriangulateAngle},
  };
  std::map<Int32, std::pair<Float, Float>> limits;
  Run({Inspect([&](const headless::DialogLayout& l) {
         for (const auto& f : fields) limits[f.id] = {G(l, f.id).min, G(l, f.id).max};
       }),
       Cancel()});
  constexpr Float inf = std::numeric_limits<Float>::infinity();
  // The defaults of a freshly built cParameters are what every damaged value should come back as.
  const cParameters d;
  for (const auto& f : fields) {
    const auto [min, max] = limits[f.id];
    const Float def = d.*f.field;
    const struct {
      const char* what;
      Float stored, shown;
    } cases[] = {
        {"at the bottom", min, min},
        {"at the top", max, max},
        {"just below", std::nextafter(min, -inf), def},
        {"just above", std::nextafter(max, inf), def},
        {"negative", -5.0, def},
        {"huge", 1e300, def},
        {"not a number", std::nan(""), def},
        {"infinite", inf, def},
        {"minus infinite", -inf, def},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(f.id) + " " + c.what);
      cParameters().Save(PRESET_SLOT_LAST_IMPORT, true, "Last import");
      World()->GetContainerInstance(PRESET_SLOT_LAST_IMPORT)->SetFloat(f.id, c.stored);
      options = cParameters();
      run = cImportRun();
      options.fileName = Filename((home() / "house.kovex").string().c_str());
      EXPECT_TRUE(Run({Inspect([&](const headless::DialogLayout& l) { EXPECT_EQ(G(l, f.id).value.GetFloat(), c.shown); }),
                       Ok()}));
      EXPECT_EQ(options.*f.field, c.shown);
      EXPECT_EQ(Slot(PRESET_SLOT_LAST_IMPORT)->GetFloat(f.id), c.shown);
    }
  }
  EXPECT_TRUE(Notes().empty());
}

// A listed preset in the top slot leaves no slot above it: adding is refused instead of
// wrapping round onto the first user preset. Once it is deleted, adding works again.
TEST_F(OptionsDialogTest, NoPresetIsAddedAboveTheTopSlot) {
  constexpr Int32 kTop = std::numeric_limits<Int32>::max();
  cParameters stored;
  stored.Save(PRESET_SLOT_DEFAULTS, true, "Default");
  stored.groupByClass = true;
  stored.Save(PRESET_SLOT_FIRST_USER, true, "Mine");
  stored.groupByClass = false;
  stored.Save(kTop, true, "Damaged");
  script().textEntries.push_back("New");
  Run({Click(IDC_PRESET_ADD), Inspect([](const headless::DialogLayout& l) {
         EXPECT_EQ(G(l, IDC_PRESETS).children.back().text, String("Damaged"));
       }),
       Cancel()});
  EXPECT_EQ(script().textEntries.size(), 1u);  // no name was asked for
  ASSERT_NE(Slot(PRESET_SLOT_FIRST_USER), nullptr);
  EXPECT_EQ(Slot(PRESET_SLOT_FIRST_USER)->GetString(PRESET_NAME), String("Mine"));
  EXPECT_TRUE(Slot(PRESET_SLOT_FIRST_USER)->GetBool(OPT_GROUP_CLASS));
  const auto lines = transcript().ConsoleLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Warning: no preset slot is left above 2147483647, the preset is not added"),
            lines.end());

  // The preset is selected by its text. Once it is deleted, the highest used slot is the first
  // user slot, so the added preset goes one above it.
  Run({Set(IDC_PRESETS, "Damaged"), Click(IDC_PRESET_DELETE), Click(IDC_PRESET_ADD),
       Inspect([](const headless::DialogLayout& l) { EXPECT_EQ(Chosen(l, IDC_PRESETS), "New"); }), Cancel()});
  EXPECT_EQ(Slot(kTop), nullptr);
  ASSERT_NE(Slot(PRESET_SLOT_FIRST_USER + 1), nullptr);
  EXPECT_EQ(Slot(PRESET_SLOT_FIRST_USER + 1)->GetString(PRESET_NAME), String("New"));
  EXPECT_TRUE(Notes().empty());
}

// The 501st root of an earlier import is neither listed nor preselected.
TEST_F(OptionsDialogTest, AtMostFiveHundredUpdateTargetsAreOffered) {
  for (const int others : {499, 500}) {
    SCOPED_TRACE(others);
    // A new document for each case, so roots do not pile up from the previous case.
    SetActiveDocument(BaseDocument::Alloc());
    AddRoot("house");  // named like the file, and met last
    for (int i = 0; i < others; ++i) AddRoot(("root " + std::to_string(i)).c_str());
    options = cParameters();
    run = cImportRun();
    options.fileName = Filename((home() / "house.kovex").string().c_str());
    Run({Inspect([others](const headless::DialogLayout& l) {
           const auto& rows = G(l, IDC_TARGETS).rows;
           EXPECT_EQ(rows.size(), 500u);
           const bool listed = others < 500;
           EXPECT_EQ(On(l, IDC_MODE_UPDATE), listed);
           EXPECT_EQ(G(l, IDC_TARGETS).selection, listed ? std::vector<Int32>{499} : std::vector<Int32>{});
           EXPECT_EQ(rows.back().data.GetString(1851878757), String(listed ? "house" : "root 0"));
         }),
         Cancel()});
  }
}

// The take-options button: with the update choice on it takes the selected target's options, or
// row 0's when none is selected; with it off it takes nothing and the from-tag preset goes.
TEST_F(OptionsDialogTest, TakeOptionsButtonTakesTheSelectedTargetOrTheFirst) {
  cParameters byClass, byStory;
  byClass.groupByClass = true;
  byStory.groupByStory = true;
  BaseObject* second = AddRoot("barn", &byClass);  // row 1
  BaseObject* first = AddRoot("shed", &byStory);   // row 0
  const struct {
    const char* what;
    std::vector<DialogAction> actions;
    bool story, cls, fromTag;
    BaseObject* root;
  } cases[] = {
      {"update off", {Click(IDC_TAKE_FROM_TAG)}, false, false, false, nullptr},
      {"nothing selected", {Click(IDC_MODE_UPDATE), Click(IDC_TAKE_FROM_TAG)}, true, false, true, first},
      {"second selected", {Click(IDC_MODE_UPDATE), Rows(IDC_TARGETS, {1}), Click(IDC_TAKE_FROM_TAG)}, false, true, true, second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options = cParameters();
    run = cImportRun();
    options.fileName = Filename((home() / "house.kovex").string().c_str());
    std::vector<DialogAction> actions = c.actions;
    // The check is given the case by reference; the case outlives Run, which plays the step.
    actions.push_back(Inspect([&c](const headless::DialogLayout& l) {
      EXPECT_EQ(On(l, OPT_GROUP_STORY), c.story);
      EXPECT_EQ(On(l, OPT_GROUP_CLASS), c.cls);
      EXPECT_EQ(Chosen(l, IDC_PRESETS) == "From selected import", c.fromTag);
    }));
    actions.push_back(Ok());
    EXPECT_TRUE(Run(actions));
    EXPECT_EQ(Slot(PRESET_SLOT_FROM_TAG) != nullptr, c.fromTag);
    EXPECT_EQ(run.updateTarget, c.root);
    EXPECT_EQ(options.importMode, c.root ? 2 : 1);
  }
  EXPECT_TRUE(Notes().empty());
}

// Two roots are named like the file. The one added last is met first, so it is preselected and its
// separator "##" is shown. OK gives importMode 2, makes that root the target and stores a from-tag
// preset.
TEST_F(OptionsDialogTest, RootNamedLikeTheFileIsPreselectedWithItsTagOptions) {
  cParameters first, second;
  first.separator = "##";
  second.separator = "%%";
  AddRoot("house", &second);
  AddRoot("other");
  BaseObject* preselected = AddRoot("house", &first);  // inserted first: met first
  EXPECT_TRUE(Run({Inspect([](const headless::DialogLayout& l) {
                     EXPECT_TRUE(On(l, IDC_MODE_UPDATE));
                     EXPECT_FALSE(On(l, IDC_MODE_CURRENT));
                     EXPECT_TRUE(Enabled(l, IDC_TARGETS));
                     EXPECT_EQ(G(l, IDC_TARGETS).rows.size(), 3u);
                     EXPECT_EQ(G(l, IDC_TARGETS).selection, std::vector<Int32>{0});
                     EXPECT_EQ(G(l, OPT_SEPARATOR).value.GetString(), String("##"));
                     EXPECT_EQ(Chosen(l, IDC_PRESETS), "From selected import");
                   }),
                   Ok()}));
  EXPECT_EQ(options.importMode, 2);
  EXPECT_EQ(run.updateTarget, preselected);
  EXPECT_EQ(options.separator, String("##"));
  EXPECT_NE(Slot(PRESET_SLOT_FROM_TAG), nullptr);

  // Opened for a file of another name the from-tag preset goes again.
  options = cParameters();
  run = cImportRun();
  options.fileName = Filename((home() / "barn.kovex").string().c_str());
  EXPECT_TRUE(Run({Ok()}));
  EXPECT_EQ(options.importMode, 1);
  EXPECT_EQ(Slot(PRESET_SLOT_FROM_TAG), nullptr);
}

// A tagged root with another name makes update mode available but not preselected. Choosing update
// without selecting a row still imports into the current document, with no target.
TEST_F(OptionsDialogTest, UpdateWithoutASelectedTargetImportsIntoTheCurrentDocument) {
  AddRoot("barn");
  EXPECT_TRUE(Run({Inspect([](const headless::DialogLayout& l) {
                     EXPECT_TRUE(Enabled(l, IDC_MODE_UPDATE));
                     EXPECT_FALSE(Enabled(l, IDC_TARGETS));
                   }),
                   Click(IDC_MODE_UPDATE), Ok()}));
  EXPECT_EQ(options.importMode, 1);
  EXPECT_EQ(run.updateTarget, nullptr);
  EXPECT_TRUE(Notes().empty());
}

// Selecting row 0 loads "shed"'s tag options, and OK makes it the target.
TEST_F(OptionsDialogTest, ChoosingATargetTakesItsOptions) {
  cParameters tagged;
  tagged.groupByClass = true;
  AddRoot("barn");
  BaseObject* second = AddRoot("shed", &tagged);  // row 0
  EXPECT_TRUE(Run({Click(IDC_MODE_UPDATE), Rows(IDC_TARGETS, {0}), Inspect([](const headless::DialogLayout& l) {
                     EXPECT_TRUE(On(l, OPT_GROUP_CLASS));
                   }),
                   Ok()}));
  EXPECT_EQ(options.importMode, 2);
  EXPECT_EQ(run.updateTarget, second);
  EXPECT_TRUE(options.groupByClass);
}

// "house" inside the tagged "outer" is not offered, and neither is "house" under a polygon object.
// "inner" inside the untagged null "folder" is offered, "folder" itself is not, and the null
// carrying tag 465000404 is listed. None is named like the file, so update mode stays off.
TEST_F(OptionsDialogTest, TargetSearchDoesNotDescendIntoTargetsNorOtherObjects) {
  BaseObject* outer = AddRoot("outer");
  AddRoot("house", nullptr, outer);  // inside a target: not offered
  BaseObject* plain = BaseObject::Alloc(Onull);
  plain->SetName("folder");
  GetActiveDocument()->InsertObject(plain, nullptr, nullptr);
  AddRoot("inner", nullptr, plain);  // inside a plain null: offered
  BaseObject* poly = BaseObject::Alloc(Opolygon);
  GetActiveDocument()->InsertObject(poly, nullptr, nullptr);
  AddRoot("house", nullptr, poly);  // below a non-null: skipped
  BaseObject* foreign = BaseObject::Alloc(Onull);
  foreign->SetName("foreign");
  foreign->MakeTag(465000404);
  GetActiveDocument()->InsertObject(foreign, nullptr, nullptr);

  std::vector<std::string> names;
  Run({Inspect([&](const headless::DialogLayout& l) {
        for (const auto& row : G(l, IDC_TARGETS).rows) names.push_back(row.data.GetString(1851878757).ToUtf8());
        EXPECT_FALSE(On(l, IDC_MODE_UPDATE));
      }),
      Cancel()});
  EXPECT_EQ(names, (std::vector<std::string>{"foreign", "inner", "outer"}));
}

// Without the manual file, Help shows one message box naming the file and opens nothing. Once the
// file is written into the module folder, Help opens it once. The transcript is not cleared
// between the two runs, so the message-box count stays 1.
TEST_F(OptionsDialogTest, HelpOpensTheManualOrSaysItIsMissing) {
  EXPECT_TRUE(Run({Click(IDC_OPTIONS_HELP), Ok()}));
  ASSERT_EQ(transcript().OfKind(Kind::MessageBox).size(), 1u);
  EXPECT_NE(transcript().OfKind(Kind::MessageBox)[0]->text.find("ArchiCAD-C4D_Manual.htm"), std::string::npos);
  EXPECT_TRUE(transcript().OfKind(Kind::ExecuteFile).empty());

  std::ofstream(moduleFolder() / "ArchiCAD-C4D_Manual.htm") << "<html></html>";
  EXPECT_TRUE(Run({Click(IDC_OPTIONS_HELP), Ok()}));
  ASSERT_EQ(transcript().OfKind(Kind::ExecuteFile).size(), 1u);
  EXPECT_NE(transcript().OfKind(Kind::ExecuteFile)[0]->text.find("ArchiCAD-C4D_Manual.htm"), std::string::npos);
  EXPECT_EQ(transcript().OfKind(Kind::MessageBox).size(), 1u);
}

// The resource lays the gadgets out, the options table says what each holds: every value
// gadget of the dialog is a row of the table, of the same kind and with the table's limits or
// entries, and every row with a gadget has one.
TEST_F(OptionsDialogTest, EveryOptionGadgetIsARowOfTheOptionsTable) {
  using K = headless::GadgetKind;
  // Gadgets are copied out inside the Inspect step, because the layout is only readable while the
  // dialog is open.
  std::vector<headless::Gadget> gadgets;
  Run({Inspect([&](const headless::DialogLayout& l) { gadgets = l.gadgets; }), Cancel()});
  ASSERT_FALSE(gadgets.empty());
  std::set<Int32> shown;
  for (const headless::Gadget& g : gadgets) {
    const bool value = g.kind == K::CheckBox || g.kind == K::Number || g.kind == K::ComboBox || g.kind == K::Edit ||
                       g.kind == K::Filename;
    // The file-info list and the preset list are value gadgets that have no row in the options
    // table.
    if (!value || g.id == IDC_FILE_INFO || g.id == IDC_PRESETS) continue;
    SCOPED_TRACE("gadget " + std::to_string(g.id));
    const auto row =
        std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionSpec& o) { return o.id == g.id; });
    ASSERT_NE(row, std::end(kOptions)) << "no row in the options table";
    EXPECT_TRUE(row->hasGadget);
    shown.insert(g.id);
    // Each kind of row needs its own gadget kind. Choices must have as many entries as the row
    // counts, and numbers must carry the row's min and max exactly.
    std::visit(OptionVisitor{[&](const FlagOption&) { EXPECT_EQ(g.kind, K::CheckBox); },
                             [&](const ChoiceOption& c) {
                               EXPECT_EQ(g.kind, K::ComboBox);
                               EXPECT_EQ(g.children.size(), static_cast<size_t>(c.count));
                             },
                             [&](const NumberOption& n) {
                               EXPECT_EQ(g.kind, K::Number);
                               EXPECT_EQ(g.min, n.range.min);
                               EXPECT_EQ(g.max, n.range.max);
                             },
                             [&](const TextOption&) { EXPECT_EQ(g.kind, K::Edit); },
                             [&](const PathOption&) { EXPECT_EQ(g.kind, K::Filename); }},
               row->kind);
  }
  // shown is a set, so each row with a gadget must have been met at least once and each row
  // without one never.
  for (const OptionSpec& o : kOptions) EXPECT_EQ(shown.count(o.id), o.hasGadget ? 1u : 0u) << "option " << o.id;
}

TEST_F(OptionsDialogTest, HeaderTextsAndImages) {
  Run({Inspect([](const headless::DialogLayout& l) {
    EXPECT_EQ(l.title, String("Kovex importer for Cinema4D"));
    EXPECT_EQ(G(l, IDC_HEADER_VERSION).value.GetString(), String(" v 2.61"));
    EXPECT_EQ(G(l, IDC_HEADER_LINK).value.GetString(), String("'Mardok'"));
    EXPECT_EQ(G(l, IDC_HEADER_LINK).link, String(KOVEX_WEB_ADDRESS));
    EXPECT_FALSE(G(l, IDC_HEADER_RIGHTS).value.GetString().IsEmpty());
    EXPECT_FALSE(G(l, IDC_HEADER_CREDIT).value.GetString().IsEmpty());
  })});
  // The host keeps a record of the dialogs that have closed; the last one shows that its layout
  // resource was loaded.
  const auto& closed = headless::ClosedDialogs(host().state());
  ASSERT_FALSE(closed.empty());
  EXPECT_TRUE(closed.back().layoutLoaded);
}

// A module folder whose resources lack the dialog layout and the images.
class OptionsDialogWithoutLayoutTest : public OptionsDialogTest {
 protected:
  // Only the symbols, strings and descriptions are copied into the module folder's resources,
  // before the base SetUp loads the module. The dialog layout and images are left out.
  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(KOVEX_SOURCE_DIR) / "res";
    fs::create_directories(moduleFolder() / "res");
    for (const char* file : {"c4d_symbols.h", "strings.txt"}) fs::copy_file(source / file, moduleFolder() / "res" / file);
    fs::copy(source / "description", moduleFolder() / "res" / "description");
    OptionsDialogTest::SetUp();
  }
};

// Without its layout the dialog still opens with its title. OK cannot be pressed, so Open returns
// false, and the options keep the values of the stored last-import preset, separator "/" and class
// grouping.
TEST_F(OptionsDialogWithoutLayoutTest, DialogStillOpensWithItsHeaderAndLeavesTheOptionsAlone) {
  cParameters last;
  last.separator = "/";
  last.groupByClass = true;
  last.Save(PRESET_SLOT_LAST_IMPORT, true, "Last import");
  const bool confirmed = Run({Ok()});
  const auto& closed = headless::ClosedDialogs(host().state());
  ASSERT_FALSE(closed.empty());
  EXPECT_FALSE(closed.back().layoutLoaded);
  EXPECT_EQ(closed.back().layout.title, String("Kovex importer for Cinema4D"));
  // Without an OK button a person can only close the window: the import is cancelled.
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(options.separator, String("/"));
  EXPECT_TRUE(options.groupByClass);
}

}  // namespace
