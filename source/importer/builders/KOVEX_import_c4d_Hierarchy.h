// The object tree of one import below the root null: the hierarchy pass groups every element
// outside the instance table by the grouping switches into group nulls or composite names, the
// instance pass builds the instance table's elements as objects or as instances of a hidden
// base. The polygon objects themselves come from the owned polygon builder.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cLayers;
class cLight;
class cLoader;
class cMaterials;
class cMemory;
class cObjectMaker;
class cParameters;
struct cImportRun;
class cPolygon;
struct ElementRecord;

class cHierarchy {
 public:
  // All seven are borrowed (light may be null); creates the polygon builder.
  cHierarchy(cLoader* loader, cParameters* options, cImportRun* run, cObjectMaker* objects, cMaterials* materials,
             cLayers* layers, cMemory* memory, cLight* light);
  ~cHierarchy();
  cHierarchy(const cHierarchy&) = delete;
  cHierarchy& operator=(const cHierarchy&) = delete;

  // The hierarchy pass; 0 or the first failing result code.
  Int32 Build();
  // The instance pass over the instance table; 0 or the first failing result code.
  Int32 CreateInstances();
  // The optimisation pass over the finished tree (progress total in polygon objects).
  Int32 Optimize(BaseObject* root, Int32 total);
  // Breaks the phong edges of a polygon object again at its phong tag's angle.
  Bool BreakPhongAgain(BaseObject* op);

  // The polygon objects of the current selection list: one object when the options merge by
  // group or group by shader, else one per shader with selected polygons, named after it.
  // key: the import key of the record they stand for (0: none).
  Int32 MakeObjects(const String& name, const String& layerName, BaseObject* parent, Int32 cornerCount,
                    Int32 polygonCount, Int32 elementIndex, Int32 shaderIndex, Bool isBase, UInt64 key = 0);
  // The name alone for an empty prefix, else prefix + separator + name.
  String ComposeName(const String& prefix, const String& name) const;

  cLoader* loader = nullptr;
  cMemory* memory = nullptr;
  cObjectMaker* objects = nullptr;
  cMaterials* materials = nullptr;
  cLayers* layers = nullptr;
  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  cLight* light = nullptr;
  cPolygon* polygonBuilder = nullptr;  // owned

 private:
  // Plain levels; the filters are story, class and layer indices, -1 for any.
  Int32 BuildWholeFile(BaseObject* parent);
  Int32 BuildStoryLevel(BaseObject* parent, Bool groupNulls);
  Int32 BuildClassLevel(BaseObject* parent, Bool groupNulls, const String& prefix, Int32 story);
  Int32 BuildLayerLevel(BaseObject* parent, const String& prefix, Int32 story, Int32 cls);
  Int32 BuildElementLevel(BaseObject* parent, const String& prefix, Int32 story, Int32 cls, Int32 layer);
  // Shader levels, each for the polygons of one shader s.
  Int32 BuildShaderLevel(BaseObject* root);
  Int32 BuildShaderStoryLevel(BaseObject* shaderNull, Int32 s);
  Int32 BuildShaderClassLevel(BaseObject* parent, const String& path, Int32 s, Int32 story);
  Int32 BuildShaderLayerLevel(BaseObject* parent, const String& path, Int32 s, Int32 story, Int32 cls);
  Int32 BuildShaderElementLevel(BaseObject* parent, const String& path, Int32 s, Int32 story, Int32 cls,
                                Int32 layer);

  // Instance pass.
  Int32 CreateGroupObject(BaseObject* parent, Int32 record, Int32 position, Bool isBase);
  Int32 CreateInstanceGroup(BaseObject* baseGroup, BaseObject* instanceGroup, Int32 record);
  // A group null under the root named by a resource string, with a sort tag set to false and,
  // when asked, hidden.
  Int32 MakeGroupNull(Int32 nameId, Bool hidden, BaseObject*& null);

  // The candidate elements of the leaves: with polygons (of shader s unless s is -1), outside
  // the instance table, ordered so that each group of the grouping switches is one run in
  // element order. 0 or 10005.
  Int32 CollectCandidates(Int32 s);
  // The run of candidates passing the filters; [first, last) into `candidates`.
  void CandidateRange(Int32 story, Int32 cls, Int32 layer, Int32& first, Int32& last) const;
  Bool Passes(Int32 element, Int32 story, Int32 cls, Int32 layer) const;
  // A fresh selection of that capacity holding the polygons (of shader s unless -1) of every
  // candidate passing the filters, in element order.
  Int32 SelectGroup(Int32 capacity, Int32 story, Int32 cls, Int32 layer, Int32 s);
  // Appends the element's polygons (of shader s unless -1) to the selection.
  void SelectElement(Int32 element, Int32 s);
  // Runs make(element) for each element of the group whose polygons of shader s (-1: all)
  // are selected; the selection is freed after each. The first non-zero code ends the walk.
  template <typename Make>
  Int32 ForEachSelectedElement(Int32 s, Int32 story, Int32 cls, Int32 layer, Make make);
  String LayerName(Int32 layer) const;
  // The import key of the element's record.
  UInt64 RecordKey(const ElementRecord& element) const;
  // Releases the work arrays of the candidates.
  void FreeCandidates();
  // The allowance's refusal of a work array of that many records, or 10005 without memory.
  Int32 WorkArrayFailure(HoldResult result, Int32 count, const char* records) const;

  // Work arrays, their bytes held against the loader's allowance.
  cHeldBlock<Int32> candidates;     // element indices
  Int32 candidateCount = 0;
  cHeldBlock<Int32> elementStamps;  // per element: the last shader whose candidates took it
  cHeldBlock<Int32> shaderStamps;   // per shader: the last MakeObjects call that met it
  cHeldBlock<Int32> shaderList;     // the shaders met by one MakeObjects call
  Int32 stampCounter = 0;
};
