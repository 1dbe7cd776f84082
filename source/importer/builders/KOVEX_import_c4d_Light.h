// Lights: free lights under one group null, the lights of an element under the element's
// object in its own space, each aimed at a target null. A light whose parameter block is
// usable is built from the block through the mapping tables; any other from its record.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "KOVEX_xml_Collector.h"
#include "KOVEX_xml_Map.h"
#include "host/memory.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cLayers;
class cLoader;
class cObjectMaker;
class cParameters;
struct cImportRun;
class cTextureFolder;
class cXmlCollector;
class cXmlHelper;
struct ElementRecord;
struct LightRecord;
struct ParamBlock;

class cLight {
 public:
  // Builds the mapping tables and the value converter with the options as they are now.
  cLight(cLoader* loader, cObjectMaker* objects, cLayers* layers, cTextureFolder* textures, cParameters* options,
         cImportRun* run);
  ~cLight();
  cLight(const cLight&) = delete;
  cLight& operator=(const cLight&) = delete;

  // The free lights (records of no instance) under the lights' group null. 0 or the first
  // error code; lights made before an error stay in the document.
  Int32 CreateLights();
  // The lights of one element under `parent`, named after `name`. 0 or the first error code.
  Int32 CreateElementLight(BaseObject* parent, Int32 elementIndex, Bool isBase, const String& name);

  // Internal steps, public for the tests. elementIndex -1: world placement.
  Int32 CreateOneLight(BaseObject* parent, Int32 lightIndex, Int32 elementIndex, const String& name, Bool isBase);
  // The light's name: the given one, with the light number for a light of an element.
  String FullName(Int32 lightIndex, const String& name) const;
  // Takes the light: what does not go into the document is freed.
  Int32 FinishLight(BaseObject* light, Int32 lightIndex, Bool plain, BaseObject* parent, Int32 elementIndex,
                    const String& name, Bool isBase);
  void SetBasicLightParams(BaseObject* light, const LightRecord& record) const;
  Int32 AssignLightLayer(BaseObject* op, Int32 lightIndex);
  static void PlaceInElementSpace(BaseObject* op, const ElementRecord& element, Bool isBase, const Vector& world);

  cXmlMap* XmlMap() const { return xmlMap; }
  cXmlHelper* XmlHelper() const { return xmlHelper; }

 private:
  // The light records of each element, so that an element finds its lights without a scan of
  // all records. Built at the first element light; false when it cannot be.
  Bool IndexElementLights();
  // The tables and the converter are made with the controller, before the options dialog; a
  // light built from its block follows the scale and texture folder the import ends up with.
  void FollowOptions();

  cObjectMaker* objects;
  cLayers* layers;
  cTextureFolder* textures;
  cParameters* options;
  cImportRun* run = nullptr;  // not owned
  cLoader* loader;
  cXmlMap* xmlMap = nullptr;
  cXmlHelper* xmlHelper = nullptr;
  // Per element the highest light record naming it, per record the next lower one; -1 ends.
  // Their bytes are held against the loader's allowance.
  cHeldBlock<Int32> firstElementLight;
  cHeldBlock<Int32> nextElementLight;
};

// One light built from its parameter block: the block's entries filed by the collector, the
// channel tree with its shader records, and the light object the tree is applied to. Lives
// only while cLight::CreateOneLight builds that light.
class cLightData {
 public:
  // Files the block and prepares the variant; `ready` tells whether BuildLight may run.
  cLightData(cXmlHelper* xmlHelper, cTextureFolder* textures, const ParamBlock& block, Int32 lightIndex);
  // Frees the collector, the tree, the groups and a light the caller has not taken.
  ~cLightData();
  cLightData(const cLightData&) = delete;
  cLightData& operator=(const cLightData&) = delete;

  // What filing the block's entries may add to the groups, at most: for each entry a group of
  // its own (the map's node and its bucket, the key's text) and the entry's copy and slot.
  static Int64 GroupBytes(const ParamBlock& block);

  void Collect(const ParamBlock& block);
  void Prepare(Int32 index);
  // The tree from the groups, then a new light object with the tree applied; `light` stays
  // null when the object cannot be allocated.
  void BuildLight();
  void ApplyTree();

  cXmlHelper* xmlHelper;
  HostOwned<cXmlCollector> collector;
  cTextureFolder* textures;
  LightCounters counters;
  Int32 versionMain = 0;
  Int32 versionSub = 0;
  XmlGroupMaps groupMaps;  // groups and indexedGroups
  Int32 lightIndex = 0;
  XmlVariant variant;
  Bool ready = false;
  String photometricFileName;
  ChannelTree tree;
  HostOwned<BaseObject> light;  // until the caller takes it
};
