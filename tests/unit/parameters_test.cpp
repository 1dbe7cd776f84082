/*
 * Checks the defaults of the import options record cParameters and of the per-run state
 * cImportRun, what cParameters::SetDefaults resets, and the custom-unit table behind
 * CustomUnitMetres and CustomUnitLength. The first test fixes every value a fresh record and run
 * start with. The second dirties both objects, calls SetDefaults on the record and sorts the
 * fields into those brought back and those left as they were. The third traces each unit code
 * through both unit functions, inside and outside the table.
 */
#include <gtest/gtest.h>

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"

namespace {

TEST(Parameters, NewRecordHoldsTheDefaults) {
  const cParameters p;
  const cImportRun run;
  EXPECT_EQ(p.optionsVersion, 261);
  EXPECT_EQ(p.importMode, 1);
  EXPECT_EQ(run.targetDocument, nullptr);
  EXPECT_EQ(run.updateTarget, nullptr);
  EXPECT_EQ(run.earlierRoot, nullptr);
  EXPECT_EQ(run.buildRoot, nullptr);
  EXPECT_EQ(run.importRoot, nullptr);
  EXPECT_TRUE(p.fileName.GetString().IsEmpty());
  EXPECT_FALSE(run.instancePass);
  EXPECT_FALSE(run.shaderGroupPass);
  // The fixed switches of the hierarchy builder.
  EXPECT_TRUE(p.nameObjectsByGroup);
  EXPECT_FALSE(p.storyLayers);
  EXPECT_FALSE(p.classLayers);
  EXPECT_TRUE(p.groupNulls);
  EXPECT_EQ(p.presetCount, 0);
  EXPECT_EQ(p.firstPresetSlot, 0);
  EXPECT_EQ(p.lastPresetSlot, 0);

  // All three scale factors start at the neutral factor 1.0.
  EXPECT_EQ(p.userScale, 1.0);
  EXPECT_EQ(p.effectiveScale, 1.0);
  EXPECT_EQ(p.unitScale, 1.0);
  EXPECT_FALSE(p.useCustomUnit);
  // With customUnit 2, which the table below maps to 0.01 metres, a default record gives
  // CustomUnitLength() = 1.0 × 0.01 = 0.01, even though useCustomUnit is off.
  EXPECT_EQ(p.customUnitValue, 1.0);
  EXPECT_EQ(p.customUnit, 2);
  EXPECT_TRUE(p.groupByShader);
  EXPECT_FALSE(p.groupByStory);
  EXPECT_FALSE(p.groupByClass);
  EXPECT_TRUE(p.groupByLayer);
  EXPECT_FALSE(p.groupByElementName);
  // nameSeparator and separator are separate fields: the first starts empty, and the second test
  // shows SetDefaults leaves it alone while it restores separator to "::".
  EXPECT_TRUE(p.nameSeparator.IsEmpty());
  EXPECT_EQ(p.separator, String("::"));
  EXPECT_TRUE(p.separatorSpaces);
  EXPECT_TRUE(p.importInstances);
  EXPECT_FALSE(p.option12106);
  EXPECT_TRUE(p.importLights);
  EXPECT_TRUE(p.importCameras);
  EXPECT_TRUE(p.importMaterials);
  EXPECT_TRUE(p.createMaterials);
  EXPECT_FALSE(p.mergeByGroup);
  EXPECT_EQ(p.materialPlacement, 0);
  EXPECT_EQ(p.textureProjection, 6);
  EXPECT_TRUE(p.useTextures);
  EXPECT_EQ(p.textureFolder.GetString(), String("tex"));
  EXPECT_TRUE(p.createUvwTags);
  EXPECT_EQ(p.uvwScale, 1.0);
  EXPECT_TRUE(p.phong);
  // EXPECT_EQ compares doubles bit for bit, so a default written as another expression that rounds
  // differently would fail here.
  EXPECT_EQ(p.phongAngle, 0.5235987755982988);
  EXPECT_TRUE(p.breakPhong);
  EXPECT_TRUE(p.importNormals);
  EXPECT_TRUE(p.runNormalsCommand);
  EXPECT_TRUE(p.optimize);
  EXPECT_TRUE(p.optimizePoints);
  EXPECT_TRUE(p.optimizeUnusedPoints);
  EXPECT_EQ(p.optimizeTolerance, 0.01);
  EXPECT_TRUE(p.optimizePolygons);
  EXPECT_TRUE(p.untriangulate);
  EXPECT_TRUE(p.untriangulateUseAngle);
  EXPECT_FALSE(p.untriangulateNgons);
  EXPECT_EQ(p.untriangulateAngle, 0.0017453292519943296);
  EXPECT_TRUE(p.option12602);
  EXPECT_TRUE(p.useUndo);
  EXPECT_FALSE(p.removeEmptyPolygons);
  EXPECT_TRUE(p.sortHierarchy);
  EXPECT_TRUE(p.sortOnlyNewNulls);
  EXPECT_FALSE(p.moveToOrigin);
  // All three origin vectors of a fresh run are zero, and both origin switches are off.
  EXPECT_EQ(run.origin, Vector());
  EXPECT_EQ(run.previousOrigin, Vector());
  EXPECT_EQ(run.originDelta, Vector());
  EXPECT_FALSE(run.shiftOrigin);
  EXPECT_FALSE(run.storedMoveToOrigin);
}

// SetDefaults restores the stored options and the two derived scales, and nothing else.
TEST(Parameters, SetDefaultsRestoresOptionsOnly) {
  cParameters p;
  cImportRun run;
  // These pointers are only stored and compared afterwards, as recognisable values that
  // SetDefaults must leave in the run.
  auto* const someDocument = reinterpret_cast<BaseDocument*>(&p);
  auto* const someObject = reinterpret_cast<BaseObject*>(&p);
  run.targetDocument = someDocument;
  run.updateTarget = someObject;
  // Every field set from here to the blank line lies outside what SetDefaults restores, and each
  // must come through the call unchanged.
  p.fileName = Filename("/tmp/house.kovex");
  p.importMode = 2;
  run.instancePass = true;
  run.shaderGroupPass = true;
  p.presetCount = 4;
  p.firstPresetSlot = 1004;
  p.lastPresetSlot = 1009;
  p.nameSeparator = String(" :: ");
  run.origin = Vector(1, 2, 3);
  run.previousOrigin = Vector(4, 5, 6);
  run.originDelta = Vector(7, 8, 9);
  run.shiftOrigin = true;
  run.storedMoveToOrigin = true;

  // Every field set from here down is one that SetDefaults puts back to its default.
  p.userScale = 2.5;
  p.effectiveScale = 0.25;
  p.unitScale = 3.0;
  p.useCustomUnit = true;
  p.customUnit = 9;
  p.groupByShader = false;
  p.separator = String("-");
  p.textureFolder = Filename("maps");
  p.phongAngle = 1.0;
  p.untriangulateAngle = 0.5;
  p.materialPlacement = 1;
  p.moveToOrigin = true;
  p.option12602 = false;

  p.SetDefaults();

  EXPECT_EQ(p.userScale, 1.0);
  EXPECT_EQ(p.effectiveScale, 1.0);
  EXPECT_EQ(p.unitScale, 1.0);
  EXPECT_FALSE(p.useCustomUnit);
  EXPECT_EQ(p.customUnit, 2);
  EXPECT_TRUE(p.groupByShader);
  EXPECT_EQ(p.separator, String("::"));
  EXPECT_EQ(p.textureFolder.GetString(), String("tex"));
  EXPECT_EQ(p.phongAngle, 0.5235987755982988);
  EXPECT_EQ(p.untriangulateAngle, 0.0017453292519943296);
  EXPECT_EQ(p.materialPlacement, 0);
  EXPECT_FALSE(p.moveToOrigin);
  EXPECT_TRUE(p.option12602);

  // The run object is separate from p, so every value set on it earlier must come through
  // unchanged.
  EXPECT_EQ(run.targetDocument, someDocument);
  EXPECT_EQ(run.updateTarget, someObject);
  EXPECT_EQ(p.fileName.GetString(), String("/tmp/house.kovex"));
  EXPECT_EQ(p.importMode, 2);
  EXPECT_TRUE(run.instancePass);
  EXPECT_TRUE(run.shaderGroupPass);
  EXPECT_EQ(p.presetCount, 4);
  EXPECT_EQ(p.firstPresetSlot, 1004);
  EXPECT_EQ(p.lastPresetSlot, 1009);
  EXPECT_EQ(p.nameSeparator, String(" :: "));
  EXPECT_EQ(run.origin, Vector(1, 2, 3));
  EXPECT_EQ(run.previousOrigin, Vector(4, 5, 6));
  EXPECT_EQ(run.originDelta, Vector(7, 8, 9));
  EXPECT_TRUE(run.shiftOrigin);
  EXPECT_TRUE(run.storedMoveToOrigin);
}

TEST(Parameters, CustomUnitTable) {
  struct Row {
    Int32 unit;
    Float64 metres;
  };
  // Each row pairs a unit code with its length in metres, and the codes 0 to 9 cover the whole
  // table.
  const Row rows[] = {{0, 1000.0}, {1, 1.0},    {2, 0.01},   {3, 0.001},  {4, 0.000001},
                      {5, 1e-9},   {6, 1609.344}, {7, 0.9144}, {8, 0.3048}, {9, 0.0254}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.unit);
    // CustomUnitLength multiplies customUnitValue by the row's metres: for unit 8 that is 2.0 ×
    // 0.3048 = 0.6096.
    EXPECT_EQ(CustomUnitMetres(row.unit), row.metres);
    cParameters p;
    p.customUnit = row.unit;
    p.customUnitValue = 2.0;
    EXPECT_EQ(p.CustomUnitLength(), 2.0 * row.metres);
  }
  // Outside the table the length is 1, whatever the number of units.
  for (const Int32 unit : {-1, 10, 1000}) {
    SCOPED_TRACE(unit);
    // CustomUnitMetres answers 0 for a code outside the table, yet CustomUnitLength then gives 1
    // rather than 7 × 0.
    EXPECT_EQ(CustomUnitMetres(unit), 0.0);
    cParameters p;
    p.customUnit = unit;
    p.customUnitValue = 7.0;
    EXPECT_EQ(p.CustomUnitLength(), 1.0);
  }
}

}  // namespace
