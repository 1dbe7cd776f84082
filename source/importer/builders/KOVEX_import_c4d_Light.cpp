/*
 * Builds the light objects of one import. Free lights go under a sorted lights group of the build
 * root. Element lights go under the element's objects, placed in its local space. A light with a
 * parameter block is built through the XML converter: cLightData files the entries into groups,
 * builds a channel tree and applies it to a new light. When the block is empty, the converter is
 * missing or nothing is built, the light is made plain from the record instead. FinishLight then
 * names, keys, places and inserts it, adds a target null and target tag for types other than omni,
 * and assigns the element's layer.
 */
#include "KOVEX_import_c4d_Light.h"

#include <cstdio>
#include <cstring>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_MarkerTags.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_TextureFolder.h"
#include "KOVEX_xml_Collector.h"
#include "KOVEX_xml_Helper.h"
#include "KOVEX_xml_Map.h"
#include "KOVEX_xml_Shader.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "Zenkit_Vector.h"
#include "c4d_symbols.h"
#include "host/memory.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

// Files before 2.02 carry no cone or falloff values for their lights.
constexpr Int32 kVersionWithLightCones = 20002;

// a / b, or 1 when b is 0: a zero size in the file must not put infinities into the scene.
Float Ratio(Float a, Float b) { return b != 0.0 ? a / b : 1.0; }

void SetLightParameter(BaseObject* light, Int32 id, const GeData& value) { light->SetParameter(DescID(id), value); }


// A name field of a parameter entry, which keeps at most 63 bytes.
Bool EntryNameIs(const char* field, const char* name) { return std::strncmp(field, name, PARAM_NAME_SIZE) == 0; }

}  // namespace

// Either allocation may fail and leave its pointer null. FollowOptions and CreateOneLight both
// test xmlHelper before using it.
cLight::cLight(cLoader* loader_, cObjectMaker* objects_, cLayers* layers_, cTextureFolder* textures_,
               cParameters* options_, cImportRun* run_)
    : objects(objects_), layers(layers_), textures(textures_), options(options_), run(run_), loader(loader_) {
  xmlMap = HostNew<cXmlMap>(options->effectiveScale);
  if (xmlMap) xmlHelper = HostNew<cXmlHelper>(xmlMap, options->effectiveScale, options->textureFolder);
}

// Rebuilds the helper only when the scale or the texture folder differs from what it was made
// with. The map is rebuilt only for a new scale. If the new map cannot be allocated, the old
// helper and map stay as they are. The helper is deleted before the map it was given. If the new
// helper fails, xmlHelper stays null and later lights are plain.
void cLight::FollowOptions() {
  if (!xmlHelper) return;
  const Float scale = options->effectiveScale;
  if (scale == xmlHelper->GetScale() && options->textureFolder == xmlHelper->GetTextureFolder()) return;
  if (scale != xmlMap->scale) {
    // Length defaults are stored scaled, so the tables are built again for the new scale.
    cXmlMap* rescaled = HostNew<cXmlMap>(scale, false);
    if (!rescaled) return;
    HostDelete(xmlHelper);
    HostDelete(xmlMap);
    xmlMap = rescaled;
  } else {
    HostDelete(xmlHelper);
  }
  xmlHelper = HostNew<cXmlHelper>(xmlMap, scale, options->textureFolder);
}

cLight::~cLight() {
  HostDelete(xmlHelper);
  HostDelete(xmlMap);
}

// Built once; later calls return true at once. Returns false with no elements, no lights, or a
// refused allocation. Both arrays are freed on refusal, so a later call tries again. For lights 0,
// 2 and 5 on element 3, the result is first[3]=5, next[5]=2, next[2]=0 and next[0]=-1. Records
// with an out-of-range element stay unlinked.
Bool cLight::IndexElementLights() {
  if (firstElementLight.Get()) return true;
  if (loader->elementCount <= 0 || loader->lightCount <= 0) return false;
  firstElementLight.Attach(&loader->allowance);
  nextElementLight.Attach(&loader->allowance);
  if (firstElementLight.Alloc(loader->elementCount) != HoldResult::OK ||
      nextElementLight.Alloc(loader->lightCount) != HoldResult::OK) {
    nextElementLight.Free();
    firstElementLight.Free();
    return false;
  }
  for (Int32 e = 0; e < loader->elementCount; ++e) firstElementLight[e] = -1;
  // First to last, each record in front: every chain runs from the last record to the first.
  for (Int32 index = 0; index < loader->lightCount; ++index) {
    const Int32 e = loader->lights[index].elementIndex;
    nextElementLight[index] = -1;
    if (e < 0 || e >= loader->elementCount) continue;
    nextElementLight[index] = firstElementLight[e];
    firstElementLight[e] = index;
  }
  return true;
}

// Only records outside every instance group are built here, yet progress advances for every
// record. For "Lamp" with separator "_" and number 4, a free light is named "Lamp_4". If the
// record belongs to element "Desk", the name becomes "Desk" and FullName makes it "Desk_4". The
// element index passed is -1, so the light is moved to the origin rather than into element space.
// Its layer still follows the record's element.
Int32 cLight::CreateLights() {
  if (!options->importLights || loader->lightCount < 1) return RESULT_OK;
  StatusSetText(GeLoadString(IDS_STATUS_LIGHTS));
  const String groupName = GeLoadString(IDS_GROUP_LIGHTS);
  if (StrIsEmpty(groupName)) return RESULT_ERR_MISSING_TEXT;
  BaseObject* group = objects->FindOrCreateNull(groupName, run->buildRoot);
  if (!group) return RESULT_ERR_LIGHT_GROUP;
  if (const Int32 code = AddSortTag(group, true); code != RESULT_OK) return code;

  // Last to first: each light goes first under the group, so the result keeps the file order.
  for (Int32 index = loader->lightCount - 1, done = 0; index >= 0; --index, ++done) {
    const LightRecord& record = loader->lights[index];
    if (record.instanceGroup == -1) {
      String name = record.name;
      if (record.lightNumber >= 0) name = name + options->nameSeparator + String::IntToString(record.lightNumber);
      // The number follows again in FinishLight for lights of an element.
      if (record.elementIndex >= 0) name = loader->elements[record.elementIndex].baseName;
      if (const Int32 code = CreateOneLight(group, index, -1, name, false); code != RESULT_OK) return code;
      // Cancelling is checked after each light that was built, not after skipped records.
      if (CheckUserCancel()) return RESULT_CANCELED;
    }
    SetProgress(done, loader->lightCount);
  }
  StatusClear();
  StatusReset();
  return RESULT_OK;
}

// Does nothing for an out-of-range index or an element without a light. The name gets the resource
// suffix here, and FullName may append the light number.
Int32 cLight::CreateElementLight(BaseObject* parent, Int32 elementIndex, Bool isBase, const String& name) {
  if (elementIndex < 0 || elementIndex >= loader->elementCount || !loader->elements[elementIndex].hasLight)
    return RESULT_OK;
  const String lightName = name + options->nameSeparator + GeLoadString(IDS_SUFFIX_ELEMENT_LIGHT);
  // The index finds the element's records at once; without memory for it, a scan from the
  // last record finds the same ones in the same order.
  const Bool indexed = IndexElementLights();
  for (Int32 index = indexed ? firstElementLight[elementIndex] : loader->lightCount - 1; index >= 0;
       index = indexed ? nextElementLight[index] : index - 1) {
    // Needed for the fallback scan. Along a chain the test always holds.
    if (loader->lights[index].elementIndex != elementIndex) continue;
    if (const Int32 code = CreateOneLight(parent, index, elementIndex, lightName, isBase); code != RESULT_OK)
      return code;
  }
  return RESULT_OK;
}

// Before the converter reads the block, FollowOptions brings it in line with the current options.
// A refused group allowance returns the refusal, with no fallback to a plain light. A block that
// yields no light falls through to the plain light below.
Int32 cLight::CreateOneLight(BaseObject* parent, Int32 lightIndex, Int32 elementIndex, const String& name,
                             Bool isBase) {
  ConsolePrintf("%s", kLine55Dashes);
  ConsolePrintString(String("Create Light: ") + name + String("  Isbase: ") + String::IntToString(isBase ? 1 : 0) +
                     String("  Element index ") + String::IntToString(lightIndex));

  const ParamBlock& block = loader->lights[lightIndex].params;
  if (block.validCount != 0) FollowOptions();
  // Without the converter (its allocation failed) the block cannot be read: a plain light.
  if (block.validCount != 0 && xmlHelper) {
    // The groups the entries are filed into hold their bytes while the light is built.
    cHolding groups(&loader->allowance);
    if (!groups.Take(cLightData::GroupBytes(block))) {
      char what[96];
      std::snprintf(what, sizeof(what), "light %d: the parameter groups of %d entries", lightIndex, block.entryCount);
      return loader->allowance.Refuse(what);
    }
    HostOwned<cLightData> data(HostNew<cLightData>(xmlHelper, textures, block, lightIndex));
    if (data && data->ready) data->BuildLight();
    // Taken even when data was not ready, in which case it is null and the plain path follows.
    HostOwned<BaseObject> built(data ? data->light.release() : nullptr);
    data.reset();  // its tables go before the light is finished
    if (built) return FinishLight(built.release(), lightIndex, false, parent, elementIndex, name, isBase);
  }
  BaseObject* light = BaseObject::Alloc(Olight);
  if (!light) return RESULT_ERR_LIGHT_OBJECT;
  return FinishLight(light, lightIndex, true, parent, elementIndex, name, isBase);
}

// The holder frees the light on any error return before insertion. For a converter light, the type
// is read back from the light itself. A type that is not an integer fails, and a set IES flag
// switches the type to IES.
Int32 cLight::FinishLight(BaseObject* made, Int32 lightIndex, Bool plain, BaseObject* parent, Int32 elementIndex,
                          const String& name, Bool isBase) {
  HostOwned<BaseObject> light(made);  // until the document has it
  const LightRecord& record = loader->lights[lightIndex];
  Int32 type = record.lightType;
  if (!plain) {
    GeData ies, typeValue;
    light->GetParameter(DescID(ID_LIGHT_USEIES), ies);
    light->GetParameter(DescID(ID_LIGHT_TYPE), typeValue);
    if (typeValue.GetType() != DA_LONG) return RESULT_ERR_LIGHT_TYPE;
    type = typeValue.GetInt32();
    if (ies.GetType() == DA_LONG && ies.GetInt32() != 0) {
      SetLightParameter(light.get(), ID_LIGHT_TYPE, GeData(LIGHT_TYPE_IES));
      type = LIGHT_TYPE_IES;
    }
  }

  const ElementRecord* element = elementIndex >= 0 ? &loader->elements[elementIndex] : nullptr;
  // Element lights keep the raw position: the element's space is placed on its own.
  const Vector position = !element && options->moveToOrigin ? record.position - loader->origin : record.position;
  const String fullName = FullName(lightIndex, name);

  const UInt64 key = LightKey(record);
  BaseObject* targetNull = nullptr;
  // The target null is made, keyed, placed and layered before the light is inserted.
  if (type != LIGHT_TYPE_OMNI) {
    targetNull = objects->CreateNullAt(objects->TargetName(fullName), parent, record.target);
    if (!targetNull) return RESULT_ERR_TARGET_NULL;
    SetImportKey(targetNull, TargetKey(key));
    if (element) PlaceInElementSpace(targetNull, *element, isBase, record.target);
    if (const Int32 code = AssignLightLayer(targetNull, lightIndex); code != RESULT_OK) return code;
  }

  light->SetName(fullName);
  SetImportKey(light.get(), key);
  light->SetRelPos(position);
  if (element) PlaceInElementSpace(light.get(), *element, isBase, position);
  // Converter lights keep the parameters the tree gave them. Only plain lights are filled from the
  // record.
  if (plain) SetBasicLightParams(light.get(), record);
  objects->InsertFirst(light.get(), parent);
  // After the release, a failing layer or tag step leaves the light in the document.
  BaseObject* inserted = light.release();
  if (const Int32 code = AssignLightLayer(inserted, lightIndex); code != RESULT_OK) return code;

  if (type == LIGHT_TYPE_OMNI) return RESULT_OK;
  return AddTargetTag(inserted, targetNull);
}

// Appends the number only for an element's light that has one. Free lights got theirs in
// CreateLights.
String cLight::FullName(Int32 lightIndex, const String& name) const {
  const LightRecord& record = loader->lights[lightIndex];
  if (record.elementIndex < 0 || record.lightNumber < 0) return name;
  return name + options->nameSeparator + String::IntToString(record.lightNumber);
}

// Type, color, intensity and shadow are always set, and files before 2.02 get nothing more. Lights
// other than omni also get the inner angle, outer angle and falloff value, while omni lights only
// have falloff switched on. Both then take the two distances.
void cLight::SetBasicLightParams(BaseObject* light, const LightRecord& record) const {
  SetLightParameter(light, ID_LIGHT_TYPE, GeData(record.lightType));
  SetLightParameter(light, ID_LIGHT_COLOR, GeData(record.color));
  SetLightParameter(light, ID_LIGHT_INTENSITY, GeData(record.brightness));
  SetLightParameter(light, ID_LIGHT_SHADOWTYPE, GeData(record.shadowType));
  if (loader->version < kVersionWithLightCones) return;
  if (record.lightType != LIGHT_TYPE_OMNI) {
    SetLightParameter(light, ID_LIGHT_USEINNER, GeData(Int32{1}));
    SetLightParameter(light, ID_LIGHT_INNERANGLE, GeData(record.innerAngle));
    SetLightParameter(light, ID_LIGHT_VALUE_A, GeData(record.lightValueA));
    SetLightParameter(light, ID_LIGHT_OUTERANGLE, GeData(record.outerAngle));
    SetLightParameter(light, ID_LIGHT_USEFALLOFF, GeData(Int32{1}));
    SetLightParameter(light, ID_LIGHT_FALLOFF, GeData(record.lightValueD));
  } else {
    SetLightParameter(light, ID_LIGHT_USEFALLOFF, GeData(Int32{1}));
  }
  SetLightParameter(light, ID_LIGHT_INNERDISTANCE, GeData(record.lightValueB));
  SetLightParameter(light, ID_LIGHT_OUTERDISTANCE, GeData(record.lightValueC));
}

// Only when grouping by layer, and only for a record that belongs to an element. The layer comes
// from that element's layer index. An empty name is skipped, which keeps AssignLayer's
// precondition.
Int32 cLight::AssignLightLayer(BaseObject* op, Int32 lightIndex) {
  const LightRecord& record = loader->lights[lightIndex];
  if (!options->groupByLayer || record.elementIndex < 0) return RESULT_OK;
  const String& layerName = loader->layers[loader->elements[record.elementIndex].layerIndex].name;
  if (StrIsEmpty(layerName)) return RESULT_OK;
  return layers->AssignLayer(op, layerName);
}

// Maps a world point into the element's space. It moves by minus the position, rotates by minus
// the angle about Y, then scales each axis by base over size. A sizeA of 200 against a baseSizeA
// of 100 scales x by 0.5, and a zero size gives 1. A mirrored base flips x.
void cLight::PlaceInElementSpace(BaseObject* op, const ElementRecord& element, Bool isBase, const Vector& world) {
  Vector scale(Ratio(element.baseSizeA, element.sizeA), Ratio(element.baseHeight, element.height),
               Ratio(element.baseSizeB, element.sizeB));
  if (isBase && element.mirrored) scale.x = -scale.x;
  const Vector local = MatrixScale(scale) * (MatrixRotY(-element.angle) * (MatrixMove(-element.position) * world));
  op->SetRelPos(local);
}

// ---- cLightData ------------------------------------------------------------------------

cLightData::cLightData(cXmlHelper* xmlHelper_, cTextureFolder* textures_, const ParamBlock& block, Int32 index)
    : xmlHelper(xmlHelper_), textures(textures_) {
  ConsolePrintf("Process light: %d\n", index);
  // The collector gets the addresses of counters and groupMaps. If it fails to allocate, Collect
  // only counts and ready stays false.
  collector.reset(HostNew<cXmlCollector>(xmlHelper, &counters, &groupMaps));
  Collect(block);
  Prepare(index);
  if (collector) collector->SetVariant(variant.name);
}

cLightData::~cLightData() {
  // The collector goes first because it holds pointers to the counters and group maps cleared
  // below.
  collector.reset();
  tree.shaders.Clear();
  tree.channels.Clear();
  photometricFileName = String();
  groupMaps.groups.Clear();
  groupMaps.indexedGroups.Clear();
}

// Charges each entry that Collect would file with one map node block plus two pointers, one
// pointer block plus two pointers, and its key string. The key is the index's digits, or else the
// class name, so index 42 adds two string bytes. Invalid and typeless entries cost nothing.
Int64 cLightData::GroupBytes(const ParamBlock& block) {
  using Node = XmlGroupMap::Node;
  constexpr Int64 kEntry = cAllowance::BlockBytes(sizeof(Node)) + 2 * sizeof(Node*) +
                           cAllowance::BlockBytes(sizeof(const XmlParam*)) + 2 * sizeof(const XmlParam**);
  Int64 bytes = 0;
  for (Int32 e = 0; block.entries && e < block.entryCount; ++e) {
    const XmlParam& entry = block.entries[e];
    if (entry.valueType == PARAM_NONE || !entry.valid) continue;
    const Int64 key = entry.index != 0 ? String::IntToString(entry.index).GetLength()
                                       : static_cast<Int64>(std::strlen(entry.className));
    bytes += kEntry + cAllowance::StringBytes(key);
  }
  return bytes;
}

// Every entry counts toward the block total. Invalid ones are warned about and skipped. Indexed
// entries are filed by index, version entries are stored, and the rest are filed by name. A
// photometric file name is kept even if filing it was refused.
void cLightData::Collect(const ParamBlock& block) {
  counters.counts[LC_BLOCK_ENTRIES] += static_cast<Int32>(block.entryCount);
  if (!block.entries || !collector) return;
  for (long e = 0; e < block.entryCount; ++e) {
    const XmlParam& entry = block.entries[e];
    if (entry.valueType == PARAM_NONE || !entry.valid) {
      counters.Add(LC_ENTRIES_REFUSED);
      // A name that did not parse is shown as the file gave it.
      const char* name = entry.valid ? entry.fullName : entry.rawName;
      // Prints at most PARAM_TEXT_SIZE - 1 bytes of the name, and nothing for a null one.
      ConsoleProblemf("Warning: Parameter not valid: %.*s\n", static_cast<int>(PARAM_TEXT_SIZE - 1), name ? name : "");
      continue;
    }
    if (entry.index != 0) {
      if (collector->AddIndexedParam(&entry)) counters.Add(LC_ENTRIES_FILED);
      continue;
    }
    if (EntryNameIs(entry.fullName, "C4D_VER_MAIN") || EntryNameIs(entry.fullName, "C4D_VER_SUB")) {
      // Kept for the record; nothing reads the exporter's version further. A value no Int32
      // holds (or NaN) from a damaged file gives 0.
      const Float64 raw = entry.realValue;
      // For example, 3.7 gives 3 and 1e12 gives 0.
      const Int32 version = raw > -2147483649.0 && raw < 2147483648.0 ? static_cast<Int32>(raw) : 0;
      (EntryNameIs(entry.fullName, "C4D_VER_MAIN") ? versionMain : versionSub) = version;
      counters.Add(LC_VERSION_ENTRIES);
      continue;
    }
    if (collector->AddParam(&entry)) counters.Add(LC_ENTRIES_FILED);
    if (EntryNameIs(entry.fullName, "C4D_PHO_FILE")) photometricFileName = StrFromUtf8(entry.stringValue);
  }
}

// An embedded photometric file named by the block is extracted through the texture folder; the
// extracted name is not kept here.
void cLightData::Prepare(Int32 index) {
  lightIndex = index;
  variant = XmlVariant(String(kXmlVariantAll));
  if (!StrIsEmpty(photometricFileName) && textures) {
    Filename extracted;
    textures->ExtractEmbeddedTexture(photometricFileName, extracted);
  }
  // Without a collector nothing could be filed: the record's own values are the better light.
  ready = collector && !StrIsEmpty(variant.name);
}

// Adds every group to the default tree, then every channel's parameters. A failed allocation
// leaves light null. CreateOneLight then makes a plain light.
void cLightData::BuildLight() {
  if (collector) {
    groupMaps.groups.ForEach([&](const String& group, auto&) { collector->AddToDefaultTree(&tree, group); });
    tree.channels.ForEach([&](const String&, KovChannel& channel) { collector->AddParamsToTree(&tree, &channel); });
  }
  light.reset(BaseObject::Alloc(Olight));
  if (!light) {
    ConsoleProblemf("Error: cannot allocate LightObject: %d\n", lightIndex);
    return;
  }
  ApplyTree();
}

// Each parameter is counted once as set or refused. An id of 0 is refused. A value that is not a
// string is set directly unless it is empty. Enum strings are mapped to a number, where a negative
// result means not found. Shader strings must name exactly one root. File values become a
// Filename. Any other string is refused.
void cLightData::ApplyTree() {
  if (!light) return;
  cXmlShader shader(xmlHelper, &counters, &tree, &variant);
  tree.channels.ForEach([&](const String&, const KovChannel& channel) {
    const StrUtf8 channelName(channel.name);
    counters.Add(LC_CHANNELS_APPLIED);
    channel.params.ForEach([&](const String& paramName, const LightParam& param) {
      const GeData& value = param.value;
      const StrUtf8 name(paramName);
      Bool set = false;
      if (param.id == 0) {
        ConsoleProblemf("Error: parameter without ID: %s_%s\n", channelName.Get(), name.Get());
      } else if (value.GetType() != DA_STRING) {
        // An empty value (a table parameter without default) has nothing to give the light.
        if (!value.IsEmpty()) set = light->SetParameter(DescID(param.id), value);
      } else if (cXmlHelper::IsEnumId(param.xmlType)) {
        const Int32 number = xmlHelper->GetEnumValue(variant.name, param.xmlType, value);
        if (number >= 0) {
          set = light->SetParameter(DescID(param.id), GeData(number));
        } else {
          ConsoleProblemf("Error: Not found enum value: %s_%s\n", channelName.Get(), name.Get());
        }
      } else if (cXmlHelper::IsShaderId(param.xmlType)) {
        // "a,b" splits into two items and is refused as a wrong root count.
        const ZenkitVector<String> items = StrSplitToVector(value.GetString(), String(","));
        if (items.count == 1 && items.items[0]) {
          ShaderValue built = shader.CreateGradientShader(*items.items[0]);
          set = shader.SetShaderValue(light.get(), param.id, built) != 0;
          if (!set) {
            const StrUtf8 item(*items.items[0]);
            ConsoleProblemf("Error: Cannot set shader: %s_%s %s\n", channelName.Get(), name.Get(), item.Get());
          }
        } else {
          ConsoleProblemf("Error: Wrong root shader count: %s_%s %u\n", channelName.Get(), name.Get(), items.count);
        }
      } else if (cXmlHelper::IsFileValue(paramName, param)) {
        set = light->SetParameter(DescID(param.id), GeData(Filename(value.GetString())));
      } else {
        const StrUtf8 text(value.GetString());
        ConsoleProblemf("Error: Unknown string parameter: %s_%s %s\n", channelName.Get(), name.Get(), text.Get());
      }
      counters.Add(set ? LC_PARAMS_SET : LC_PARAMS_REFUSED);
    });
  });
}
