/*
 * Turns the loaded records (elements, stories, classes, layers, shaders and polygons) into host
 * objects, grouped the way the options ask. Build picks the highest grouping switch that is on,
 * and each level loops over its records, skipping any with no polygons. A level either descends to
 * the next level, sometimes under a group null, or fills the shared selection in memory with the
 * group's polygons and hands it to MakeObjects. CollectCandidates must run before SelectGroup or
 * ForEachSelectedElement: it fills a sorted element list that CandidateRange searches. Every
 * ResetSelection is paired with a FreeSelection, and FreeCandidates releases the work lists when
 * Build ends.
 */
#include "KOVEX_import_c4d_Hierarchy.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Materials.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Optimize.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Polygon.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "host/memory.h"

// Keeps the collaborators as given and makes the polygon builder. HostNew can yield null, which
// Build, Optimize and BreakPhongAgain check for.
cHierarchy::cHierarchy(cLoader* loader, cParameters* options, cImportRun* run, cObjectMaker* objects,
                       cMaterials* materials, cLayers* layers, cMemory* memory, cLight* light)
    : loader(loader),
      memory(memory),
      objects(objects),
      materials(materials),
      layers(layers),
      options(options),
      run(run),
      light(light) {
  polygonBuilder = HostNew<cPolygon>(loader, options, run, objects, materials, layers, memory, light);
  cAllowance* allowance = loader ? &loader->allowance : nullptr;
  // All four work lists draw on the loader's allowance; without a loader they are attached to
  // null.
  for (cHeldBlock<Int32>* block : {&candidates, &elementStamps, &shaderStamps, &shaderList}) block->Attach(allowance);
}

// The work lists are released before the polygon builder they were used with is deleted.
cHierarchy::~cHierarchy() {
  FreeCandidates();
  HostDelete(polygonBuilder);
}

void cHierarchy::FreeCandidates() {
  candidates.Free();
  elementStamps.Free();
  shaderStamps.Free();
  shaderList.Free();
  candidateCount = 0;
}

// Any result other than REFUSED counts as out of memory. A refusal returns the allowance's own
// code with a message such as "hierarchy: the work lists of 5000 element records"; snprintf cuts
// it at 127 characters.
Int32 cHierarchy::WorkArrayFailure(HoldResult result, Int32 count, const char* records) const {
  if (result != HoldResult::REFUSED) return RESULT_ERR_NO_MEMORY;
  char what[128];
  std::snprintf(what, sizeof(what), "hierarchy: the work lists of %d %s records", count, records);
  return loader->allowance.Refuse(what);
}

// An empty prefix gives the name alone. Otherwise, with a separator of "-", prefix "Story 1" and
// name "Wall" give "Story 1-Wall".
String cHierarchy::ComposeName(const String& prefix, const String& name) const {
  if (StrIsEmpty(prefix)) return name;
  return prefix + options->nameSeparator + name;
}

// The element index comes from pointer arithmetic, so element must be an entry of
// loader->elements.
UInt64 cHierarchy::RecordKey(const ElementRecord& element) const {
  return ElementKey(*loader, *memory, static_cast<Int32>(&element - loader->elements));
}

// An index outside the layer table, such as the -1 of "no layer filter", yields an empty name,
// which callers take as no layer to assign.
String cHierarchy::LayerName(Int32 layer) const {
  if (layer < 0 || layer >= loader->layerCount) return String();
  return loader->layers[layer].name;
}

// A missing builder or optimiser is reported as out of memory.
Int32 cHierarchy::Optimize(BaseObject* root, Int32 total) {
  if (!polygonBuilder || !polygonBuilder->optimiser) return RESULT_ERR_NO_MEMORY;
  return polygonBuilder->optimiser->Run(root, total);
}

Bool cHierarchy::BreakPhongAgain(BaseObject* op) {
  return polygonBuilder && polygonBuilder->optimiser && polygonBuilder->optimiser->RebreakPhong(op);
}

// ---- Selection --------------------------------------------------------------------------

Bool cHierarchy::Passes(Int32 element, Int32 story, Int32 cls, Int32 layer) const {
  // Each filter of -1 matches every element; the others must equal the element's story, class or
  // layer index.
  const ElementRecord& e = loader->elements[element];
  return (story == -1 || story == e.storyIndex) && (cls == -1 || cls == e.classIndex) &&
         (layer == -1 || layer == e.layerIndex);
}

namespace {

// The group of an element under the grouping switches that are on: -1 for a switch that is off.
struct GroupKey {
  Int32 story, cls, layer;
  // The defaulted comparison orders by story, then class, then layer. The candidate sort and
  // equal_range both rely on this one order.
  auto operator<=>(const GroupKey&) const = default;
};

GroupKey KeyOf(const cParameters& o, const ElementRecord& e) {
  return {o.groupByStory ? e.storyIndex : -1, o.groupByClass ? e.classIndex : -1, o.groupByLayer ? e.layerIndex : -1};
}

}  // namespace

// With s < 0, collects every element that has polygons and is outside any instance group. With s
// >= 0, collects only the elements owning polygons of shader s, each once. Either way the list is
// then sorted by group key.
Int32 cHierarchy::CollectCandidates(Int32 s) {
  const Int32 elementCount = loader->elementCount;
  // Both arrays are sized to the element count once and reused by later calls until
  // FreeCandidates.
  if (!candidates.Get() && elementCount > 0) {
    HoldResult result = candidates.Alloc(elementCount);
    if (result == HoldResult::OK) result = elementStamps.Alloc(elementCount);
    if (result != HoldResult::OK) {
      FreeCandidates();
      return WorkArrayFailure(result, elementCount, "element");
    }
    // -2 matches no shader index and not -1 either, so a fresh stamp never looks like an element
    // already collected.
    std::fill(elementStamps.Get(), elementStamps.Get() + elementCount, -2);
  }
  // Each call replaces the previous list.
  candidateCount = 0;
  const ElementRecord* elements = loader->elements;
  if (s < 0) {
    for (Int32 i = 0; i < elementCount; ++i)
      if (elements[i].polygonCount != 0 && elements[i].instanceGroup == -1) candidates[candidateCount++] = i;
  } else {
    // The shader's own polygon list, so a shader touches only its polygons.
    const Int32* list = memory->shaderPolygons ? memory->shaderPolygons[s] : nullptr;
    // Without shader polygon lists, the shader yields no candidates.
    const Int32 count = list ? loader->shaders[s].polygonCount : 0;
    for (Int32 k = 0; k < count; ++k) {
      const Int32 e = loader->polygons[list[k]].elementIndex;
      // An element with many polygons of this shader is added only on the first. For example,
      // element 7 with three polygons of shader 2 is stamped 2 and added once, and the next two
      // are skipped. Stamps from earlier shaders differ from s, so they need no clearing.
      if (elementStamps[e] == s || elements[e].instanceGroup != -1) continue;
      elementStamps[e] = s;
      candidates[candidateCount++] = e;
    }
  }
  const cParameters& o = *options;
  // Ties on the group key fall back to the element index, so each group keeps element order and
  // the list is sorted for the binary search in CandidateRange.
  std::sort(candidates.Get(), candidates.Get() + candidateCount, [&](Int32 a, Int32 b) {
    const GroupKey ka = KeyOf(o, elements[a]), kb = KeyOf(o, elements[b]);
    return ka != kb ? ka < kb : a < b;
  });
  return RESULT_OK;
}

// Yields the half-open span [first, last) of candidates whose group key equals the filter. When a
// grouping switch is on but its filter is -1, the matching elements lie in several key runs, so
// the whole list is returned and Passes does the filtering. Switches that are off hold -1 on both
// sides, so they never split a run.
void cHierarchy::CandidateRange(Int32 story, Int32 cls, Int32 layer, Int32& first, Int32& last) const {
  first = 0;
  last = candidateCount;
  const cParameters& o = *options;
  // A filter that is -1 on a switch that is on spans several runs: walk them all.
  if ((o.groupByStory && story == -1) || (o.groupByClass && cls == -1) || (o.groupByLayer && layer == -1)) return;
  const GroupKey key{o.groupByStory ? story : -1, o.groupByClass ? cls : -1, o.groupByLayer ? layer : -1};
  const ElementRecord* elements = loader->elements;
  // equal_range calls the comparator with the key on either side, and if constexpr picks the
  // matching order. The candidates must have been sorted with these same options.
  const auto range = std::equal_range(candidates.Get(), candidates.Get() + candidateCount, key,
                                      [&](const auto& a, const auto& b) {
                                        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, GroupKey>)
                                          return a < KeyOf(o, elements[b]);
                                        else
                                          return KeyOf(o, elements[a]) < b;
                                      });
  first = static_cast<Int32>(range.first - candidates.Get());
  last = static_cast<Int32>(range.second - candidates.Get());
}

// Selects all of the element's polygons when s < 0, otherwise only those of shader s. Without
// element polygon lists, nothing is selected.
void cHierarchy::SelectElement(Int32 element, Int32 s) {
  const Int32* list = memory->elementPolygons ? memory->elementPolygons[element] : nullptr;
  if (!list) return;
  const Int32 count = loader->elements[element].polygonCount;
  for (Int32 k = 0; k < count; ++k)
    if (s < 0 || loader->polygons[list[k]].shaderIndex == s) memory->Select(list[k]);
}

// The selection is reset to the group record's polygon count, then filled from the candidates that
// pass the filter. The caller must free it afterwards, even when this fails.
Int32 cHierarchy::SelectGroup(Int32 capacity, Int32 story, Int32 cls, Int32 layer, Int32 s) {
  const Int32 code = memory->ResetSelection(capacity);
  if (code != RESULT_OK) return code;
  Int32 first = 0, last = 0;
  CandidateRange(story, cls, layer, first, last);
  for (Int32 i = first; i < last; ++i)
    if (Passes(candidates[i], story, cls, layer)) SelectElement(candidates[i], s);
  return RESULT_OK;
}

// ---- Objects ----------------------------------------------------------------------------

Int32 cHierarchy::MakeObjects(const String& name, const String& layerName, BaseObject* parent, Int32 cornerCount,
                              Int32 polygonCount, Int32 elementIndex, Int32 shaderIndex, Bool isBase, UInt64 key) {
  // Merged or shader-group mode makes one call that carries the given shader index and all
  // selected polygons.
  if (options->mergeByGroup || run->shaderGroupPass)
    return polygonBuilder->CreateObject(name, layerName, parent, cornerCount, polygonCount, shaderIndex, elementIndex,
                                        isBase, key);
  // One object per shader in shader order. A shader without selected polygons makes nothing,
  // so only the shaders the selection holds are asked for.
  const Int32 shaderCount = loader->shaderCount;
  // With no shaders, nothing is made and the result is success.
  if (shaderCount <= 0) return RESULT_OK;
  // The shader stamps and shader list are made once and kept until FreeCandidates. A failure frees
  // both before reporting.
  if (!shaderStamps.Get()) {
    HoldResult result = shaderStamps.Alloc(shaderCount, true);
    if (result == HoldResult::OK) result = shaderList.Alloc(shaderCount);
    if (result != HoldResult::OK) {
      shaderStamps.Free();
      shaderList.Free();
      return WorkArrayFailure(result, shaderCount, "shader");
    }
  }
  // Each call gets a new stamp, so stamps left by earlier calls never match. For example, selected
  // polygons with shaders 3, 1, 3 leave the list as [3, 1].
  const Int32 stamp = ++stampCounter;
  Int32 met = 0;
  for (Int32 k = 0; k < memory->selectionCount; ++k) {
    const Int32 s = loader->polygons[memory->selection[k]].shaderIndex;
    if (shaderStamps[s] == stamp) continue;
    shaderStamps[s] = stamp;
    shaderList[met++] = s;
  }
  // Sorting makes objects come out in shader order whatever the order of the selection; [3, 1]
  // becomes [1, 3].
  std::sort(shaderList.Get(), shaderList.Get() + met);
  for (Int32 k = 0; k < met; ++k) {
    const Int32 s = shaderList[k];
    if (loader->shaders[s].polygonCount == 0) continue;
    // Each object is named prefix plus shader name, or the shader name alone when the prefix is
    // empty.
    const Int32 code = polygonBuilder->CreateObject(ComposeName(name, loader->shaders[s].name), layerName, parent,
                                                    cornerCount, polygonCount, s, elementIndex, isBase, key);
    // The first failing shader stops the loop, and objects made for earlier shaders remain.
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

// ---- Hierarchy pass ---------------------------------------------------------------------

Int32 cHierarchy::Build() {
  if (!polygonBuilder) return RESULT_ERR_NO_MEMORY;
  BaseObject* root = run->buildRoot;
  // The root is moved by the difference between the new and the previous origin.
  if (run->shiftOrigin) root->SetRelPos(root->GetRelPos() + (run->origin - run->previousOrigin));
  Int32 code = RESULT_OK;
  // The shader path collects its own candidates, one shader at a time. Otherwise candidates are
  // collected once for all elements. On failure the empty branch leaves that error in code and
  // skips the levels.
  if (options->groupByShader) {
    code = BuildShaderLevel(root);
  } else if ((code = CollectCandidates(-1)) != RESULT_OK) {
  } else if (options->groupByStory) {
    code = BuildStoryLevel(root, false);
  } else if (options->groupByClass) {
    code = BuildClassLevel(root, false, String(), -1);
  } else if (options->groupByLayer) {
    code = BuildLayerLevel(root, String(), -1, -1);
  } else if (options->groupByElementName) {
    code = BuildElementLevel(root, String(), -1, -1, -1);
  } else {
    code = BuildWholeFile(root);
  }
  // Runs on success and on error alike, so the next Build allocates its work lists afresh.
  FreeCandidates();
  return code;
}

// With instances imported, selects only the polygons of elements outside instance groups.
// Otherwise it selects every polygon in the file, including those of instance elements. One
// MakeObjects call then covers the whole file, with no name prefix.
Int32 cHierarchy::BuildWholeFile(BaseObject* parent) {
  Int32 code = memory->ResetSelection(loader->polygonCount);
  if (code != RESULT_OK) return code;
  if (options->importInstances) {
    for (Int32 e = 0; e < loader->elementCount; ++e)
      if (loader->elements[e].instanceGroup == -1) SelectElement(e, -1);
  } else {
    for (Int32 p = 0; p < loader->polygonCount; ++p) memory->Select(p);
  }
  code = MakeObjects(String(), String(), parent, loader->cornerCount, loader->polygonCount, -1, -1, false);
  memory->FreeSelection();
  return code;
}

// groupNulls is true only on the shader path without materials. In a plain Build the lower levels
// go straight under parent and carry the story name only as a name prefix.
Int32 cHierarchy::BuildStoryLevel(BaseObject* parent, Bool groupNulls) {
  const Bool lower = options->groupByClass || options->groupByLayer || options->groupByElementName;
  for (Int32 st = 0; st < loader->storyCount; ++st) {
    const StoryRecord& story = loader->stories[st];
    if (story.polygonCount == 0) continue;
    Int32 code = RESULT_OK;
    if (lower) {
      BaseObject* lowerParent = groupNulls ? objects->FindOrCreateNull(story.name, parent) : parent;
      // A failed group null stops the whole build with RESULT_ERR_GROUP_NULL.
      if (!lowerParent) return RESULT_ERR_GROUP_NULL;
      if (options->groupByClass)
        code = BuildClassLevel(lowerParent, groupNulls, story.name, st);
      else if (options->groupByLayer)
        code = BuildLayerLevel(lowerParent, story.name, st, -1);
      else
        code = BuildElementLevel(lowerParent, story.name, st, -1, -1);
    } else {
      // An empty selection makes nothing, and the selection is freed whether or not making
      // succeeded.
      code = SelectGroup(story.polygonCount, st, -1, -1, -1);
      if (code == RESULT_OK && memory->selectionCount != 0)
        code = MakeObjects(story.name, String(), parent, story.cornerCount, story.polygonCount, -1, -1, false);
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

// Names grow as prefix plus class name. groupNulls reaches only this level and BuildStoryLevel;
// BuildLayerLevel and BuildElementLevel never make nulls.
Int32 cHierarchy::BuildClassLevel(BaseObject* parent, Bool groupNulls, const String& prefix, Int32 story) {
  const Bool lower = options->groupByLayer || options->groupByElementName;
  for (Int32 c = 0; c < loader->classCount; ++c) {
    const ClassRecord& cls = loader->classes[c];
    if (cls.polygonCount == 0) continue;
    const String name = ComposeName(prefix, cls.name);
    Int32 code = RESULT_OK;
    if (lower) {
      // The null carries the class name alone; the composite name goes to the objects.
      BaseObject* lowerParent = groupNulls ? objects->FindOrCreateNull(cls.name, parent) : parent;
      if (!lowerParent) return RESULT_ERR_GROUP_NULL;
      if (options->groupByLayer)
        code = BuildLayerLevel(lowerParent, name, story, c);
      else
        code = BuildElementLevel(lowerParent, name, story, c, -1);
    } else {
      code = SelectGroup(cls.polygonCount, story, c, -1, -1);
      if (code == RESULT_OK && memory->selectionCount != 0)
        code = MakeObjects(name, String(), parent, cls.cornerCount, cls.polygonCount, -1, -1, false);
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

// Layers make no nulls: their objects go under parent and receive the layer's own name as their
// layer, while the prefixed name goes to the objects.
Int32 cHierarchy::BuildLayerLevel(BaseObject* parent, const String& prefix, Int32 story, Int32 cls) {
  for (Int32 l = 0; l < loader->layerCount; ++l) {
    const LayerRecord& layer = loader->layers[l];
    if (layer.polygonCount == 0) continue;
    const String name = ComposeName(prefix, layer.name);
    Int32 code = RESULT_OK;
    if (options->groupByElementName) {
      code = BuildElementLevel(parent, name, story, cls, l);
    } else {
      code = SelectGroup(layer.polygonCount, story, cls, l, -1);
      if (code == RESULT_OK && memory->selectionCount != 0)
        code = MakeObjects(name, layer.name, parent, layer.cornerCount, layer.polygonCount, -1, -1, false);
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

// Each passing candidate gets its own selection, sized to its polygon count. make runs only when
// at least one polygon was selected, and the selection is freed before the next element. The first
// error ends the loop.
template <typename Make>
Int32 cHierarchy::ForEachSelectedElement(Int32 s, Int32 story, Int32 cls, Int32 layer, Make make) {
  Int32 first = 0, last = 0;
  CandidateRange(story, cls, layer, first, last);
  for (Int32 i = first; i < last; ++i) {
    const Int32 e = candidates[i];
    if (!Passes(e, story, cls, layer)) continue;
    Int32 code = memory->ResetSelection(loader->elements[e].polygonCount);
    if (code != RESULT_OK) return code;
    SelectElement(e, s);
    if (memory->selectionCount != 0) code = make(loader->elements[e]);
    memory->FreeSelection();
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

// Each element becomes its own objects, named prefix plus element name and carrying the element's
// import key.
Int32 cHierarchy::BuildElementLevel(BaseObject* parent, const String& prefix, Int32 story, Int32 cls, Int32 layer) {
  const String layerName = LayerName(layer);
  return ForEachSelectedElement(-1, story, cls, layer, [&](const ElementRecord& element) {
    return MakeObjects(ComposeName(prefix, element.name), layerName, parent, element.cornerCount,
                       element.polygonCount, -1, -1, false, RecordKey(element));
  });
}

// ---- Shader hierarchy -------------------------------------------------------------------

Int32 cHierarchy::BuildShaderLevel(BaseObject* root) {
  // Without materials there is no shader level: this mirrors Build's plain chain, except that the
  // story and class levels make group nulls.
  if (!options->importMaterials) {
    // No materials, no shader level: the plain levels with group nulls.
    Int32 code = CollectCandidates(-1);
    if (code != RESULT_OK) return code;
    if (options->groupByStory)
      code = BuildStoryLevel(root, true);
    else if (options->groupByClass)
      code = BuildClassLevel(root, true, String(), -1);
    else if (options->groupByLayer)
      code = BuildLayerLevel(root, String(), -1, -1);
    else if (options->groupByElementName)
      code = BuildElementLevel(root, String(), -1, -1, -1);
    else
      code = BuildWholeFile(root);
    // The levels free their own selections, so this only clears what may remain.
    memory->FreeSelection();
    return code;
  }
  const Bool lower = options->groupByStory || options->groupByClass || options->groupByLayer ||
                     options->groupByElementName;
  for (Int32 s = 0; s < loader->shaderCount; ++s) {
    const ShaderRecord& shader = loader->shaders[s];
    if (shader.polygonCount == 0) continue;
    // Every shader with polygons gets a null named after it under the root.
    BaseObject* shaderNull = objects->FindOrCreateNull(shader.name, root);
    if (!shaderNull) return RESULT_ERR_GROUP_NULL;
    Int32 code = RESULT_OK;
    // The shader's material goes on its null only when materialPlacement is 0, materials are to be
    // created, and the null carries the ID_TAG_NEWNULL tag.
    if (run->materialPlacement == 0 && options->createMaterials && shaderNull->GetTag(ID_TAG_NEWNULL)) {
      if ((code = materials->AssignMaterial(shaderNull, s)) != RESULT_OK) return code;
    }
    if (lower) {
      // Each shader replaces the candidate list with its own elements before the lower levels
      // search it.
      if ((code = CollectCandidates(s)) != RESULT_OK) return code;
      if (options->groupByStory)
        code = BuildShaderStoryLevel(shaderNull, s);
      else if (options->groupByClass)
        code = BuildShaderClassLevel(shaderNull, String(), s, -1);
      else if (options->groupByLayer)
        code = BuildShaderLayerLevel(shaderNull, String(), s, -1, -1);
      else
        code = BuildShaderElementLevel(shaderNull, String(), s, -1, -1, -1);
    } else {
      // The shader's polygons are selected directly from its list, skipping instance elements when
      // instances are imported.
      code = memory->ResetSelection(shader.polygonCount);
      if (code != RESULT_OK) return code;
      const Int32* list = memory->shaderPolygons ? memory->shaderPolygons[s] : nullptr;
      for (Int32 k = 0; list && k < shader.polygonCount; ++k) {
        const Int32 p = list[k];
        if (options->importInstances && loader->elements[loader->polygons[p].elementIndex].instanceGroup != -1) continue;
        memory->Select(p);
      }
      code = MakeObjects(String(), String(), shaderNull, shader.cornerCount, shader.polygonCount, -1, s, false);
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

Int32 cHierarchy::BuildShaderStoryLevel(BaseObject* shaderNull, Int32 s) {
  const Bool lower = options->groupByClass || options->groupByLayer || options->groupByElementName;
  const String& shaderName = loader->shaders[s].name;
  for (Int32 st = 0; st < loader->storyCount; ++st) {
    // A story is skipped when the per-story shader counts are missing or hold no polygons of
    // shader s.
    if (!memory->storyShaderCounts || memory->storyShaderCounts[st][s] == 0) continue;
    const StoryRecord& story = loader->stories[st];
    Int32 code = RESULT_OK;
    if (lower) {
      BaseObject* storyNull = objects->FindOrCreateNull(story.name, shaderNull);
      if (!storyNull) return RESULT_ERR_GROUP_NULL;
      if (options->groupByClass)
        code = BuildShaderClassLevel(storyNull, story.name, s, st);
      else if (options->groupByLayer)
        code = BuildShaderLayerLevel(storyNull, story.name, s, st, -1);
      else
        code = BuildShaderElementLevel(storyNull, story.name, s, st, -1, -1);
    } else {
      code = SelectGroup(story.polygonCount, st, -1, -1, s);
      if (code == RESULT_OK && memory->selectionCount != 0) {
        // At the last level the story null is made only once the selection holds polygons. The
        // object inside is named story plus shader name.
        BaseObject* storyNull = objects->FindOrCreateNull(story.name, shaderNull);
        code = storyNull ? MakeObjects(ComposeName(story.name, shaderName), String(), storyNull, story.cornerCount,
                                       story.polygonCount, -1, s, false)
                         : RESULT_ERR_GROUP_NULL;
      }
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

Int32 cHierarchy::BuildShaderClassLevel(BaseObject* parent, const String& path, Int32 s, Int32 story) {
  const Bool lower = options->groupByLayer || options->groupByElementName;
  const String& shaderName = loader->shaders[s].name;
  for (Int32 c = 0; c < loader->classCount; ++c) {
    // A class is skipped when the per-class shader counts are missing or hold no polygons of
    // shader s. The path grows by the class name at each step.
    if (!memory->classShaderCounts || memory->classShaderCounts[c][s] == 0) continue;
    const ClassRecord& cls = loader->classes[c];
    const String classPath = ComposeName(path, cls.name);
    Int32 code = RESULT_OK;
    if (lower) {
      BaseObject* classNull = objects->FindOrCreateNull(cls.name, parent);
      if (!classNull) return RESULT_ERR_GROUP_NULL;
      if (options->groupByLayer)
        code = BuildShaderLayerLevel(classNull, classPath, s, story, c);
      else
        code = BuildShaderElementLevel(classNull, classPath, s, story, c, -1);
    } else {
      code = SelectGroup(cls.polygonCount, story, c, -1, s);
      if (code == RESULT_OK && memory->selectionCount != 0) {
        BaseObject* classNull = objects->FindOrCreateNull(cls.name, parent);
        code = classNull ? MakeObjects(ComposeName(classPath, shaderName), String(), classNull, cls.cornerCount,
                                       cls.polygonCount, -1, s, false)
                         : RESULT_ERR_GROUP_NULL;
      }
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

Int32 cHierarchy::BuildShaderLayerLevel(BaseObject* parent, const String& path, Int32 s, Int32 story, Int32 cls) {
  const String& shaderName = loader->shaders[s].name;
  for (Int32 l = 0; l < loader->layerCount; ++l) {
    const LayerRecord& layer = loader->layers[l];
    // A layer is skipped only when it has no polygons at all. A layer that has polygons but none
    // of shader s leaves an empty selection and so makes nothing.
    if (layer.polygonCount == 0) continue;
    const String layerPath = ComposeName(path, layer.name);
    Int32 code = RESULT_OK;
    if (options->groupByElementName) {
      code = BuildShaderElementLevel(parent, layerPath, s, story, cls, l);
    } else {
      code = SelectGroup(layer.polygonCount, story, cls, l, s);
      if (code == RESULT_OK && memory->selectionCount != 0)
        code = MakeObjects(ComposeName(layerPath, shaderName), layer.name, parent, layer.cornerCount,
                           layer.polygonCount, -1, s, false);
      memory->FreeSelection();
    }
    if (code != RESULT_OK) return code;
  }
  return RESULT_OK;
}

// Each element gets a null named after it, carrying its import key and its layer when one is
// given. Inside it, one object is named path plus element name plus shader name, made with an
// element index of -1.
Int32 cHierarchy::BuildShaderElementLevel(BaseObject* parent, const String& path, Int32 s, Int32 story, Int32 cls,
                                          Int32 layer) {
  const String& shaderName = loader->shaders[s].name;
  const String layerName = LayerName(layer);
  return ForEachSelectedElement(s, story, cls, layer, [&](const ElementRecord& element) {
    BaseObject* elementNull = objects->FindOrCreateNull(element.name, parent);
    if (!elementNull) return RESULT_ERR_GROUP_NULL;
    SetImportKey(elementNull, RecordKey(element));
    if (!StrIsEmpty(layerName))
      if (const Int32 code = layers->AssignLayer(elementNull, layerName); code != RESULT_OK) return code;
    return polygonBuilder->CreateObject(ComposeName(ComposeName(path, element.name), shaderName), layerName,
                                        elementNull, element.cornerCount, element.polygonCount, s, -1, false,
                                        RecordKey(element));
  });
}
