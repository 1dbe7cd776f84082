// Typed reads of stored containers (presets, the product tag) that trust nothing: an entry
// that is missing, of another type or outside the values the option can take gives the
// caller's default.
#pragma once
#include "KOVEX_import_c4d_Parameters.h"
#include "host/container.h"

Bool ReadStoredBool(const BaseContainer& bc, Int32 id, Bool def);
Int32 ReadStoredInt32(const BaseContainer& bc, Int32 id, Int32 def);
// A drop-down's entry stored as base + entry: entries 0 to count - 1; any other gives def.
Int32 ReadStoredChoice(const BaseContainer& bc, Int32 id, Int32 count, Int32 def, Int32 base = 0);
// A number outside the range (never a NaN or an infinity) gives def.
Float ReadStoredFloat(const BaseContainer& bc, Int32 id, Float def, FloatRange range);
String ReadStoredString(const BaseContainer& bc, Int32 id, const String& def);
Filename ReadStoredFilename(const BaseContainer& bc, Int32 id, const Filename& def);

// Keys of a preset sub-container besides the option ids.
inline constexpr Int32 PRESET_NAME = 11401;    // String
inline constexpr Int32 PRESET_SLOT = 11402;    // Int32
inline constexpr Int32 PRESET_LISTED = 11403;  // Bool: shown in the dialog's preset list
