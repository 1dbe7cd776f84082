/*
 * The mapping tables: per-variant maps of enumeration values, light channels, shader records and
 * default sets, each keyed by the upper-cased variant name. The constructor builds them in a fixed
 * order, and the Find lookups read them afterwards. The creators share one pattern: look up the
 * upper-cased key, print a duplicate message and return either the existing entry or null,
 * otherwise insert. Shader records live on the heap and are filed twice, by name and by id; the
 * by-name map owns them. String defaults are upper-cased and length defaults scaled when added, so
 * they compare with converted file values.
 */
#include "KOVEX_xml_Map.h"

#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "host/memory.h"

namespace {


// How a variant given as text is printed: the null variant is "ALL".
const char* VariantText(const char* variant) { return variant ? variant : kXmlVariantAll; }

// A null variant becomes the "ALL" text before upper-casing, so every variant map is keyed in
// upper case. For example, "r20" is filed as "R20".
String VariantKey(const char* variant) { return StrFromUtf8(VariantText(variant)).ToUpper(); }

// The shared path of the per-variant creators: a new entry for the variant's upper-cased
// name, or null with the duplicate or the creation message. `existing` receives the entry
// that was already there.
template <typename Map>
typename Map::Node* CreateVariantEntry(Map& maps, const char* variant, const char* duplicateFormat,
                                       const char* failureFormat, typename Map::Node** existing) {
  const String key = VariantKey(variant);
  // The duplicate test comes before the insert so the message can name the variant; callers that
  // pass `existing` get the old entry back to keep filling it.
  if (typename Map::Node* found = maps.Find(key)) {
    ConsoleProblemf(duplicateFormat, VariantText(variant));
    if (existing) *existing = found;
    return nullptr;
  }
  Bool inserted = false;
  typename Map::Node* node = maps.InsertOrFind(key, inserted);
  // Find has just missed, so a null node or a node that was not inserted can only mean the
  // creation failed.
  if (!node || !inserted) {
    ConsoleProblemf(failureFormat, VariantText(variant));
    return nullptr;
  }
  return node;
}

}  // namespace

GeData MakeStringData(const char* text) { return GeData(StrFromUtf8(text)); }

LightChannel::LightChannel(const LightChannel& other) : name(other.name) { params.Assign(other.params); }

LightChannel& LightChannel::operator=(const LightChannel& other) {
  name = other.name;
  params.Assign(other.params);
  return *this;
}

ShaderMap::ShaderMap(const ShaderMap& other)
    : name(other.name), id(other.id), parentId(other.parentId), reserved(other.reserved) {
  params.Assign(other.params);
  extraParams.Assign(other.extraParams);
}

ShaderMap& ShaderMap::operator=(const ShaderMap& other) {
  name = other.name;
  id = other.id;
  parentId = other.parentId;
  reserved = other.reserved;
  params.Assign(other.params);
  extraParams.Assign(other.extraParams);
  return *this;
}

// The shader pointer is shared rather than duplicated: both copies point at the record owned by
// the by-name shader map. Null slots in the source list are skipped.
DefaultValues::DefaultValues(const DefaultValues& other) : shaderId(other.shaderId), shader(other.shader) {
  for (UInt32 i = 0; i < other.params.count; ++i)
    if (other.params.items[i]) params.Push(*other.params.items[i]);
}

DefaultValues& DefaultValues::operator=(const DefaultValues& other) {
  // The guard is needed because `params` is cleared before the source's list is read; assigning a
  // set to itself would otherwise empty it.
  if (this == &other) return *this;
  shaderId = other.shaderId;
  shader = other.shader;
  params.Clear();
  for (UInt32 i = 0; i < other.params.count; ++i)
    if (other.params.items[i]) params.Push(*other.params.items[i]);
  return *this;
}

XmlVariant::XmlVariant(const String& variantName) : name(variantName) {
  ZenkitVector<Int32> parts = StrSplitToIntVector(variantName, String("_"));
  // Only a name that splits into exactly two integers sets `major` and `minor`, e.g. "20_1" gives
  // 20 and 1. Any other name leaves both as they were initialised.
  if (parts.count == 2 && parts.items[0] && parts.items[1]) {
    major = *parts.items[0];
    minor = *parts.items[1];
  }
}

cXmlMap::cXmlMap(Float scaleFactor, Bool printBanner) : scale(scaleFactor) {
  if (printBanner) {
    ConsolePrintf("%s", kLine43DashesNewline);
    ConsolePrintf("       Xml Mapper\n");
    ConsolePrintf("%s", kLine43DashesNewline);
    ConsolePrintf("\n");
  }
  // A table half built when memory ran out goes again with what it holds.
  try {
    // The order matters: default sets look up their shader record by id when they are created, so
    // the shader maps must exist before BuildDefaultMaps runs.
    BuildEnumMaps();
    BuildLightChannelMaps();
    BuildShaderMaps();
    BuildDefaultMaps();
  } catch (const std::bad_alloc&) {
    // A constructor that throws never runs the destructor, so the shader records allocated so far
    // are freed here before the exception goes on.
    FreeTables();
    throw;
  }
}

cXmlMap::~cXmlMap() { FreeTables(); }

void cXmlMap::FreeTables() {
  // The default sets are cleared first, so none is left pointing at a shader record that is
  // deleted just below.
  defaultMaps.Clear();
  // Each record is filed once by name (and at most once by id), so freeing through the
  // by-name half frees it exactly once.
  shaderMapsByName.ForEach([](const String&, ShaderMapStr& byName) {
    byName.ForEach([](const String&, ShaderMap*& record) { HostDelete(record); });
  });
  shaderMapsByName.Clear();
  // The by-id map holds the same pointers that were just deleted, so it is only cleared.
  shaderMapsById.Clear();
  lightChannelMaps.Clear();
  enumMaps.Clear();
}

// ---- creating operations ----

EnumMap* cXmlMap::CreateEnumMap(const char* variant) {
  // A duplicate variant yields null here, because no `existing` is requested;
  // CreateLightChannelMap returns the old map instead.
  EnumMaps::Node* node = CreateVariantEntry(enumMaps, variant, "Error: Duplicated EnumMap: %s\n",
                                            "Fatal: in EnumMap creation: %s\n", nullptr);
  return node ? &node->value : nullptr;
}

EnumValueMap* cXmlMap::CreateEnumValueMap(EnumMap* map, UInt32 enumId) {
  if (!map) return nullptr;
  // A duplicate enumeration id returns the existing value map after the message, so the values
  // that follow join it.
  if (EnumMap::Node* found = map->Find(enumId)) {
    ConsoleProblemf("Error: Duplicated EnumValueMap: %d\n", static_cast<Int32>(enumId));
    return &found->value;
  }
  Bool inserted = false;
  EnumMap::Node* node = map->InsertOrFind(enumId, inserted);
  if (!node || !inserted) {
    ConsoleProblemf("Fatal: in EnumValueMap creation: %d\n", static_cast<Int32>(enumId));
    return nullptr;
  }
  return &node->value;
}

Bool cXmlMap::AddEnumValue(EnumValueMap* map, const String& name, Int32 value) {
  if (!map) return false;
  Bool inserted = false;
  // Names are filed upper-cased; FindEnumValue upper-cases the name it looks up, so matching
  // ignores case.
  EnumValueMap::Node* node = map->InsertOrFind(name.ToUpper(), inserted);
  if (!node) return false;  // out of memory, which the map noted: no duplicate
  if (!inserted) {
    ConsoleProblemf("Error: Duplicated EnumValue: %s\n", StrUtf8(name).Get());
    return false;
  }
  node->value.value = value;
  node->value.attachment.Free();
  // The file may write a value name with or without its blanks.
  if (StrContains(name, String(" "))) AddEnumValue(map, StrRemoveWhitespace(name), value);
  return true;
}

LightChannelMap* cXmlMap::CreateLightChannelMap(const char* variant) {
  LightChannelMaps::Node* existing = nullptr;
  LightChannelMaps::Node* node =
      CreateVariantEntry(lightChannelMaps, variant, "Error: Duplicated LightChannelMap: %s\n",
                         "Fatal: in LightChannelMap creation: %s\n", &existing);
  // A second creation for the same variant hands back the existing channel map, so its channels
  // are added to it.
  if (existing) return &existing->value;
  return node ? &node->value : nullptr;
}

LightChannel* cXmlMap::CreateLightChannel(LightChannelMap* map, const String& name) {
  if (!map) return nullptr;
  const String key = name.ToUpper();
  if (LightChannelMap::Node* found = map->Find(key)) {
    ConsoleProblemf("Error: Duplicated LightChannel: %s\n", StrUtf8(name).Get());
    return &found->value;
  }
  Bool inserted = false;
  LightChannelMap::Node* node = map->InsertOrFind(key, inserted);
  if (!node || !inserted) {
    ConsoleProblemf("Fatal: in LightChannel creation: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  // The stored name is the upper-case key, so copies of the channel carry that form.
  node->value.name = key;
  return &node->value;
}

Bool cXmlMap::AddParam(ShaderParamMap& params, const String& name, Int32 id, Int32 xmlType,
                       const GeData& defaultValue, const char* kind) {
  // The default is copied, so the caller's value is never changed. An empty default skips
  // upper-casing and scaling. For a type 4 parameter with scale 0.1, a default of 100.0 is stored
  // as 10.0.
  GeData value(defaultValue);
  if (!value.IsEmpty()) {
    UpperDefault(value);
    ScaleDefault(name, xmlType, value);
  }
  Bool inserted = false;
  ShaderParamMap::Node* node = params.InsertOrFind(name.ToUpper(), inserted);
  if (!node) return false;  // out of memory, which the map noted: no duplicate
  // A duplicate name keeps the first record unchanged and reports false.
  if (!inserted) {
    ConsoleProblemf("Error: Duplicated %s: %s\n", kind, StrUtf8(name).Get());
    return false;
  }
  node->value.id = id;
  node->value.xmlType = xmlType;
  node->value.defaultValue = value;
  return true;
}

Bool cXmlMap::AddLightParam(LightChannel* channel, const String& name, Int32 id, Int32 xmlType,
                            const GeData& defaultValue) {
  if (!channel) return false;
  return AddParam(channel->params, name, id, xmlType, defaultValue, "LightParam");
}

Bool cXmlMap::AddShaderParam(ShaderMap* shader, const String& name, Int32 id, Int32 xmlType,
                             const GeData& defaultValue) {
  if (!shader) return false;
  return AddParam(shader->params, name, id, xmlType, defaultValue, "ShaderParam");
}

// Both halves are created independently. A variant created before gives null in both, and
// CreateShader then refuses every record of the pair.
ShaderMapPair cXmlMap::CreateShaderMap(const char* variant) {
  ShaderMapPair pair;
  if (ShaderMapsInt::Node* node = CreateVariantEntry(shaderMapsById, variant, "Error: Duplicated ShaderMap: %s\n",
                                                     "Fatal: in ShaderMap creation: %s\n", nullptr))
    pair.byId = &node->value;
  if (ShaderMapsStr::Node* node = CreateVariantEntry(shaderMapsByName, variant, "Error: Duplicated ShaderMap: %s\n",
                                                     "Fatal: in ShaderMap creation: %s\n", nullptr))
    pair.byName = &node->value;
  return pair;
}

ShaderMap* cXmlMap::CreateShader(const ShaderMapPair& pair, const String& name, Int32 id, Int32 parentId,
                                 Int32 reserved) {
  if (!pair.byId || !pair.byName) {
    if (!pair.byId) ConsoleProblemf("Fatal: Missing ShaderMapsInt:\n");
    if (!pair.byName) ConsoleProblemf("Fatal: Missing ShaderMapsStr:\n");
    return nullptr;
  }
  const String key = name.ToUpper();
  // A duplicate name is refused before anything is allocated.
  if (pair.byName->Find(key)) {
    ConsoleProblemf("Error: Duplicated ShaderMapInt: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  HostOwned<ShaderMap> owned(HostNew<ShaderMap>());  // until the by-name map files it
  if (!owned) {
    ConsoleProblemf("Fatal: Cannot allocate ShaderMap: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  owned->name = key;
  owned->id = id;
  owned->parentId = parentId;
  owned->reserved = reserved;

  Bool inserted = false;
  ShaderMapStr::Node* byName = pair.byName->InsertOrFind(key, inserted);
  // On failure `owned` still holds the record and frees it on return.
  if (!byName || !inserted) {
    ConsoleProblemf("Fatal: in ShaderMapStr creation: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  // Ownership passes to the by-name map only after the record is filed there.
  ShaderMap* record = byName->value = owned.release();
  // Duplicate ids are not checked beforehand; a repeated id is caught here by `inserted`.
  ShaderMapInt::Node* byId = pair.byId->InsertOrFind(static_cast<UInt32>(id), inserted);
  if (!byId || !inserted) {
    // The record stays filed by name, which owns it.
    ConsoleProblemf("Fatal: in ShaderMapInt creation: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  byId->value = record;
  return record;
}

// The node returned is the variant entry itself. CreateDefaultValues uses its key as the variant
// for the shader lookup.
DefaultMapEntry* cXmlMap::CreateDefaultMap(const char* variant) {
  return CreateVariantEntry(defaultMaps, variant, "Error: Duplicated DefaultMap: %s\n",
                            "Fatal: in DefaultMap creation: %s\n", nullptr);
}

DefaultValues* cXmlMap::CreateDefaultValues(DefaultMapEntry* entry, const String& name, Int32 shaderId) {
  if (!entry) {
    ConsoleProblemf("Error: Missing DefaultMap:\n");
    return nullptr;
  }
  const String key = name.ToUpper();
  if (DefaultMap::Node* found = entry->value.Find(key)) {
    ConsoleProblemf("Error: Duplicated DefaultValues: %s\n", StrUtf8(name).Get());
    // A duplicate name returns the existing set; its shader and shader id are not changed.
    return &found->value;
  }
  Bool inserted = false;
  DefaultMap::Node* node = entry->value.InsertOrFind(key, inserted);
  if (!node || !inserted) {
    ConsoleProblemf("Fatal: in DefaultValues creation: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  // The shader record is resolved once, here. An unknown id leaves it null, and AddDefaultParam
  // then refuses every parameter of the set.
  node->value.shader = FindShaderById(entry->key, static_cast<UInt32>(shaderId));
  node->value.shaderId = shaderId;
  return &node->value;
}

Bool cXmlMap::AddDefaultParam(DefaultValues* set, const String& name, const GeData& defaultValue) {
  // A set without a shader record whose id is at least 1 takes no parameters.
  if (!set || !set->shader || set->shader->id < 1) {
    ConsoleProblemf("Error: Cannot found ShaderRoot: %s\n", StrUtf8(name).Get());
    return false;
  }
  const String key = name.ToUpper();
  // Only the shader's own parameters are searched, not `extraParams`; the id and xml type come
  // from that record.
  const ShaderParam* param = FindShaderParam(set->shader, key);
  if (!param || param->id < 0) {
    ConsoleProblemf("Error: Cannot found DefaultParam c4dId: %s\n", StrUtf8(name).Get());
    return false;
  }
  DefaultParam added;
  added.name = key;
  added.id = param->id;
  added.xmlType = param->xmlType;
  added.defaultValue = defaultValue;
  UpperDefault(added.defaultValue);
  ScaleDefault(key, param->xmlType, added.defaultValue);
  // Names are not checked for duplicates, so a repeated name adds a second entry.
  set->params.Push(added);
  return true;
}

// ---- defaults ----

void cXmlMap::UpperDefault(GeData& value) {
  // String defaults are upper-cased to match the upper-case keys of the enumeration value maps.
  if (value.GetType() == DA_STRING) value.SetString(value.GetString().ToUpper());
}

void cXmlMap::ScaleDefault(const String& name, Int32 xmlType, GeData& value) const {
  // Only types 4 and 11 are scaled, the same types that GetTypedValue multiplies by the scale.
  // With scale 0.01, a type 11 default of (100, 0, 50) becomes (1, 0, 0.5).
  if (xmlType != 4 && xmlType != 11) return;
  if (xmlType == 4 && value.GetType() == DA_REAL) {
    value.SetFloat(value.GetFloat() * scale);
  } else if (xmlType == 11 && value.GetType() == DA_VECTOR) {
    value.SetVector(value.GetVector() * scale);
  } else {
    // A mismatched type leaves the default unscaled.
    ConsoleProblemf("Warning: wrong default type: %s\n", StrUtf8(name).Get());
  }
}

// ---- lookups ----

EnumValue* cXmlMap::FindEnumValue(const String& variant, UInt32 enumId, const String& name) const {
  // The variant is used as given, not upper-cased, so callers must pass the key form that
  // VariantKey builds.
  const EnumMaps::Node* maps = enumMaps.Find(variant);
  if (!maps) {
    ConsoleProblemf("Fatal: Missing EnumMap: %s\n", StrUtf8(variant).Get());
    return nullptr;
  }
  const EnumMap::Node* values = maps->value.Find(enumId);
  // A missing enumeration id and a missing value name give the same message.
  EnumValueMap::Node* found = values ? values->value.Find(name.ToUpper()) : nullptr;
  if (!found) {
    ConsoleProblemf("Error: Cannot find Channel Enum: %d %s\n", static_cast<Int32>(enumId), StrUtf8(name).Get());
    return nullptr;
  }
  return &found->value;
}

LightChannel* cXmlMap::FindLightChannel(const String& variant, const String& channel) const {
  const LightChannelMaps::Node* maps = lightChannelMaps.Find(variant);
  if (!maps) {
    ConsoleProblemf("Fatal: Missing LightChannelMap: %s\n", StrUtf8(variant).Get());
    return nullptr;
  }
  // The channel name is looked up exactly as given; the tables hold upper-case names.
  LightChannelMap::Node* found = maps->value.Find(channel);
  if (!found) {
    ConsoleProblemf("Error: Cannot find LightChannel: %s\n", StrUtf8(channel).Get());
    return nullptr;
  }
  return &found->value;
}

LightParam* cXmlMap::FindLightParam(const String& variant, const String& channel, const String& param) const {
  const LightChannelMaps::Node* maps = lightChannelMaps.Find(variant);
  if (!maps) {
    ConsoleProblemf("Fatal: Missing LightChannelMap:\n");
    return nullptr;
  }
  const LightChannelMap::Node* found = maps->value.Find(channel);
  if (!found) {
    ConsoleProblemf("Error: Cannot find LightChannel: %s\n", StrUtf8(channel).Get());
    return nullptr;
  }
  // The parameter name is also used as given; the tables file it upper-cased.
  LightParamMap::Node* entry = found->value.params.Find(param);
  if (!entry) {
    ConsoleProblemf("Error: Cannot find LightParam: %s\n", StrUtf8(param).Get());
    return nullptr;
  }
  return &entry->value;
}

ShaderMap* cXmlMap::FindShaderByName(const String& variant, const String& name) const {
  const ShaderMapsStr::Node* maps = shaderMapsByName.Find(variant);
  if (!maps) {
    ConsoleProblemf("Fatal: Missing ShaderMapStr: %s\n", StrUtf8(variant).Get());
    return nullptr;
  }
  // Unlike channel lookups, the shader name is upper-cased here, so any case matches.
  const ShaderMapStr::Node* found = maps->value.Find(name.ToUpper());
  if (!found) {
    ConsoleProblemf("Error: Cannot find Shader ID: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  return found->value;
}

ShaderMap* cXmlMap::FindShaderById(const String& variant, UInt32 id) const {
  const ShaderMapsInt::Node* maps = shaderMapsById.Find(variant);
  if (!maps) {
    ConsoleProblemf("Fatal: Missing ShaderMapInt: %s\n", StrUtf8(variant).Get());
    return nullptr;
  }
  const ShaderMapInt::Node* found = maps->value.Find(id);
  if (!found) {
    ConsoleProblemf("Error: Cannot find Shader ID: %d\n", static_cast<Int32>(id));
    return nullptr;
  }
  return found->value;
}

// No variant is needed here: the record carries its own parameter maps, and a null record gives
// null.
ShaderParam* cXmlMap::FindShaderParam(ShaderMap* shader, const String& name) {
  if (!shader) return nullptr;
  ShaderParamMap::Node* found = shader->params.Find(name.ToUpper());
  return found ? &found->value : nullptr;
}

// These are the parameters that MergeAncestorShaders gathers from non-base ancestors.
ShaderParam* cXmlMap::FindShaderExtraParam(ShaderMap* shader, const String& name) {
  if (!shader) return nullptr;
  ShaderParamMap::Node* found = shader->extraParams.Find(name.ToUpper());
  return found ? &found->value : nullptr;
}

DefaultValues* cXmlMap::FindDefault(const String& variant, const String& name) const {
  const DefaultMaps::Node* maps = defaultMaps.Find(variant);
  if (!maps) {
    ConsoleProblemf("Fatal: Missing DefaultMap: %s\n", StrUtf8(variant).Get());
    return nullptr;
  }
  DefaultMap::Node* found = maps->value.Find(name.ToUpper());
  if (!found) {
    ConsoleProblemf("Error: Cannot find Default: %s\n", StrUtf8(name).Get());
    return nullptr;
  }
  return &found->value;
}
