/*
 * Reads typed values from a BaseContainer with fallbacks. It also saves and loads cParameters as
 * presets in the world plugin data under ID_WORLD_PRESETS, one sub-container per slot.
 * ForEachStoredOption pairs each stored id with its field once, so Save (through Writer) and Load
 * (through a generic lambda) handle the same ids in the same order. An id added there is written
 * and read alike. Load checks each value's type, and for choices and floats its range, and falls
 * back to the defaults of a fresh cParameters.
 */
#include "KOVEX_import_c4d_Presets.h"

#include <limits>
#include <type_traits>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "host/prefs.h"

Bool ReadStoredBool(const BaseContainer& bc, Int32 id, Bool def) {
  // The host container keeps a Bool as DA_LONG, so a Bool is recognised by that type, and any
  // non-zero value counts as true.
  return bc.GetType(id) == DA_LONG ? bc.GetInt32(id) != 0 : def;
}

Int32 ReadStoredInt32(const BaseContainer& bc, Int32 id, Int32 def) {
  return bc.GetType(id) == DA_LONG ? bc.GetInt32(id) : def;
}

Int32 ReadStoredChoice(const BaseContainer& bc, Int32 id, Int32 count, Int32 def, Int32 base) {
  // The subtraction runs in Int64, so an extreme stored value cannot overflow. With count 10, a
  // stored base + 3 gives 3, while base + 12 or anything below base gives def. A missing id reads
  // as base + def and so gives def.
  const Int64 entry = static_cast<Int64>(ReadStoredInt32(bc, id, base + def)) - base;
  return entry >= 0 && entry < count ? static_cast<Int32>(entry) : def;
}

Float ReadStoredFloat(const BaseContainer& bc, Int32 id, Float def, FloatRange range) {
  // Only a DA_REAL entry is read. An Int32 stored under a float id also falls back to def.
  if (bc.GetType(id) != DA_REAL) return def;
  const Float v = bc.GetFloat(id);
  return range.Holds(v) ? v : def;
}

String ReadStoredString(const BaseContainer& bc, Int32 id, const String& def) {
  return bc.GetType(id) == DA_STRING ? bc.GetString(id) : def;
}

Filename ReadStoredFilename(const BaseContainer& bc, Int32 id, const Filename& def) {
  const Int32 type = bc.GetType(id);
  // A path stored as a plain DA_STRING is also read, through GetFilename.
  return type == DA_FILENAME || type == DA_STRING ? bc.GetFilename(id) : def;
}

namespace {

// Entries of the drop-down that stores its choice under the id (the only Int32 options).
Int32 ChoiceCount(Int32 id) {
  switch (id) {
    case 12409: return CUSTOM_UNIT_COUNT;
    case 12107: return MATERIAL_PLACEMENT_COUNT;
    case 12206: return TEXTURE_PROJECTION_COUNT;
    default: return 0;
  }
}

// What the number field that stores its value under the id can hold (every Float option).
FloatRange RangeOf(Int32 id) {
  switch (id) {
    case 12405: return USER_SCALE_RANGE;
    case 12408: return CUSTOM_UNIT_VALUE_RANGE;
    case 12381: return UVW_SCALE_RANGE;
    case 12371: return PHONG_ANGLE_RANGE;
    case 12505: return OPTIMIZE_TOLERANCE_RANGE;
    case 12513: return UNTRIANGULATE_ANGLE_RANGE;
    default: return FINITE_RANGE;
  }
}

// Calls `f(id, field of each record...)` for every stored option, in the order a preset is
// written.
template <typename F, typename... Records>
void ForEachStoredOption(F&& f, Records&... p) {
  f(12405, p.userScale...);
  f(12407, p.useCustomUnit...);
  f(12408, p.customUnitValue...);
  f(12409, p.customUnit...);
  f(12101, p.groupByStory...);
  f(12102, p.groupByClass...);
  f(12103, p.groupByLayer...);
  f(12110, p.groupByElementName...);
  f(12104, p.groupByShader...);
  f(12112, p.separator...);
  f(12113, p.separatorSpaces...);
  f(12107, p.materialPlacement...);
  f(12105, p.importInstances...);
  f(12106, p.option12106...);
  f(12301, p.importLights...);
  f(12302, p.importCameras...);
  f(12210, p.importMaterials...);
  f(12201, p.createMaterials...);
  f(12203, p.mergeByGroup...);
  f(12206, p.textureProjection...);
  f(12204, p.useTextures...);
  f(12205, p.textureFolder...);
  f(12380, p.createUvwTags...);
  f(12381, p.uvwScale...);
  f(12370, p.phong...);
  f(12371, p.phongAngle...);
  f(12372, p.breakPhong...);
  f(12303, p.importNormals...);
  f(12304, p.runNormalsCommand...);
  f(12501, p.optimize...);
  f(12504, p.optimizePoints...);
  f(12503, p.optimizeUnusedPoints...);
  f(12505, p.optimizeTolerance...);
  f(12502, p.optimizePolygons...);
  f(12510, p.untriangulate...);
  f(12511, p.untriangulateUseAngle...);
  f(12512, p.untriangulateNgons...);
  f(12513, p.untriangulateAngle...);
  f(12602, p.option12602...);
  f(12601, p.useUndo...);
  f(12606, p.removeEmptyPolygons...);
  f(12603, p.sortHierarchy...);
  f(12604, p.sortOnlyNewNulls...);
  f(12605, p.moveToOrigin...);
}

// The overload is chosen by the field's type, so each option is stored with the container type its
// reader in Load expects.
struct Writer {
  BaseContainer& bc;
  void operator()(Int32 id, Bool v) const { bc.SetBool(id, v); }
  void operator()(Int32 id, Int32 v) const { bc.SetInt32(id, v); }
  void operator()(Int32 id, Float64 v) const { bc.SetFloat(id, v); }
  void operator()(Int32 id, const String& v) const { bc.SetString(id, v); }
  void operator()(Int32 id, const Filename& v) const { bc.SetFilename(id, v); }
};

}  // namespace

// Creates the world data on first use with the last-import slot first, the defaults slot highest
// and a listed count of 1. It then writes the preset into its slot. Only a listed slot above the
// highest one grows the count and becomes the highest. The member counters are refreshed from the
// world data in every listed case.
Bool cParameters::Save(Int32 slot, Bool listed, const String& name) {
  BaseContainer* world = GetWorldPluginData(ID_WORLD_PRESETS);
  if (!world) {
    BaseContainer fresh;
    fresh.SetInt32(PRESETS_FIRST_SLOT, PRESET_SLOT_LAST_IMPORT);
    fresh.SetInt32(PRESETS_HIGHEST_SLOT, PRESET_SLOT_DEFAULTS);
    fresh.SetInt32(PRESETS_LISTED_COUNT, 1);
    SetWorldPluginData(ID_WORLD_PRESETS, fresh, false);
    world = GetWorldPluginData(ID_WORLD_PRESETS);
    if (!world) return false;
  }

  BaseContainer preset;
  // Starting from the slot's old container keeps any entries that ForEachStoredOption does not
  // write.
  if (const BaseContainer* old = world->GetContainerInstance(slot)) preset = *old;
  preset.SetString(PRESET_NAME, name);
  preset.SetInt32(PRESET_SLOT, slot);
  preset.SetBool(PRESET_LISTED, listed);
  ForEachStoredOption(Writer{preset}, *this);
  world->SetContainer(slot, preset);

  if (!listed) return true;
  presetCount = world->GetInt32(PRESETS_LISTED_COUNT);
  firstPresetSlot = world->GetInt32(PRESETS_FIRST_SLOT);
  lastPresetSlot = world->GetInt32(PRESETS_HIGHEST_SLOT);
  // For example, with highest slot 5, saving slot 6 raises the count and makes 6 the highest,
  // while saving slot 3 leaves both unchanged.
  if (lastPresetSlot >= slot) return true;
  // Damaged preferences may hold any count (the dialog counts its list again when it fills it).
  if (presetCount < std::numeric_limits<Int32>::max()) ++presetCount;
  firstPresetSlot = PRESET_SLOT_LAST_IMPORT;
  lastPresetSlot = slot;
  world->SetInt32(PRESETS_LISTED_COUNT, presetCount);
  world->SetInt32(PRESETS_FIRST_SLOT, firstPresetSlot);
  world->SetInt32(PRESETS_HIGHEST_SLOT, lastPresetSlot);
  // Writes the changed counters back as world plugin data.
  SetWorldPluginData(ID_WORLD_PRESETS, *world, false);
  return true;
}

// False without world data, leaving the options as they were. False also for an empty slot, but
// then the options are reset to their defaults first.
Bool cParameters::Load(Int32 slot) {
  const BaseContainer* world = GetWorldPluginData(ID_WORLD_PRESETS);
  if (!world) return false;
  const BaseContainer* preset = world->GetContainerInstance(slot);
  if (!preset) {
    SetDefaults();
    return false;
  }
  // A preset of an older or foreign version, or damaged preferences, may lack ids, hold other
  // types or values the dialog cannot hold.
  const cParameters defaults;
  auto read = [preset](Int32 id, auto& field, const auto& def) {
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<T, Bool>) field = ReadStoredBool(*preset, id, def);
    else if constexpr (std::is_same_v<T, Int32>) field = ReadStoredChoice(*preset, id, ChoiceCount(id), def);
    else if constexpr (std::is_same_v<T, Float64>) field = ReadStoredFloat(*preset, id, def, RangeOf(id));
    else if constexpr (std::is_same_v<T, String>) field = ReadStoredString(*preset, id, def);
    else field = ReadStoredFilename(*preset, id, def);
  };
  ForEachStoredOption(read, *this, defaults);
  // unitScale is not stored in a preset, so each load starts it at 1.0.
  unitScale = 1.0;
  return true;
}
