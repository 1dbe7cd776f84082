// The parameter collector of one light: sorts the entries of its parameter block into groups,
// lays the tables' defaults over every group the tables know, writes the file's values over
// them and resolves every shader reference into a shader record of the channel tree.
#pragma once
#include "KOVEX_xml_Map.h"
#include "Zenkit_Map.h"
#include "Zenkit_Vector.h"
#include "host/string.h"
#include "host/types.h"

class cXmlHelper;
struct XmlParam;

// Counts of one light, shared by the light data, the collector and the shader builder.
// Nothing reads them back; they are there to look at in a debugger.
enum LightCounter : Int32 {
  LC_BLOCK_ENTRIES = 0,    // light data: entries in the block
  LC_ENTRIES_FILED,        // light data: entries handed to the collector
  LC_ENTRIES_REFUSED,      // light data: entries not valid
  LC_VERSION_ENTRIES,      // light data: "C4D_VER_MAIN" and "C4D_VER_SUB"
  LC_CHANNELS_APPLIED,     // light data
  LC_PARAMS_SET,           // light data
  LC_PARAMS_REFUSED,       // light data
  LC_GROUPS_CREATED,       // collector: class and index groups
  LC_PARAMS_GROUPED,       // collector: entries filed into a group
  LC_CHANNELS_CREATED,     // collector: tree channels
  LC_CHANNELS_PROCESSED,   // collector: channels given their file values
  LC_VALUES_SET,           // collector: file values written over a default
  LC_PARAMS_RESOLVED,      // collector
  LC_SHADERS_BUILT,        // collector: shader records filed in the tree
  LC_SHADERS_FAILED,       // collector
  LC_SHADERS_REUSED,       // collector: a name already built
  LC_GRADIENTS_BUILT,      // shader builder
  LC_GRADIENTS_FAILED,     // shader builder
  LC_KNOTS_INSERTED,       // shader builder
  LC_SHADER_VALUES_SET,    // shader builder
  LC_SHADER_ERRORS,        // shader builder
  LIGHT_COUNTER_COUNT = 30
};

struct LightCounters {
  Int32 counts[LIGHT_COUNTER_COUNT] = {};
  void Add(LightCounter which) { ++counts[which]; }
};
static_assert(sizeof(LightCounters) == 30 * sizeof(Int32));

// The entries of one group, in file order; they point into the loader's parameter block.
using XmlParamGroup = ZenkitVector<const XmlParam*>;
using XmlGroupMap = ZenkitMap<String, XmlParamGroup>;

// Owned by the light data; the collector fills them.
struct XmlGroupMaps {
  XmlGroupMap groups;         // by class name (upper case)
  XmlGroupMap indexedGroups;  // by the decimal text of the index, whatever the class
};

// A copy of a table channel whose values the collector fills.
struct KovChannel {
  String name;
  LightParamMap params;  // keyed by the upper-case parameter names of the tables
};

// The channels of one light and the shader records its shader lists name.
struct ChannelTree {
  ZenkitMap<String, KovChannel> channels;
  ZenkitMap<String, ShaderMap> shaders;  // keyed exactly as the shader list names them
};

class cXmlCollector {
 public:
  // Nothing is owned: the helper, the counters (may be null) and the group maps are the
  // light data's.
  cXmlCollector(cXmlHelper* xmlHelper, LightCounters* counters, XmlGroupMaps* groupMaps);
  cXmlCollector(const cXmlCollector&) = delete;
  cXmlCollector& operator=(const cXmlCollector&) = delete;

  void SetVariant(const String& name) { variant = name; }
  const String& GetVariant() const { return variant; }

  // File one entry by class or by index; true when filed. The entry must outlive the groups.
  Bool AddParam(const XmlParam* entry);
  Bool AddIndexedParam(const XmlParam* entry);
  // By index when the entry has one, else by class.
  Bool FileParam(const XmlParam* entry);

  // The tree channel of one group, a copy of the table channel; nothing for a class the
  // tables do not know.
  void AddToDefaultTree(ChannelTree* tree, const String& groupName);
  // The file's values over the channel's defaults, then every parameter resolved.
  void AddParamsToTree(ChannelTree* tree, KovChannel* channel);
  // One shader record into the tree's shaders; true on success. The owner is not read. A name
  // already in the tree is kept as it is; a name whose build is running (a loop) is refused.
  Bool AddShaderToTree(ChannelTree* tree, LightParam* owner, const String& shaderName);
  // Completes one parameter after its value was written: the default where the file gave
  // nothing, and the shader records its shader list names.
  void ResolveParam(ChannelTree* tree, const String& name, LightParam* record, ShaderMap* shader);
  // The parameters of a chain of ancestor shaders: base shaders into `params`, others into
  // `extraParams`.
  void MergeAncestorShaders(ShaderMap* shader, Int32 ancestorId);
  void CheckEnumValue(LightParam* record);

 private:
  cXmlMap* Map() const;
  void Count(LightCounter which);
  // Appends the entry to the group of `key`, which is created when missing.
  Bool FileInto(XmlGroupMap& map, const String& key, const XmlParam* entry);
  Bool BuildShader(ChannelTree* tree, const String& shaderName);

  cXmlHelper* xmlHelper;
  LightCounters* counters;
  XmlGroupMaps* groupMaps;
  String variant;
  // Shader names whose build is running (value 1), so a list that names its own shader,
  // directly or through a chain, stops; and how deep the builds are nested.
  ZenkitMap<String, Int32> building;
  Int32 buildDepth = 0;
};
