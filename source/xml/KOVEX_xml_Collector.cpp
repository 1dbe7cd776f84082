/*
 * Turns a file's parameter entries into a ChannelTree of light channels and shader records.
 * FileParam first files each entry into groupMaps, by class name or, when indexed, by the index as
 * text. AddToDefaultTree copies a channel table into the tree, and AddParamsToTree overwrites its
 * values from the matching group. ResolveParam fills unset values from defaults and follows text
 * values: it checks enumeration names and builds shader lists through AddShaderToTree and
 * BuildShader, which resolve their own parameters and so recurse. The building marks and
 * buildDepth are shared across that recursion to refuse loops and deep chains.
 */
#include "KOVEX_xml_Collector.h"

#include <cstring>
#include <string>
#include <string_view>

#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_xml_Helper.h"
#include "Zenkit_Console.h"
#include "Zenkit_String.h"

namespace {

// Gradients nest a few levels (gradient, knots, alpha gradient); a file that chains more
// shaders than this is refused before the stack runs out.
constexpr Int32 kMaxShaderDepth = 64;
// The built-in tables chain two shaders; a longer chain would be a loop in the tables.
constexpr Int32 kMaxAncestors = 64;

}  // namespace

cXmlCollector::cXmlCollector(cXmlHelper* xmlHelper_, LightCounters* counters_, XmlGroupMaps* groupMaps_)
    : xmlHelper(xmlHelper_), counters(counters_), groupMaps(groupMaps_) {}

cXmlMap* cXmlCollector::Map() const { return xmlHelper->GetMap(); }

// Counting is optional: without counters these calls do nothing.
void cXmlCollector::Count(LightCounter which) {
  if (counters) counters->Add(which);
}

// ---- filing ---------------------------------------------------------------------------

Bool cXmlCollector::FileParam(const XmlParam* entry) {
  // Index 0 means no index. An indexed entry is keyed by the decimal text of its index, so index 7
  // becomes "7", which BuildShader later finds by a shader name.
  return entry->index != 0 ? AddIndexedParam(entry) : AddParam(entry);
}

Bool cXmlCollector::AddParam(const XmlParam* entry) {
  if (entry->className[0] == 0) {
    ConsoleProblemf("Error: Group Name is empty: %s\n", XmlFieldText(entry->fullName).c_str());
    return false;
  }
  return FileInto(groupMaps->groups, XmlFieldString(entry->className), entry);
}

Bool cXmlCollector::AddIndexedParam(const XmlParam* entry) {
  return FileInto(groupMaps->indexedGroups, String::IntToString(entry->index), entry);
}

Bool cXmlCollector::FileInto(XmlGroupMap& map, const String& key, const XmlParam* entry) {
  Bool created = false;
  auto* group = map.InsertOrFind(key, created);
  // The count before the push shows whether the entry really landed: the group must grow and hold
  // a non-null item at the old end.
  const UInt32 before = group ? group->value.count : 0;
  if (group) group->value.Push(entry);
  if (!group || group->value.count == before || !group->value.items[before]) {
    ConsoleProblemf("Error: Cannot get channel node: %s\n", XmlFieldText(entry->className).c_str());
    return false;
  }
  // Counters move only on success; LC_GROUPS_CREATED counts a key met for the first time.
  if (created) Count(LC_GROUPS_CREATED);
  Count(LC_PARAMS_GROUPED);
  return true;
}

// ---- channels -------------------------------------------------------------------------

void cXmlCollector::AddToDefaultTree(ChannelTree* tree, const String& groupName) {
  const LightChannel* table = Map()->FindLightChannel(variant, groupName);
  // A group name without a channel table is left out of the tree, and no message is printed.
  if (!table) return;
  Bool inserted = false;
  auto* node = tree->channels.InsertOrFind(groupName, inserted);
  if (!node) {
    ConsoleProblemf("Fatal: Create KovChannel in AddToDefaultTree: %s\n", StrUtf8(groupName).Get());
    return;
  }
  node->value.name = table->name;
  node->value.params.Assign(table->params);
  Count(LC_CHANNELS_CREATED);
}

void cXmlCollector::AddParamsToTree(ChannelTree* tree, KovChannel* channel) {
  Count(LC_CHANNELS_PROCESSED);
  const auto* group = groupMaps->groups.Find(channel->name);
  // Without a group, the channel keeps its table values, and the resolution below still gives each
  // parameter its default.
  if (!group) {
    ConsoleProblemf("Error: not found Channel in tree: '%s'\n", StrUtf8(channel->name).Get());
  } else {
    for (UInt32 i = 0; i < group->value.count; ++i) {
      if (!group->value.items[i]) continue;
      const XmlParam& entry = **group->value.items[i];
      const String paramName = XmlFieldString(entry.paramName);
      auto* param = channel->params.Find(paramName);
      if (!param) {
        // The result is not used; the call is made for the message it prints about the unknown
        // name.
        Map()->FindLightParam(variant, channel->name, paramName);  // reports the name
        continue;
      }
      // A failed conversion leaves the value empty, so the default takes its place below.
      GeData value;
      xmlHelper->GetXmlValue(param->value.xmlType, entry, value);
      param->value.value = std::move(value);
      Count(LC_VALUES_SET);
    }
  }
  // This runs after every entry is applied, so defaults fill only what the file left empty.
  channel->params.ForEach([&](const String& name, LightParam& record) { ResolveParam(tree, name, &record, nullptr); });
}

void cXmlCollector::ResolveParam(ChannelTree* tree, const String& name, LightParam* record, ShaderMap* shader) {
  Count(LC_PARAMS_RESOLVED);
  // Empty means the file gave nothing or its conversion failed.
  if (record->value.IsEmpty()) record->value = record->defaultValue;
  const Int32 valueType = record->value.GetType();
  const Int32 defaultType = record->defaultValue.GetType();
  // A file name made from the file's text replaces a text default as intended.
  if (valueType == DA_FILENAME && defaultType == DA_STRING) return;
  // A type mismatch is only reported; the file's value is kept.
  if (!record->defaultValue.IsEmpty() && defaultType != valueType)
    ConsoleProblemf("Warning: XmlParam type is different: '%s' %d - %d\n", StrUtf8(name).Get(), defaultType, valueType);
  // Only text values go further, to be read as an enumeration name, a shader list or a file value.
  if (valueType != DA_STRING) return;

  if (cXmlHelper::IsEnumId(record->xmlType)) {
    CheckEnumValue(record);
  } else if (cXmlHelper::IsShaderId(record->xmlType)) {
    const String list = record->value.GetString();
    if (StrIsEmpty(list)) return;
    // For example, "LightGRRGBKnots1,LightGRRGBKnots2" gives two names, each built or reused.
    // ResolveParam ignores whether a build failed, so a failed name is simply missing from the
    // tree.
    ZenkitVector<String> names = StrSplitToVector(list, String(","));
    for (UInt32 i = 0; i < names.count; ++i)
      if (names.items[i]) AddShaderToTree(tree, record, *names.items[i]);
  } else if (!cXmlHelper::IsFileValue(name, *record)) {
    ConsoleProblemf("Warning: Unknown string value: %s %s\n", StrUtf8(name).Get(),
                    StrUtf8(record->value.GetString()).Get());
  }
}

void cXmlCollector::CheckEnumValue(LightParam* record) {
  // The built-in values carry no attachment: the lookup only reports an unknown name, and the
  // integer is looked up again when the tree is applied.
  Map()->FindEnumValue(variant, static_cast<UInt32>(record->xmlType), record->value.GetString());
}

// ---- shaders --------------------------------------------------------------------------

Bool cXmlCollector::AddShaderToTree(ChannelTree* tree, LightParam* owner, const String& shaderName) {
  // Building a name again gives the same record: keep the one in the tree, so that lists
  // naming shared shaders cannot multiply the work.
  if (tree->shaders.Find(shaderName)) {
    Count(LC_SHADERS_REUSED);
    return true;
  }
  Bool inserted = false;
  // A name's mark stays 1 while its build runs. If a set's list names the set itself, the nested
  // call sees the mark at 1 and refuses, because the record enters the tree only after it is
  // built.
  auto* mark = building.InsertOrFind(shaderName, inserted);
  if (mark && mark->value != 0) {
    ConsoleProblemf("Error: Shader refers to itself: %s\n", StrUtf8(shaderName).Get());
    Count(LC_SHADERS_FAILED);
    return false;
  }
  // This bounds the recursion even for names whose mark could not be made.
  if (buildDepth >= kMaxShaderDepth) {
    ConsoleProblemf("Error: Shader references nested too deep: %s\n", StrUtf8(shaderName).Get());
    Count(LC_SHADERS_FAILED);
    return false;
  }
  if (mark) mark->value = 1;
  ++buildDepth;
  const Bool built = BuildShader(tree, shaderName);
  --buildDepth;
  // The mark returns to 0 after the build, so a name whose build failed is tried again the next
  // time a list names it.
  if (mark) mark->value = 0;
  Count(built ? LC_SHADERS_BUILT : LC_SHADERS_FAILED);
  return built;
}

Bool cXmlCollector::BuildShader(ChannelTree* tree, const String& shaderName) {
  ShaderMap local;
  Bool takenOverSet = false;

  if (const auto* group = groupMaps->indexedGroups.Find(shaderName)) {
    // The file describes this shader through the entries of one index.
    if (group->value.count == 0 || !group->value.items[0]) {
      ConsoleProblemf("Fatal: ArchiCAD shader param size is null: %s\n", StrUtf8(shaderName).Get());
      return false;
    }
    // The first entry's class name picks the table shader. Later entries are looked up in that
    // shader, and any name it lacks is reported below.
    const ShaderMap* table = Map()->FindShaderByName(variant, XmlFieldString((*group->value.items[0])->className));
    if (!table) return false;
    local = *table;
    // A parentId of 0 or less means the shader has no ancestors.
    if (local.parentId > 0) MergeAncestorShaders(&local, local.parentId);

    for (UInt32 i = 0; i < group->value.count; ++i) {
      if (!group->value.items[i]) continue;
      const XmlParam& entry = **group->value.items[i];
      const String paramName = XmlFieldString(entry.paramName);
      ShaderParam* param = Map()->FindShaderParam(&local, paramName);
      if (!param) {
        // A name the shader lacks is looked for among the ancestors' parameters held in
        // extraParams; setting one of them keeps extraParams in the record.
        param = Map()->FindShaderExtraParam(&local, paramName);
        if (param) takenOverSet = true;
      }
      if (!param) {
        ConsoleProblemf("Error: not found ShaderParam: '%s'-'%s'\n", StrUtf8(local.name).Get(),
                        XmlFieldText(entry.paramName).c_str());
        continue;
      }
      GeData value;
      xmlHelper->GetXmlValue(param->xmlType, entry, value);
      param->value = std::move(value);
      Count(LC_VALUES_SET);
    }
  } else {
    // One of the tables' default sets.
    if (StrIsEmpty(shaderName)) {
      ConsoleProblemf("Fatal: DefaultShaderName is empty:\n");
      return false;
    }
    const DefaultValues* set = Map()->FindDefault(variant, shaderName);
    // An unknown set name fails here without a message.
    if (!set) return false;
    // A set whose shader is missing cannot be copied: it counts as unknown.
    if (!set->shader) {
      ConsoleProblemf("Error: Cannot find Default: %s\n", StrUtf8(shaderName).Get());
      return false;
    }
    local = *set->shader;
    // MergeAncestorShaders itself ignores a parentId below 1, so no test is needed before the
    // call.
    MergeAncestorShaders(&local, local.parentId);

    for (UInt32 i = 0; i < set->params.count; ++i) {
      if (!set->params.items[i]) continue;
      const DefaultParam& preset = *set->params.items[i];
      Bool inserted = false;
      auto* node = local.params.InsertOrFind(preset.name, inserted);
      if (!node) {
        ConsoleProblemf("Error: in AddShaderToTree: '%s'-'%s'\n", StrUtf8(shaderName).Get(), StrUtf8(preset.name).Get());
        continue;
      }
      // A preset the shader lacks enters with the preset's own id, type and default and with
      // ownerId 0. A parameter the shader already has keeps its table id and type and only takes
      // the preset as its value.
      if (inserted) {
        node->value.id = preset.id;
        node->value.xmlType = preset.xmlType;
        node->value.defaultValue = preset.defaultValue;
        node->value.ownerId = 0;
      }
      node->value.value = preset.defaultValue;
    }
  }

  // Taken-over parameters travel only when the file set one of them.
  if (!takenOverSet) {
    local.extraParams.Clear();
  } else {
    local.extraParams.ForEach([&](const String& name, LightParam& record) { ResolveParam(tree, name, &record, &local); });
  }
  // Shader lists among the own parameters (a gradient's knots) build their records here,
  // depth first.
  local.params.ForEach([&](const String& name, LightParam& record) { ResolveParam(tree, name, &record, &local); });

  Bool inserted = false;
  // Shaders named in lists are built inside the ForEach above, so they are stored in the tree
  // before their parent.
  auto* node = tree->shaders.InsertOrFind(shaderName, inserted);
  if (!node) {
    ConsoleProblemf("Fatal: In AddShaderToTree: %s\n", StrUtf8(shaderName).Get());
    return false;
  }
  node->value = local;
  return true;
}

// Walks the parent chain by id for at most 64 steps, stopping at a parentId below 1 or at an id
// that is not found. An ancestor for which IsBaseShaderId holds adds its parameters to params; any
// other adds them to extraParams, tagged with its id. A name already present, from the shader
// itself or a nearer ancestor, is overwritten with the farther ancestor's record.
void cXmlCollector::MergeAncestorShaders(ShaderMap* shader, Int32 ancestorId) {
  for (Int32 step = 0; ancestorId >= 1 && step < kMaxAncestors; ++step) {
    const ShaderMap* ancestor = Map()->FindShaderById(variant, static_cast<UInt32>(ancestorId));
    if (!ancestor) return;
    const Bool base = cXmlHelper::IsBaseShaderId(ancestor->id);
    ancestor->params.ForEach([&](const String& name, const LightParam& record) {
      Bool inserted = false;
      auto* node = (base ? shader->params : shader->extraParams).InsertOrFind(name, inserted);
      if (!node) {
        ConsoleProblemf("Error: in AddShaderToTree: '%s'-'%s'\n", StrUtf8(shader->name).Get(), StrUtf8(name).Get());
        return;
      }
      node->value = record;
      if (!base) node->value.ownerId = ancestor->id;
    });
    ancestorId = ancestor->parentId;
  }
}
