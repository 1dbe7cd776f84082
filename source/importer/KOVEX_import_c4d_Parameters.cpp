/*
 * Holds the table from a custom unit index to its length in metres, and the default value of every
 * cParameters option. The constructor applies those defaults. CustomUnitLength turns the chosen
 * unit and its count into a length in metres.
 */
#include "KOVEX_import_c4d_Parameters.h"

namespace {

constexpr Float64 kUnitMetres[CUSTOM_UNIT_COUNT] = {
    1000.0,       // kilometre
    1.0,          // metre
    0.01,         // centimetre
    0.001,        // millimetre
    0.000001,     // micrometre
    0.000000001,  // nanometre
    1609.344,     // mile
    0.9144,       // yard
    0.3048,       // foot
    0.0254,       // inch
};

// Radians per degree. The angle options are kept in radians.
constexpr Float64 kDegree = 0.017453292519943295;

}  // namespace

Float64 CustomUnitMetres(Int32 unit) {
  // An index outside the table gives 0, which CustomUnitLength treats as no unit.
  return unit >= 0 && unit < CUSTOM_UNIT_COUNT ? kUnitMetres[unit] : 0.0;
}

cParameters::cParameters() {
  SetDefaults();
}

Float64 cParameters::CustomUnitLength() const {
  const Float64 metres = CustomUnitMetres(customUnit);
  // For example, customUnitValue 2 with unit 9 (inch) gives 2 × 0.0254 = 0.0508. An invalid unit
  // gives 1.0 whatever the value.
  return metres > 0.0 ? customUnitValue * metres : 1.0;
}

void cParameters::SetDefaults() {
  userScale = 1.0;
  effectiveScale = 1.0;
  unitScale = 1.0;
  useCustomUnit = false;
  customUnitValue = 1.0;
  // Index 2 in kUnitMetres, the centimetre.
  customUnit = 2;
  groupByShader = true;
  groupByStory = false;
  groupByClass = false;
  groupByLayer = true;
  groupByElementName = false;
  separator = String(kDefaultSeparator);
  separatorSpaces = true;
  importInstances = true;
  option12106 = false;
  importLights = true;
  importCameras = true;
  importMaterials = true;
  createMaterials = true;
  mergeByGroup = false;
  materialPlacement = 0;
  textureProjection = 6;
  useTextures = true;
  textureFolder = Filename("tex");
  createUvwTags = true;
  uvwScale = 1.0;
  phong = true;
  // 30 degrees, about 0.5236 radians.
  phongAngle = 30.0 * kDegree;
  breakPhong = true;
  importNormals = true;
  runNormalsCommand = true;
  optimize = true;
  optimizePoints = true;
  optimizeUnusedPoints = true;
  optimizeTolerance = 0.01;
  optimizePolygons = true;
  untriangulate = true;
  untriangulateUseAngle = true;
  untriangulateNgons = false;
  untriangulateAngle = 0.1 * kDegree;
  option12602 = true;
  useUndo = true;
  removeEmptyPolygons = false;
  sortHierarchy = true;
  sortOnlyNewNulls = true;
  moveToOrigin = false;
}
