// The stored import options in one table: for each, its id (the options dialog's gadget and
// the key in a preset), the field of cParameters it fills, its kind with the values it can
// take, its default, and where the product tag keeps it. The dialog, the presets, the product
// tag and cParameters::SetDefaults all read this table. A lookup by id (OptionOf) of an id the
// table lacks does not build, and neither does a row that contradicts itself (checks in the
// .cpp).
#pragma once
#include <numbers>
#include <variant>

#include "KOVEX_import_c4d_Dialog.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "host/container.h"

// Options kept in presets only, without a gadget (the others' ids are the options dialog's
// OPT_* gadgets).
inline constexpr Int32 OPT_OPTION12106 = 12106;
inline constexpr Int32 OPT_MERGE_BY_GROUP = 12203;
inline constexpr Int32 OPT_IMPORT_NORMALS = 12303;
inline constexpr Int32 OPT_OPTION12602 = 12602;

// The kinds of option, each with the values it can take and its default. A stored value
// outside them (a drop-down's entry past its last, a number beyond the field's limits) is
// damage and reads as the default.
struct FlagOption {  // check box
  Bool cParameters::*field;
  Bool def;
};
struct ChoiceOption {  // drop-down: entries 0 to count - 1
  Int32 cParameters::*field;
  Int32 count;
  Int32 def;
};
struct NumberOption {  // number field: its limits, angles in radians
  Float64 cParameters::*field;
  FloatRange range;
  Float64 def;
};
struct TextOption {
  String cParameters::*field;
  const char* def;
};
struct PathOption {
  Filename cParameters::*field;
  const char* def;
};
using OptionKind = std::variant<FlagOption, ChoiceOption, NumberOption, TextOption, PathOption>;

// Where the product tag keeps an option: its parameter (0: the tag does not keep it), for a
// drop-down the value that stands for entry 0 (the tag holds base + entry), and the place the
// option takes among the parameters a new tag writes (saved documents list them in that
// order); NOT_ON_NEW_TAG: a new tag lacks it until an import writes it.
inline constexpr Int32 NOT_ON_NEW_TAG = -1;
struct OptionTagEntry {
  Int32 id = 0;
  Int32 newTagPlace = NOT_ON_NEW_TAG;
  Int32 base = 0;
};

struct OptionSpec {
  Int32 id;
  OptionKind kind;
  OptionTagEntry tag;
  Bool hasGadget;  // false: kept in presets only
};

inline constexpr OptionTagEntry NOT_IN_TAG{};
inline constexpr Bool NO_GADGET = false;

constexpr OptionSpec FlagRow(Int32 id, Bool cParameters::*field, Bool def, OptionTagEntry tag = NOT_IN_TAG,
                             Bool hasGadget = true) {
  return {id, FlagOption{field, def}, tag, hasGadget};
}
constexpr OptionSpec ChoiceRow(Int32 id, Int32 cParameters::*field, Int32 count, Int32 def, OptionTagEntry tag) {
  return {id, ChoiceOption{field, count, def}, tag, true};
}
constexpr OptionSpec NumberRow(Int32 id, Float64 cParameters::*field, FloatRange range, Float64 def,
                               OptionTagEntry tag) {
  return {id, NumberOption{field, range, def}, tag, true};
}
constexpr OptionSpec TextRow(Int32 id, String cParameters::*field, const char* def, OptionTagEntry tag) {
  return {id, TextOption{field, def}, tag, true};
}
constexpr OptionSpec PathRow(Int32 id, Filename cParameters::*field, const char* def, OptionTagEntry tag) {
  return {id, PathOption{field, def}, tag, true};
}

// One degree in radians.
inline constexpr Float64 DEGREE = std::numbers::pi / 180.0;

// Every stored option, in the order a preset and the product tag write them. A row: id, field,
// limits or number of entries, default, product tag entry {parameter, place on a new tag, base}.
inline constexpr OptionSpec kOptions[] = {
    NumberRow(OPT_USER_SCALE, &cParameters::userScale, {0.0001, 1000.0}, 1.0, {KTAG_USER_SCALE, 0}),
    FlagRow(OPT_USE_CUSTOM_UNIT, &cParameters::useCustomUnit, false, {KTAG_USE_CUSTOM_UNIT, 1}),
    NumberRow(OPT_CUSTOM_UNIT_VALUE, &cParameters::customUnitValue, {0.1, 1000.0}, 1.0, {KTAG_CUSTOM_UNIT_VALUE, 2}),
    // 2: centimetre
    ChoiceRow(OPT_CUSTOM_UNIT, &cParameters::customUnit, CUSTOM_UNIT_COUNT, 2, {KTAG_CUSTOM_UNIT, 3, KTAG_UNIT_BASE}),
    FlagRow(OPT_GROUP_STORY, &cParameters::groupByStory, false, {KTAG_GROUP_STORY, 5}),
    FlagRow(OPT_GROUP_CLASS, &cParameters::groupByClass, false, {KTAG_GROUP_CLASS, 6}),
    FlagRow(OPT_GROUP_LAYER, &cParameters::groupByLayer, true, {KTAG_GROUP_LAYER, 7}),
    FlagRow(OPT_GROUP_ELEMENT_NAME, &cParameters::groupByElementName, false, {KTAG_GROUP_ELEMENT_NAME}),
    FlagRow(OPT_GROUP_SHADER, &cParameters::groupByShader, true, {KTAG_GROUP_SHADER, 4}),
    TextRow(OPT_SEPARATOR, &cParameters::separator, kDefaultSeparator, {KTAG_SEPARATOR}),
    FlagRow(OPT_SEPARATOR_SPACES, &cParameters::separatorSpaces, true, {KTAG_SEPARATOR_SPACES}),
    // 0 on the shader group's null, 1 on each polygon object
    ChoiceRow(OPT_MATERIAL_PLACEMENT, &cParameters::materialPlacement, 2, 0,
              {KTAG_MATERIAL_PLACEMENT, 12, KTAG_PLACEMENT_BASE}),
    FlagRow(OPT_INSTANCES, &cParameters::importInstances, true, {KTAG_INSTANCES, 8}),
    FlagRow(OPT_OPTION12106, &cParameters::option12106, false, NOT_IN_TAG, NO_GADGET),
    FlagRow(OPT_LIGHTS, &cParameters::importLights, true, {KTAG_LIGHTS, 9}),
    FlagRow(OPT_CAMERAS, &cParameters::importCameras, true, {KTAG_CAMERAS, 10}),
    FlagRow(OPT_IMPORT_MATERIALS, &cParameters::importMaterials, true),
    FlagRow(OPT_CREATE_MATERIALS, &cParameters::createMaterials, true, {KTAG_CREATE_MATERIALS, 11}),
    FlagRow(OPT_MERGE_BY_GROUP, &cParameters::mergeByGroup, false, NOT_IN_TAG, NO_GADGET),
    // 0 spherical to 8 camera mapping; 6: UVW mapping
    ChoiceRow(OPT_PROJECTION, &cParameters::textureProjection, 9, 6, {KTAG_PROJECTION, 13, KTAG_PROJECTION_BASE}),
    FlagRow(OPT_USE_TEXTURES, &cParameters::useTextures, true, {KTAG_USE_TEXTURES, 14}),
    PathRow(OPT_TEXTURE_FOLDER, &cParameters::textureFolder, "tex", {KTAG_TEXTURE_FOLDER, 15}),
    FlagRow(OPT_UVW_TAGS, &cParameters::createUvwTags, true, {KTAG_UVW_TAGS, 16}),
    NumberRow(OPT_UVW_SCALE, &cParameters::uvwScale, {0.001, 10000.0}, 1.0, {KTAG_UVW_SCALE, 17}),
    FlagRow(OPT_PHONG, &cParameters::phong, true, {KTAG_PHONG, 18}),
    NumberRow(OPT_PHONG_ANGLE, &cParameters::phongAngle, {0.0, std::numbers::pi}, 30.0 * DEGREE,
              {KTAG_PHONG_ANGLE, 19}),
    FlagRow(OPT_BREAK_PHONG, &cParameters::breakPhong, true),
    FlagRow(OPT_IMPORT_NORMALS, &cParameters::importNormals, true, NOT_IN_TAG, NO_GADGET),
    FlagRow(OPT_NORMALS_COMMAND, &cParameters::runNormalsCommand, true, {KTAG_NORMALS_COMMAND, 20}),
    FlagRow(OPT_OPTIMIZE, &cParameters::optimize, true, {KTAG_OPTIMIZE, 21}),
    FlagRow(OPT_OPTIMIZE_POINTS, &cParameters::optimizePoints, true, {KTAG_OPTIMIZE_POINTS, 22}),
    FlagRow(OPT_OPTIMIZE_UNUSED_POINTS, &cParameters::optimizeUnusedPoints, true, {KTAG_OPTIMIZE_UNUSED_POINTS, 23}),
    NumberRow(OPT_OPTIMIZE_TOLERANCE, &cParameters::optimizeTolerance, {0.0, 10000.0}, 0.01,
              {KTAG_OPTIMIZE_TOLERANCE, 24}),
    FlagRow(OPT_OPTIMIZE_POLYGONS, &cParameters::optimizePolygons, true, {KTAG_OPTIMIZE_POLYGONS, 25}),
    FlagRow(OPT_UNTRIANGULATE, &cParameters::untriangulate, true, {KTAG_UNTRIANGULATE, 26}),
    FlagRow(OPT_UNTRIANGULATE_USE_ANGLE, &cParameters::untriangulateUseAngle, true, {KTAG_UNTRIANGULATE_USE_ANGLE, 27}),
    FlagRow(OPT_UNTRIANGULATE_NGONS, &cParameters::untriangulateNgons, false, {KTAG_UNTRIANGULATE_NGONS, 28}),
    NumberRow(OPT_UNTRIANGULATE_ANGLE, &cParameters::untriangulateAngle, {0.0, std::numbers::pi / 2}, 0.1 * DEGREE,
              {KTAG_UNTRIANGULATE_ANGLE, 29}),
    FlagRow(OPT_OPTION12602, &cParameters::option12602, true, NOT_IN_TAG, NO_GADGET),
    FlagRow(OPT_USE_UNDO, &cParameters::useUndo, true, {KTAG_USE_UNDO, 30}),
    FlagRow(OPT_REMOVE_EMPTY_POLYGONS, &cParameters::removeEmptyPolygons, false, {KTAG_REMOVE_EMPTY_POLYGONS, 31}),
    FlagRow(OPT_SORT, &cParameters::sortHierarchy, true, {KTAG_SORT, 32}),
    FlagRow(OPT_SORT_ONLY_NEW, &cParameters::sortOnlyNewNulls, true, {KTAG_SORT_ONLY_NEW, 33}),
    FlagRow(OPT_MOVE_TO_ORIGIN, &cParameters::moveToOrigin, false, {KTAG_MOVE_TO_ORIGIN, 34}),
};

// The row of an option id, at build time: an id the table lacks is a build error.
consteval const OptionSpec& OptionOf(Int32 id) {
  for (const OptionSpec& o : kOptions)
    if (o.id == id) return o;
  throw "the option id has no row in kOptions";
}

// Calls the matching one of several lambdas for a row's kind.
template <typename... F>
struct OptionVisitor : F... {
  using F::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's arguments (clang before 17).
template <typename... F>
OptionVisitor(F...) -> OptionVisitor<F...>;

// Writes the option's default into the record.
void SetOptionDefault(const OptionSpec& o, cParameters& to);
// Writes the option's field of `from` into bc under key, a drop-down as base + entry.
void StoreOption(const OptionSpec& o, const cParameters& from, BaseContainer& bc, Int32 key, Int32 base = 0);
// Reads it back into the field of `to`; an entry that is missing, of another type or outside
// the option's values gives the default.
void LoadOption(const OptionSpec& o, const BaseContainer& bc, Int32 key, cParameters& to, Int32 base = 0);
