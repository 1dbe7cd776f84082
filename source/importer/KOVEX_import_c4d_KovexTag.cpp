/*
 * Defines the Kovex tag, which keeps a copy of the import options on the imported scene. Init
 * fills the tag's container with the cParameters defaults, and WriteOptionsToTag stores the
 * options of a finished import together with the file path and the loader's texts.
 * ReadOptionsFromTag reads the options back, checking each one's type and, for choices and floats,
 * its range, and falls back to the defaults. GetDDescription adds a product line and a rights line
 * to the loaded description, and GetDEnabling disables every parameter, so the tag only shows what
 * was used.
 */
#include "KOVEX_import_c4d_KovexTag.h"

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Presets.h"
#include "Zenkit_String.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/resource.h"

namespace {

// Shown in the tag's description as static text under KTAG_PRODUCT.
constexpr char kProductLine[] = "Kovex importer for Cinema4D v2.61";

// A null node gives a null container. Every caller here passes a tag, which is a BaseList2D, so
// the cast holds.
BaseContainer* ContainerOf(GeListNode* node) {
  return node ? static_cast<BaseList2D*>(node)->GetDataInstance() : nullptr;
}

// Adds a static text under its own id as group, unless the host asks for another parameter.
Bool AddStaticText(Description* description, Int32 id, const String& name) {
  const DescID cid(DescLevel(id, DTYPE_STATICTEXT, 0));
  // When the host asks for the description of one parameter only, it names that parameter here.
  // Any text that is not part of it is skipped with true, so GetDDescription goes on.
  const DescID* single = description->GetSingleDescID();
  if (single && !cid.IsPartOf(*single, nullptr)) return true;
  BaseContainer settings = GetCustomDataTypeDefault(DTYPE_STATICTEXT);
  settings.SetString(DESC_NAME, name);
  // A false result makes GetDDescription return early, without marking the description as loaded.
  return description->SetParameter(cid, settings, DescID(DescLevel(id)));
}

}  // namespace

// GetDDescription shows this as the tag's rights line. Unlike the product line, it goes through
// StrFromBit7Hex before it becomes a String.
String KovexRightsNotice() { return StrFromBit7Hex("Copyright \\u00A9 2024 Mardok. All rights reserved."); }

// Registered as the tag's allocator in RegisterKovexTag, so the host calls it for each new Kovex
// tag.
NodeData* cTagKovexPlugin::Alloc() { return HostNew<cTagKovexPlugin>(); }

// Writes the defaults of a fresh cParameters into a new tag. The separator, element-name, file,
// folder, version and info entries stay unset until WriteOptionsToTag runs. Until then
// ReadOptionsFromTag reads the defaults for the ones it reads.
Bool cTagKovexPlugin::Init(GeListNode* node) {
  BaseContainer* bc = ContainerOf(node);
  if (!bc) return false;
  const cParameters d;
  bc->SetFloat(KTAG_USER_SCALE, d.userScale);
  bc->SetBool(KTAG_USE_CUSTOM_UNIT, d.useCustomUnit);
  bc->SetFloat(KTAG_CUSTOM_UNIT_VALUE, d.customUnitValue);
  // Each choice is stored as its base plus the zero-based index, the layout ReadStoredChoice
  // undoes. For example, the default customUnit 2 is stored as KTAG_UNIT_BASE + 2.
  bc->SetInt32(KTAG_CUSTOM_UNIT, KTAG_UNIT_BASE + d.customUnit);
  bc->SetBool(KTAG_GROUP_SHADER, d.groupByShader);
  bc->SetBool(KTAG_GROUP_STORY, d.groupByStory);
  bc->SetBool(KTAG_GROUP_CLASS, d.groupByClass);
  bc->SetBool(KTAG_GROUP_LAYER, d.groupByLayer);
  bc->SetBool(KTAG_INSTANCES, d.importInstances);
  bc->SetBool(KTAG_LIGHTS, d.importLights);
  bc->SetBool(KTAG_CAMERAS, d.importCameras);
  bc->SetBool(KTAG_CREATE_MATERIALS, d.createMaterials);
  bc->SetInt32(KTAG_MATERIAL_PLACEMENT, KTAG_PLACEMENT_BASE + d.materialPlacement);
  bc->SetInt32(KTAG_PROJECTION, KTAG_PROJECTION_BASE + d.textureProjection);
  bc->SetBool(KTAG_USE_TEXTURES, d.useTextures);
  bc->SetFilename(KTAG_TEXTURE_FOLDER, d.textureFolder);
  bc->SetBool(KTAG_UVW_TAGS, d.createUvwTags);
  bc->SetFloat(KTAG_UVW_SCALE, d.uvwScale);
  bc->SetBool(KTAG_PHONG, d.phong);
  bc->SetFloat(KTAG_PHONG_ANGLE, d.phongAngle);
  bc->SetBool(KTAG_NORMALS_COMMAND, d.runNormalsCommand);
  bc->SetBool(KTAG_OPTIMIZE, d.optimize);
  bc->SetBool(KTAG_OPTIMIZE_POINTS, d.optimizePoints);
  bc->SetBool(KTAG_OPTIMIZE_UNUSED_POINTS, d.optimizeUnusedPoints);
  bc->SetFloat(KTAG_OPTIMIZE_TOLERANCE, d.optimizeTolerance);
  bc->SetBool(KTAG_OPTIMIZE_POLYGONS, d.optimizePolygons);
  bc->SetBool(KTAG_UNTRIANGULATE, d.untriangulate);
  bc->SetBool(KTAG_UNTRIANGULATE_USE_ANGLE, d.untriangulateUseAngle);
  bc->SetBool(KTAG_UNTRIANGULATE_NGONS, d.untriangulateNgons);
  bc->SetFloat(KTAG_UNTRIANGULATE_ANGLE, d.untriangulateAngle);
  bc->SetBool(KTAG_USE_UNDO, d.useUndo);
  bc->SetBool(KTAG_REMOVE_EMPTY_POLYGONS, d.removeEmptyPolygons);
  bc->SetBool(KTAG_SORT, d.sortHierarchy);
  bc->SetBool(KTAG_SORT_ONLY_NEW, d.sortOnlyNewNulls);
  bc->SetBool(KTAG_MOVE_TO_ORIGIN, d.moveToOrigin);
  // No import has run yet, so the origin starts at zero instead of a cParameters value.
  bc->SetFloat(KTAG_ORIGIN_X, 0.0);
  bc->SetFloat(KTAG_ORIGIN_Y, 0.0);
  bc->SetFloat(KTAG_ORIGIN_Z, 0.0);
  return true;
}

Bool cTagKovexPlugin::GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) {
  if (!description || !description->LoadDescription(ID_TAG_KOVEX)) return false;
  // A text that cannot be added ends the call with true, but without the LOADED flag and without
  // the base class call.
  if (!AddStaticText(description, KTAG_PRODUCT, String(kProductLine))) return true;
  if (!AddStaticText(description, KTAG_RIGHTS, KovexRightsNotice())) return true;
  flags |= DESCFLAGS_DESC::LOADED;
  return TagData::GetDDescription(node, description, flags);
}

// Returning false for every id shows all of the tag's parameters disabled, so the stored options
// cannot be edited on the tag.
Bool cTagKovexPlugin::GetDEnabling(GeListNode*, const DescID&, const GeData&, Int32, const BaseContainer*) {
  return false;
}

// Stores the options of a finished import. It is false only when the tag has no container or o is
// null. The loader may be null: the version and info texts then keep whatever the tag held before.
Bool WriteOptionsToTag(BaseTag* tag, const cParameters* o, const cLoader* loader) {
  BaseContainer* bc = ContainerOf(tag);
  if (!bc || !o) return false;
  bc->SetFloat(KTAG_USER_SCALE, o->userScale);
  bc->SetBool(KTAG_USE_CUSTOM_UNIT, o->useCustomUnit);
  bc->SetFloat(KTAG_CUSTOM_UNIT_VALUE, o->customUnitValue);
  bc->SetInt32(KTAG_CUSTOM_UNIT, KTAG_UNIT_BASE + o->customUnit);
  if (loader) bc->SetString(KTAG_VERSION_TEXT, loader->versionText);
  // The import file's path is kept as two strings, its directory and its file name.
  bc->SetString(KTAG_FOLDER, o->fileName.GetDirectory().GetString());
  bc->SetString(KTAG_FILE, o->fileName.GetFile().GetString());
  if (loader) bc->SetString(KTAG_INFO_TEXT, loader->infoText);
  bc->SetBool(KTAG_GROUP_STORY, o->groupByStory);
  bc->SetBool(KTAG_GROUP_CLASS, o->groupByClass);
  bc->SetBool(KTAG_GROUP_LAYER, o->groupByLayer);
  bc->SetBool(KTAG_GROUP_ELEMENT_NAME, o->groupByElementName);
  bc->SetBool(KTAG_GROUP_SHADER, o->groupByShader);
  bc->SetString(KTAG_SEPARATOR, o->separator);
  bc->SetBool(KTAG_SEPARATOR_SPACES, o->separatorSpaces);
  bc->SetInt32(KTAG_MATERIAL_PLACEMENT, KTAG_PLACEMENT_BASE + o->materialPlacement);
  bc->SetBool(KTAG_INSTANCES, o->importInstances);
  bc->SetBool(KTAG_LIGHTS, o->importLights);
  bc->SetBool(KTAG_CAMERAS, o->importCameras);
  bc->SetBool(KTAG_CREATE_MATERIALS, o->createMaterials);
  bc->SetInt32(KTAG_PROJECTION, KTAG_PROJECTION_BASE + o->textureProjection);
  bc->SetBool(KTAG_USE_TEXTURES, o->useTextures);
  bc->SetFilename(KTAG_TEXTURE_FOLDER, o->textureFolder);
  bc->SetBool(KTAG_UVW_TAGS, o->createUvwTags);
  bc->SetFloat(KTAG_UVW_SCALE, o->uvwScale);
  bc->SetBool(KTAG_PHONG, o->phong);
  bc->SetFloat(KTAG_PHONG_ANGLE, o->phongAngle);
  bc->SetBool(KTAG_NORMALS_COMMAND, o->runNormalsCommand);
  bc->SetBool(KTAG_OPTIMIZE, o->optimize);
  bc->SetBool(KTAG_OPTIMIZE_POINTS, o->optimizePoints);
  bc->SetBool(KTAG_OPTIMIZE_UNUSED_POINTS, o->optimizeUnusedPoints);
  bc->SetFloat(KTAG_OPTIMIZE_TOLERANCE, o->optimizeTolerance);
  bc->SetBool(KTAG_OPTIMIZE_POLYGONS, o->optimizePolygons);
  bc->SetBool(KTAG_UNTRIANGULATE, o->untriangulate);
  bc->SetBool(KTAG_UNTRIANGULATE_USE_ANGLE, o->untriangulateUseAngle);
  bc->SetBool(KTAG_UNTRIANGULATE_NGONS, o->untriangulateNgons);
  bc->SetFloat(KTAG_UNTRIANGULATE_ANGLE, o->untriangulateAngle);
  bc->SetBool(KTAG_USE_UNDO, o->useUndo);
  bc->SetBool(KTAG_REMOVE_EMPTY_POLYGONS, o->removeEmptyPolygons);
  bc->SetBool(KTAG_SORT, o->sortHierarchy);
  bc->SetBool(KTAG_SORT_ONLY_NEW, o->sortOnlyNewNulls);
  bc->SetBool(KTAG_MOVE_TO_ORIGIN, o->moveToOrigin);
  // Unlike Init, this stores the origin the import actually used.
  bc->SetFloat(KTAG_ORIGIN_X, o->origin.x);
  bc->SetFloat(KTAG_ORIGIN_Y, o->origin.y);
  bc->SetFloat(KTAG_ORIGIN_Z, o->origin.z);
  return true;
}

// Reads the options back into o. An entry that is absent, of another type or out of range takes
// the cParameters default. The path, the version and info texts and the origin are not read, so o
// keeps its own values for them.
Bool ReadOptionsFromTag(BaseTag* tag, cParameters* o) {
  const BaseContainer* bc = ContainerOf(tag);
  if (!bc || !o) return false;
  const cParameters d;
  // Read before userScale, because it chooses which range userScale is checked against.
  o->useCustomUnit = ReadStoredBool(*bc, KTAG_USE_CUSTOM_UNIT, d.useCustomUnit);
  // With a custom unit the import kept the unit's own scale here.
  o->userScale =
      ReadStoredFloat(*bc, KTAG_USER_SCALE, d.userScale, o->useCustomUnit ? UNIT_SCALE_RANGE : USER_SCALE_RANGE);
  o->customUnitValue = ReadStoredFloat(*bc, KTAG_CUSTOM_UNIT_VALUE, d.customUnitValue, CUSTOM_UNIT_VALUE_RANGE);
  // The stored value minus KTAG_UNIT_BASE must fall in 0 to CUSTOM_UNIT_COUNT - 1, or the default
  // unit is used.
  o->customUnit = ReadStoredChoice(*bc, KTAG_CUSTOM_UNIT, CUSTOM_UNIT_COUNT, d.customUnit, KTAG_UNIT_BASE);
  o->groupByStory = ReadStoredBool(*bc, KTAG_GROUP_STORY, d.groupByStory);
  o->groupByClass = ReadStoredBool(*bc, KTAG_GROUP_CLASS, d.groupByClass);
  o->groupByLayer = ReadStoredBool(*bc, KTAG_GROUP_LAYER, d.groupByLayer);
  o->groupByElementName = ReadStoredBool(*bc, KTAG_GROUP_ELEMENT_NAME, d.groupByElementName);
  o->groupByShader = ReadStoredBool(*bc, KTAG_GROUP_SHADER, d.groupByShader);
  o->separator = ReadStoredString(*bc, KTAG_SEPARATOR, d.separator);
  o->separatorSpaces = ReadStoredBool(*bc, KTAG_SEPARATOR_SPACES, d.separatorSpaces);
  o->materialPlacement =
      ReadStoredChoice(*bc, KTAG_MATERIAL_PLACEMENT, MATERIAL_PLACEMENT_COUNT, d.materialPlacement, KTAG_PLACEMENT_BASE);
  o->importInstances = ReadStoredBool(*bc, KTAG_INSTANCES, d.importInstances);
  o->importLights = ReadStoredBool(*bc, KTAG_LIGHTS, d.importLights);
  o->importCameras = ReadStoredBool(*bc, KTAG_CAMERAS, d.importCameras);
  o->createMaterials = ReadStoredBool(*bc, KTAG_CREATE_MATERIALS, d.createMaterials);
  o->textureProjection =
      ReadStoredChoice(*bc, KTAG_PROJECTION, TEXTURE_PROJECTION_COUNT, d.textureProjection, KTAG_PROJECTION_BASE);
  o->useTextures = ReadStoredBool(*bc, KTAG_USE_TEXTURES, d.useTextures);
  // Accepts an entry stored either as a Filename or as a String.
  o->textureFolder = ReadStoredFilename(*bc, KTAG_TEXTURE_FOLDER, d.textureFolder);
  o->createUvwTags = ReadStoredBool(*bc, KTAG_UVW_TAGS, d.createUvwTags);
  o->uvwScale = ReadStoredFloat(*bc, KTAG_UVW_SCALE, d.uvwScale, UVW_SCALE_RANGE);
  o->phong = ReadStoredBool(*bc, KTAG_PHONG, d.phong);
  o->phongAngle = ReadStoredFloat(*bc, KTAG_PHONG_ANGLE, d.phongAngle, PHONG_ANGLE_RANGE);
  o->runNormalsCommand = ReadStoredBool(*bc, KTAG_NORMALS_COMMAND, d.runNormalsCommand);
  o->optimize = ReadStoredBool(*bc, KTAG_OPTIMIZE, d.optimize);
  o->optimizePoints = ReadStoredBool(*bc, KTAG_OPTIMIZE_POINTS, d.optimizePoints);
  o->optimizeUnusedPoints = ReadStoredBool(*bc, KTAG_OPTIMIZE_UNUSED_POINTS, d.optimizeUnusedPoints);
  o->optimizeTolerance = ReadStoredFloat(*bc, KTAG_OPTIMIZE_TOLERANCE, d.optimizeTolerance, OPTIMIZE_TOLERANCE_RANGE);
  o->optimizePolygons = ReadStoredBool(*bc, KTAG_OPTIMIZE_POLYGONS, d.optimizePolygons);
  o->untriangulate = ReadStoredBool(*bc, KTAG_UNTRIANGULATE, d.untriangulate);
  o->untriangulateUseAngle = ReadStoredBool(*bc, KTAG_UNTRIANGULATE_USE_ANGLE, d.untriangulateUseAngle);
  o->untriangulateNgons = ReadStoredBool(*bc, KTAG_UNTRIANGULATE_NGONS, d.untriangulateNgons);
  o->untriangulateAngle = ReadStoredFloat(*bc, KTAG_UNTRIANGULATE_ANGLE, d.untriangulateAngle, UNTRIANGULATE_ANGLE_RANGE);
  o->useUndo = ReadStoredBool(*bc, KTAG_USE_UNDO, d.useUndo);
  o->removeEmptyPolygons = ReadStoredBool(*bc, KTAG_REMOVE_EMPTY_POLYGONS, d.removeEmptyPolygons);
  o->sortHierarchy = ReadStoredBool(*bc, KTAG_SORT, d.sortHierarchy);
  o->sortOnlyNewNulls = ReadStoredBool(*bc, KTAG_SORT_ONLY_NEW, d.sortOnlyNewNulls);
  o->moveToOrigin = ReadStoredBool(*bc, KTAG_MOVE_TO_ORIGIN, d.moveToOrigin);
  return true;
}

// An empty name means the string resource did not load, and the tag is then not registered. The
// tag's description resource is tkovextag and its icon is Kovex_tag.tif.
Bool RegisterKovexTag() {
  const String name = GeLoadString(IDS_TAG_KOVEX);
  if (name.IsEmpty()) return false;
  return RegisterTagPlugin(ID_TAG_KOVEX, name, TAG_VISIBLE, cTagKovexPlugin::Alloc, String("tkovextag"),
                           AutoBitmap(String("Kovex_tag.tif")), 0);
}
