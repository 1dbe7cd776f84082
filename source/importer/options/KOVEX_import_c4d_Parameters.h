// The import options record: one per import, filled by the options dialog and the import
// driver, read by the reader and every scene builder.
#pragma once

#include <limits>

#include "host/string.h"
#include "host/types.h"

class BaseDocument;
class BaseObject;

// Entries of the custom unit table (`customUnit` values 0 to 9).
constexpr Int32 CUSTOM_UNIT_COUNT = 10;

// The values a number option can take (the options table gives each its own).
struct FloatRange {
  Float64 min, max;
  constexpr Bool Holds(Float64 v) const { return v >= min && v <= max; }
};
// Scales below this (10^-6 in single precision) are raised to it on OK.
inline constexpr Float64 MIN_IMPORT_SCALE = 9.999999974752427e-7;
// The scale an import with a custom unit keeps: the unit's own, which the dialog's limits do
// not bound.
inline constexpr FloatRange UNIT_SCALE_RANGE{MIN_IMPORT_SCALE, std::numeric_limits<Float64>::max()};

// Metres per custom unit: 0 kilometre ... 9 inch; 0.0 for a value outside the table.
Float64 CustomUnitMetres(Int32 unit);

// Where an import goes (`importMode`).
constexpr Int32 IMPORT_MODE_NEW_DOCUMENT = 0;
constexpr Int32 IMPORT_MODE_CURRENT_DOCUMENT = 1;
constexpr Int32 IMPORT_MODE_UPDATE = 2;  // into the objects of an earlier import

// The name separator of the defaults, also put back wherever the user leaves it empty.
inline constexpr char kDefaultSeparator[] = "::";

class cParameters {
 public:
  cParameters();
  ~cParameters() = default;
  cParameters(const cParameters&) = default;
  cParameters& operator=(const cParameters&) = default;

  // Writes the defaults of every stored option (the options table's) plus `effectiveScale` and `unitScale`; leaves
  // the file name, the mode, the preset counters and `nameSeparator`.
  void SetDefaults();

  // The length the options dialog divides by when a custom unit is used: `customUnitValue`
  // times the metres of `customUnit`, or 1 for a unit outside the table.
  Float64 CustomUnitLength() const;

  // Stores the options as a preset under the slot id of the world container 1027288 (made on
  // the first save); false only when that container cannot be made.
  Bool Save(Int32 slot, Bool listed, const String& name);
  // Reads the preset of that slot; a missing or mistyped entry gives its default. False when
  // there is no container (record unchanged) or no such slot (record reset to the defaults).
  Bool Load(Int32 slot);

  static constexpr Int32 OPTIONS_VERSION = 261;

  // Whether this import updates an earlier one.
  Bool Updating() const { return importMode == IMPORT_MODE_UPDATE; }
  // Whether the builders record their undo steps as they go. An update builds outside the
  // document and records the whole change when it merges.
  Bool UndoWhileBuilding() const { return useUndo && !Updating(); }

  Filename fileName;
  Int32 optionsVersion = OPTIONS_VERSION;
  Int32 importMode = IMPORT_MODE_CURRENT_DOCUMENT;
  // Fixed switches of the hierarchy builder: set here, never stored, shown or changed.
  Bool nameObjectsByGroup = true;
  Bool storyLayers = false;
  Bool classLayers = false;
  Bool groupNulls = true;
  Int32 presetCount = 0;
  Int32 firstPresetSlot = 0;
  Int32 lastPresetSlot = 0;
  // Stored options (each a row of the options table) and the two derived scales: SetDefaults
  // writes them all.
  Float64 userScale;
  Float64 effectiveScale;
  Float64 unitScale;
  Bool useCustomUnit;
  Float64 customUnitValue;
  Int32 customUnit;
  Bool groupByShader;
  Bool groupByStory;
  Bool groupByClass;
  Bool groupByLayer;
  Bool groupByElementName;
  String nameSeparator;
  String separator;
  Bool separatorSpaces;
  Bool importInstances;
  Bool option12106;
  Bool importLights;
  Bool importCameras;
  Bool importMaterials;
  Bool createMaterials;
  Bool mergeByGroup;
  // 0 on the shader group's null, 1 on each polygon object; where a run puts them is cImportRun's
  Int32 materialPlacement;
  Int32 textureProjection;  // 6 = UVW mapping
  Bool useTextures;
  Filename textureFolder;
  Bool createUvwTags;
  Float64 uvwScale;
  Bool phong;
  Float64 phongAngle;
  Bool breakPhong;
  Bool importNormals;
  Bool runNormalsCommand;
  Bool optimize;
  Bool optimizePoints;
  Bool optimizeUnusedPoints;
  Float64 optimizeTolerance;
  Bool optimizePolygons;
  Bool untriangulate;
  Bool untriangulateUseAngle;
  Bool untriangulateNgons;
  Float64 untriangulateAngle;
  Bool option12602;
  Bool useUndo;
  Bool removeEmptyPolygons;
  Bool sortHierarchy;
  Bool sortOnlyNewNulls;
  Bool moveToOrigin;
};
