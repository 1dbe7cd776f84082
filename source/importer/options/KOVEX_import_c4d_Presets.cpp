/*
 * Reads typed container entries with a fallback to the caller's default, and saves and loads whole
 * presets in the world plugin container. Save creates that container on first use. It starts from
 * any preset already in the slot, writes every option row, and for a listed slot past the highest
 * known one updates the count and slot range. Load reads every row through LoadOption, so damaged
 * entries come back as defaults.
 */
#include "KOVEX_import_c4d_Presets.h"

#include <limits>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Options.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "host/prefs.h"

Bool ReadStoredBool(const BaseContainer& bc, Int32 id, Bool def) {
  // A flag is accepted only from an entry of type DA_LONG. Any nonzero value reads as true.
  return bc.GetType(id) == DA_LONG ? bc.GetInt32(id) != 0 : def;
}

Int32 ReadStoredInt32(const BaseContainer& bc, Int32 id, Int32 def) {
  return bc.GetType(id) == DA_LONG ? bc.GetInt32(id) : def;
}

Int32 ReadStoredChoice(const BaseContainer& bc, Int32 id, Int32 count, Int32 def, Int32 base) {
  // The read is widened to Int64 so subtracting the base cannot overflow. A missing entry reads as
  // base + def, which gives def. For example, with base 0 and count 9, a stored 12 fails the check
  // and gives the default 6.
  const Int64 entry = static_cast<Int64>(ReadStoredInt32(bc, id, base + def)) - base;
  return entry >= 0 && entry < count ? static_cast<Int32>(entry) : def;
}

Float ReadStoredFloat(const BaseContainer& bc, Int32 id, Float def, FloatRange range) {
  // Holds tests with >= and <=, so a NaN fails both comparisons and gives def.
  if (bc.GetType(id) != DA_REAL) return def;
  const Float v = bc.GetFloat(id);
  return range.Holds(v) ? v : def;
}

String ReadStoredString(const BaseContainer& bc, Int32 id, const String& def) {
  return bc.GetType(id) == DA_STRING ? bc.GetString(id) : def;
}

Filename ReadStoredFilename(const BaseContainer& bc, Int32 id, const Filename& def) {
  const Int32 type = bc.GetType(id);
  // A path stored as a string is accepted as well as one stored as a filename.
  return type == DA_FILENAME || type == DA_STRING ? bc.GetFilename(id) : def;
}

Bool cParameters::Save(Int32 slot, Bool listed, const String& name) {
  BaseContainer* world = GetWorldPluginData(ID_WORLD_PRESETS);
  if (!world) {
    BaseContainer fresh;
    // Seeds the new container: first slot, highest slot and a listed count of 1.
    fresh.SetInt32(PRESETS_FIRST_SLOT, PRESET_SLOT_LAST_IMPORT);
    fresh.SetInt32(PRESETS_HIGHEST_SLOT, PRESET_SLOT_DEFAULTS);
    fresh.SetInt32(PRESETS_LISTED_COUNT, 1);
    SetWorldPluginData(ID_WORLD_PRESETS, fresh, false);
    // Fetched again so that later writes go to the container the host now keeps.
    world = GetWorldPluginData(ID_WORLD_PRESETS);
    if (!world) return false;
  }

  BaseContainer preset;
  // Starting from the old preset keeps any keys in it other than the ones written below.
  if (const BaseContainer* old = world->GetContainerInstance(slot)) preset = *old;
  preset.SetString(PRESET_NAME, name);
  preset.SetInt32(PRESET_SLOT, slot);
  preset.SetBool(PRESET_LISTED, listed);
  for (const OptionSpec& o : kOptions) StoreOption(o, *this, preset, o.id);
  world->SetContainer(slot, preset);

  // An unlisted preset leaves the counters in both the world container and the record unchanged.
  if (!listed) return true;
  presetCount = world->GetInt32(PRESETS_LISTED_COUNT);
  firstPresetSlot = world->GetInt32(PRESETS_FIRST_SLOT);
  lastPresetSlot = world->GetInt32(PRESETS_HIGHEST_SLOT);
  // The slot is already within the known range, so the record now holds the stored counters and
  // nothing more changes.
  if (lastPresetSlot >= slot) return true;
  // Damaged preferences may hold any count (the dialog counts its list again when it fills it).
  if (presetCount < std::numeric_limits<Int32>::max()) ++presetCount;
  firstPresetSlot = PRESET_SLOT_LAST_IMPORT;
  lastPresetSlot = slot;
  world->SetInt32(PRESETS_LISTED_COUNT, presetCount);
  world->SetInt32(PRESETS_FIRST_SLOT, firstPresetSlot);
  world->SetInt32(PRESETS_HIGHEST_SLOT, lastPresetSlot);
  // Stores the changed counters back as the world plugin data.
  SetWorldPluginData(ID_WORLD_PRESETS, *world, false);
  return true;
}

Bool cParameters::Load(Int32 slot) {
  const BaseContainer* world = GetWorldPluginData(ID_WORLD_PRESETS);
  if (!world) return false;
  const BaseContainer* preset = world->GetContainerInstance(slot);
  if (!preset) {
    // There is no such slot, so the record is reset to the defaults and false is returned.
    SetDefaults();
    return false;
  }
  // A preset of an older or foreign version, or damaged preferences, may lack ids, hold other
  // types or values the dialog cannot hold.
  for (const OptionSpec& o : kOptions) LoadOption(o, *preset, o.id, *this);
  // unitScale is not a stored option, so it goes back to 1. effectiveScale keeps whatever value it
  // had.
  unitScale = 1.0;
  return true;
}
