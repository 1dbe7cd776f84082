/*
 * Tests how cParameters stores option sets as numbered slots inside the world plugin container
 * ID_WORLD_PRESETS. Save creates that container on first use, writing the first-slot, highest-slot
 * and listed-count entries ahead of any slot. It updates the counts only for listed slots above
 * the current highest. Load copies a slot's options back and fills defaults for missing or
 * mistyped entries, and it never restores computed scales. On a missing slot Load resets the
 * options but leaves preset counters alone, and with no container at all it changes nothing.
 */
#include <gtest/gtest.h>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Presets.h"
#include "host/prefs.h"
#include "host_fixture.h"

namespace {

using kovex_test::HostFixture;

class PresetTest : public HostFixture {
 protected:
  // Returns null until some Save has created the container, which is why the first test can assert
  // it starts empty.
  BaseContainer* World() { return GetWorldPluginData(ID_WORLD_PRESETS); }
};

TEST_F(PresetTest, FirstSaveCreatesTheContainerWithItsCountsBeforeAnySlot) {
  // No presets container exists yet, so this Save is the one that creates it along with its
  // counts.
  ASSERT_EQ(World(), nullptr);
  cParameters p;
  ASSERT_TRUE(p.Save(PRESET_SLOT_DEFAULTS, true, "Default"));
  BaseContainer* world = World();
  ASSERT_NE(world, nullptr);
  // The three count ids take indices 0 to 2, so they sit before the first slot at index 3 rather
  // than after it.
  EXPECT_EQ(world->GetIndexId(0), PRESETS_FIRST_SLOT);
  EXPECT_EQ(world->GetIndexId(1), PRESETS_HIGHEST_SLOT);
  EXPECT_EQ(world->GetIndexId(2), PRESETS_LISTED_COUNT);
  EXPECT_EQ(world->GetIndexId(3), PRESET_SLOT_DEFAULTS);
  // 1003 is not above the first container's 1008, so the counts stay as made.
  EXPECT_EQ(world->GetInt32(PRESETS_LISTED_COUNT), 1);
  EXPECT_EQ(world->GetInt32(PRESETS_FIRST_SLOT), PRESET_SLOT_LAST_IMPORT);
  EXPECT_EQ(world->GetInt32(PRESETS_HIGHEST_SLOT), PRESET_SLOT_DEFAULTS);
  const BaseContainer* slot = world->GetContainerInstance(PRESET_SLOT_DEFAULTS);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetString(PRESET_NAME), String("Default"));
  EXPECT_EQ(slot->GetInt32(PRESET_SLOT), PRESET_SLOT_DEFAULTS);
  EXPECT_TRUE(slot->GetBool(PRESET_LISTED));
  // A save of a fresh record stores the separator "::" and the folder "tex" under these raw ids,
  // the same values a new cParameters holds.
  EXPECT_EQ(slot->GetString(12112), String("::"));
  EXPECT_EQ(slot->GetFilename(12205), Filename("tex"));

  // The last import's slot does not exist yet: the record falls back to the defaults.
  p.userScale = 5.0;
  // The container now exists but this slot does not, so Load returns false and resets every
  // option, and userScale goes from 5.0 back to 1.0.
  EXPECT_FALSE(p.Load(PRESET_SLOT_LAST_IMPORT));
  EXPECT_EQ(p.userScale, 1.0);
}

TEST_F(PresetTest, LoadWithoutContainerLeavesTheRecordAlone) {
  cParameters p;
  p.userScale = 5.0;
  p.separator = "/";
  // With no container at all, Load returns false before touching any field, so 5.0 and "/"
  // survive; compare the missing-slot case, which resets them.
  EXPECT_FALSE(p.Load(PRESET_SLOT_LAST_IMPORT));
  EXPECT_EQ(p.userScale, 5.0);
  EXPECT_EQ(p.separator, String("/"));
}

TEST_F(PresetTest, EveryStoredOptionRoundTripsAndRuntimeFieldsStayOut) {
  cParameters p;
  p.userScale = 2.5;
  p.useCustomUnit = true;
  p.customUnitValue = 12.0;
  p.customUnit = 8;
  p.groupByStory = true;
  p.groupByElementName = true;
  p.separator = "--";
  p.separatorSpaces = false;
  p.materialPlacement = 1;
  p.option12106 = true;
  p.option12602 = false;
  p.mergeByGroup = true;
  p.importNormals = false;
  p.textureProjection = 3;
  p.textureFolder = "maps";
  p.phongAngle = 0.25;
  p.untriangulateAngle = 0.5;
  p.optimizeTolerance = 0.2;
  p.moveToOrigin = true;
  p.removeEmptyPolygons = true;
  p.unitScale = 7.0;
  // These two computed scales are set only to show that they are neither saved nor restored.
  p.effectiveScale = 9.0;
  ASSERT_TRUE(p.Save(1010, true, "Mine"));

  cParameters q;
  ASSERT_TRUE(q.Load(1010));
  EXPECT_EQ(q.userScale, 2.5);
  EXPECT_TRUE(q.useCustomUnit);
  EXPECT_EQ(q.customUnitValue, 12.0);
  EXPECT_EQ(q.customUnit, 8);
  EXPECT_TRUE(q.groupByStory);
  EXPECT_TRUE(q.groupByElementName);
  EXPECT_EQ(q.separator, String("--"));
  EXPECT_FALSE(q.separatorSpaces);
  EXPECT_EQ(q.materialPlacement, 1);
  EXPECT_TRUE(q.option12106);
  EXPECT_FALSE(q.option12602);
  EXPECT_TRUE(q.mergeByGroup);
  EXPECT_FALSE(q.importNormals);
  EXPECT_EQ(q.textureProjection, 3);
  EXPECT_EQ(q.textureFolder, Filename("maps"));
  EXPECT_EQ(q.phongAngle, 0.25);
  EXPECT_EQ(q.untriangulateAngle, 0.5);
  EXPECT_EQ(q.optimizeTolerance, 0.2);
  EXPECT_TRUE(q.moveToOrigin);
  EXPECT_TRUE(q.removeEmptyPolygons);
  // Loading never carries a computed scale over.
  EXPECT_EQ(q.unitScale, 1.0);
  EXPECT_EQ(q.effectiveScale, 1.0);
}

TEST_F(PresetTest, ListedSlotAboveTheHighestCountsOnceAndResavingChangesNoCount) {
  cParameters p;
  ASSERT_TRUE(p.Save(PRESET_SLOT_DEFAULTS, true, "Default"));
  // Slot 1010 is listed and above the highest slot, so the count goes from 1 to 2 and the highest
  // becomes 1010, while the first slot is unchanged.
  ASSERT_TRUE(p.Save(1010, true, "A"));
  EXPECT_EQ(World()->GetInt32(PRESETS_LISTED_COUNT), 2);
  EXPECT_EQ(World()->GetInt32(PRESETS_FIRST_SLOT), PRESET_SLOT_LAST_IMPORT);
  EXPECT_EQ(World()->GetInt32(PRESETS_HIGHEST_SLOT), 1010);

  p.groupByClass = true;
  // Saving the same slot again overwrites its name and options, but the count stays at 2, so a
  // resaved slot is never counted twice.
  ASSERT_TRUE(p.Save(1010, true, "A again"));
  EXPECT_EQ(World()->GetInt32(PRESETS_LISTED_COUNT), 2);
  EXPECT_EQ(World()->GetInt32(PRESETS_HIGHEST_SLOT), 1010);
  EXPECT_EQ(World()->GetContainerInstance(1010)->GetString(PRESET_NAME), String("A again"));
  EXPECT_TRUE(World()->GetContainerInstance(1010)->GetBool(12102));

  // Unlisted presets never touch the counts.
  ASSERT_TRUE(p.Save(1020, false, "hidden"));
  EXPECT_EQ(World()->GetInt32(PRESETS_LISTED_COUNT), 2);
  EXPECT_EQ(World()->GetInt32(PRESETS_HIGHEST_SLOT), 1010);
}

// A preset written by an older or foreign version: ids missing or of another type.
TEST_F(PresetTest, MissingOrMistypedEntriesLoadTheirDefaults) {
  // The slot is built by hand and written with SetWorldPluginData, so Load sees exactly these
  // entries and no others.
  BaseContainer old;
  old.SetString(PRESET_NAME, "Old");
  old.SetBool(12101, true);         // kept: right type
  old.SetFloat(12405, 3.0);         // kept
  old.SetString(12104, "yes");      // Bool as a text
  old.SetFloat(12107, 1.0);         // Int32 as a Float
  old.SetInt32(12371, 1);           // Float as an Int32
  old.SetInt32(12112, 7);           // String as an Int32
  old.SetFloat(12381, std::nan(""));  // not a number
  old.SetContainer(12205, BaseContainer());
  BaseContainer world;
  world.SetContainer(1010, old);
  ASSERT_TRUE(SetWorldPluginData(ID_WORLD_PRESETS, world));

  cParameters p;
  p.customUnit = 5;
  p.textureProjection = 1;
  p.unitScale = 4.0;
  // Load still returns true, because the slot exists and only some of its entries are unusable.
  ASSERT_TRUE(p.Load(1010));
  const cParameters d;
  EXPECT_TRUE(p.groupByStory);
  EXPECT_EQ(p.userScale, 3.0);
  // The values 5, 1 and 4.0 set before the load become 2, 6 and 1.0, so a field with no usable
  // entry takes its default instead of keeping its old value.
  EXPECT_EQ(p.customUnit, 2);
  EXPECT_EQ(p.textureProjection, 6);
  EXPECT_EQ(p.groupByShader, d.groupByShader);
  EXPECT_EQ(p.materialPlacement, d.materialPlacement);
  EXPECT_EQ(p.phongAngle, d.phongAngle);
  EXPECT_EQ(p.separator, String("::"));
  EXPECT_EQ(p.uvwScale, d.uvwScale);
  EXPECT_EQ(p.textureFolder, Filename("tex"));
  EXPECT_EQ(p.untriangulateAngle, d.untriangulateAngle);
  EXPECT_EQ(p.unitScale, 1.0);
}

TEST_F(PresetTest, MissingSlotResetsTheRecordToTheDefaults) {
  cParameters p;
  ASSERT_TRUE(p.Save(PRESET_SLOT_DEFAULTS, true, "Default"));
  p.groupByClass = true;
  p.separator = "/";
  // Load resets the options on a missing slot, but presetCount keeps its 9.
  p.presetCount = 9;  // preset counters are not options
  EXPECT_FALSE(p.Load(1500));
  EXPECT_FALSE(p.groupByClass);
  EXPECT_EQ(p.separator, String("::"));
  EXPECT_EQ(p.presetCount, 9);
}

}  // namespace
