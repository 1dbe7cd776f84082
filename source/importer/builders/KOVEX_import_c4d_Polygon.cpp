/*
 * Turns the polygons a builder selected into one host polygon object. CreateObject first sizes the
 * reusable work arrays. CollectPolygons then copies the selected polygons into them, one point
 * slot per corner, filtered by shader unless every shader is taken. FillObject writes the points
 * and polygons into a new object and adds the UVW tag, the normals and the point merge. The object
 * is then placed, inserted and given its material and layer. When merging by group, the element's
 * lights are hung under the object or under a holder null.
 */
#include "KOVEX_import_c4d_Polygon.h"

#include <cmath>
#include <cstdio>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_Light.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Materials.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Optimize.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "host/memory.h"
#include "host/polygon.h"
#include "host/ui.h"

namespace {

// Progress and the cancel question come once per this many selected polygons.
constexpr Int32 kProgressStep = 200;
// This is the upper bound for the counts Reserve asks for; a sum above it is answered as out of
// memory before either block grows.
constexpr Int64 kInt32Max = 0x7fffffff;
// This is the run's materialPlacement value for which CreateObject assigns each object its
// shader's material.
constexpr Int32 kMaterialOnObject = 1;

// a / b, or 1 when either size is 0: a zero size must neither put infinities into the scene
// nor flatten it, and the element frame and the placement stay each other's inverse.
Float Ratio(Float a, Float b) { return a != 0.0 && b != 0.0 ? a / b : 1.0; }

// Turns a UVW coordinate in the u-v plane and drops w. For example, angle pi/2 (cos 0, sin 1)
// takes (1,0) to (0,1).
Vector RotateUvw(const Vector& p, Float cosA, Float sinA) {
  return Vector(p.x * cosA - p.y * sinA, p.x * sinA + p.y * cosA, 0.0);
}

}  // namespace

// ---- cPolygonData ----------------------------------------------------------------------

Int32 cPolygonData::Alloc(Int32 slotCapacityWanted, Int32 polygonCapacityWanted) {
  // Both counts are reset before either array changes, so the object always starts empty.
  Clear();
  // Contents need not survive, so a larger block replaces the old one without a copy.
  HoldResult result = HoldResult::OK;
  // An array is replaced only when it is too small, so the arrays only grow. The polygon array is
  // left alone once the slot array fails.
  if (slotCapacityWanted > pointSlots.Capacity()) result = pointSlots.Alloc(slotCapacityWanted);
  if (result == HoldResult::OK && polygonCapacityWanted > polygons.Capacity()) result = polygons.Alloc(polygonCapacityWanted);
  return Failure(result, slotCapacityWanted, polygonCapacityWanted);
}

Int32 cPolygonData::Reserve(Int32 more) {
  // A selection larger than the group's counts grows the arrays as it goes.
  const Int64 slots = static_cast<Int64>(slotCount) + more, entries = static_cast<Int64>(polygonCount) + 1;
  if (slots > kInt32Max || entries > kInt32Max) return RESULT_ERR_NO_MEMORY;
  // The slots grow first, and the polygon array only after that succeeds. The counts are still
  // unchanged here; AddPolygon advances them after writing.
  HoldResult result = pointSlots.Grow(slots);
  if (result == HoldResult::OK) result = polygons.Grow(entries);
  return Failure(result, slots, entries);
}

void cPolygonData::Free() {
  pointSlots.Free();
  polygons.Free();
  Clear();
}

Int32 cPolygonData::Failure(HoldResult result, Int64 slots, Int64 entries) const {
  if (result == HoldResult::OK) return RESULT_OK;
  // A plain allocation failure, or no allowance to ask, gives RESULT_ERR_NO_MEMORY. Any other
  // result lets the allowance refuse, with a text naming the sizes that were asked for.
  if (result == HoldResult::NO_MEMORY || !allowance) return RESULT_ERR_NO_MEMORY;
  char what[128];
  std::snprintf(what, sizeof(what), "polygon object: the work lists of %lld corners and %lld polygons",
                static_cast<long long>(slots), static_cast<long long>(entries));
  return allowance->Refuse(what);
}

// ---- cPolygon --------------------------------------------------------------------------

cPolygon::cPolygon(cLoader* loaderIn, cParameters* optionsIn, cImportRun* runIn, cObjectMaker* objectsIn,
                   cMaterials* materialsIn, cLayers* layersIn, cMemory* memoryIn, cLight* lightIn)
    : loader(loaderIn),
      memory(memoryIn),
      objects(objectsIn),
      materials(materialsIn),
      layers(layersIn),
      options(optionsIn),
      run(runIn),
      light(lightIn) {
  // The work arrays hold against the loader's allowance when there is a loader. Either allocation
  // may come back null, which CreateObject answers with RESULT_ERR_NO_MEMORY.
  polygonData = HostNew<cPolygonData>(loader ? &loader->allowance : nullptr);
  optimiser = HostNew<cOptimize>(options, run);
}

cPolygon::~cPolygon() {
  HostDelete(optimiser);
  HostDelete(polygonData);
}

Int32 cPolygon::CreateObject(const String& name, const String& layerName, BaseObject* parent,
                             Int32 cornerCapacity, Int32 polygonCapacity, Int32 shaderIndex, Int32 elementIndex,
                             Bool isBase, UInt64 key) {
  if (!polygonData || !optimiser) return RESULT_ERR_NO_MEMORY;
  if (Int32 code = polygonData->Alloc(cornerCapacity, polygonCapacity)) return code;
  if (Int32 code = CollectPolygons(shaderIndex)) return code;

  PolygonObject* object = nullptr;
  // When no polygon was collected, no object is made, but the element's lights are still built
  // below under a holder null.
  if (polygonData->polygonCount > 0) {
    ConsolePrintf("%s", kLine55Dashes);
    if (shaderIndex >= 0 && shaderIndex < loader->shaderCount)
      ConsolePrintString("Material name:  " + loader->shaders[shaderIndex].name);
    ConsolePrintString("Polygon Name:   " + name);

    // FillObject writes every point and polygon. Not in the tree until it is whole: freed here
    // where it stops before that.
    HostOwned<PolygonObject> made(PolygonObject::AllocUninitialized(polygonData->slotCount, polygonData->polygonCount));
    object = made.get();
    if (!object) return RESULT_ERR_POLYGON_OBJECT;
    // The NewNull tag and the import key go on before the object is filled; an early return from
    // here frees the object through made.
    if (!object->MakeTag(ID_TAG_NEWNULL)) return RESULT_ERR_MARKER_TAG;
    SetImportKey(object, key);
    const Bool ownMaterial = options->importMaterials && options->createMaterials && !options->mergeByGroup &&
                             run->materialPlacement == kMaterialOnObject;
    // The C4D engine rotates the UVWs by what the material lookup found, so the first object of
    // a shader looks its material up before its UVW tag is built.
    if (ownMaterial && materials->MaterialEngine() == MATERIAL_ENGINE_C4D && !materials->GetShaderMaterial(shaderIndex))
      return RESULT_ERR_MATERIAL;

    // After filling, the points move once: into the element's frame in the instance pass,
    // otherwise by minus the origin when the options ask for it.
    if (Int32 code = FillObject(object, name); code != RESULT_OK) return code;
    if (run->instancePass)
      ToElementFrame(object, elementIndex, isBase);
    else if (options->moveToOrigin)
      ShiftToOrigin(object);

    // The object is inserted only once it is whole. From here on, a failing step returns with the
    // object left in the document.
    objects->InsertInNameOrder(object, parent);
    made.release();  // the document's now
    if (options->phong && !optimiser->ApplyPhong(object)) return RESULT_ERR_PHONG;
    if (ownMaterial) {
      if (Int32 c = materials->AssignMaterial(object, shaderIndex)) return c;
    }
    // Layers are assigned only when the record names a layer and the object is not the base of an
    // instance group.
    if (!StrIsEmpty(layerName) && options->groupByLayer && !isBase) {
      if (Int32 c = layers->AssignLayer(object, layerName)) return c;
    }
  }

  if (Int32 code = ElementLight(object, name, parent, elementIndex, isBase)) return code;
  // Clear runs only on success; an error return leaves the entries in place until the next Alloc
  // resets them.
  polygonData->Clear();
  return RESULT_OK;
}

Int32 cPolygon::ElementLight(BaseObject* object, const String& name, BaseObject* parent, Int32 elementIndex,
                             Bool isBase) {
  // Lights are built only when merging by group, for a valid element whose record has a light.
  if (!options->mergeByGroup || !ValidElement(elementIndex) || !loader->elements[elementIndex].hasLight)
    return RESULT_OK;
  // The holder null would only be left empty without a light builder to fill it.
  if (!light) return RESULT_OK;
  // The lights go under the polygon object when one was made. Otherwise a null of the same name
  // stands in for it, keyed and placed like the element unless it is the base.
  BaseObject* holder = object;
  if (!holder) {
    holder = objects->FindOrCreateNull(name, parent);
    if (!holder) return RESULT_ERR_GROUP_NULL;
    if (!isBase) SetImportKey(holder, ElementKey(*loader, *memory, elementIndex));
    if (!isBase) SetPlacement(holder, elementIndex, false);
  }
  return light->CreateElementLight(holder, elementIndex, isBase, name);
}

Int32 cPolygon::CollectPolygons(Int32 shaderIndex) {
  // -1 asks for every shader whatever the pass.
  const Bool takeAll = options->mergeByGroup || run->shaderGroupPass || shaderIndex == -1;
  // The pass counter keeps running across objects, so the progress covers the whole pass. The
  // hierarchy pass's total is the polygons left after the instance ones.
  Int32& passCounter = run->instancePass ? instanceProgress : hierarchyProgress;
  const Int32 total = run->instancePass ? memory->instancePolygonTotal
                                            : loader->polygonCount - memory->instancePolygonTotal;
  const Int32* selection = memory->selection;
  // A missing selection list counts as empty: nothing is collected and no object is made.
  const Int32 count = selection ? memory->selectionCount : 0;
  for (Int32 i = 0; i < count; ++i) {
    const Int32 index = selection[i];
    // Indices outside the loader's polygons are skipped rather than read.
    if (index < 0 || index >= loader->polygonCount) continue;
    if (!takeAll && loader->polygons[index].shaderIndex != shaderIndex) continue;
    if (Int32 code = AddPolygon(index)) return code;
    // Progress goes by position in the selection, not by polygons taken. With 450 entries it
    // reports at 0, 200 and 400, then once more after the loop.
    if (i % kProgressStep == 0) {
      SetProgress(passCounter + polygonData->polygonCount, total);
      if (CheckUserCancel()) return RESULT_CANCELED;
    }
  }
  passCounter += polygonData->polygonCount;
  SetProgress(passCounter, total);
  if (CheckUserCancel()) return RESULT_CANCELED;
  return RESULT_OK;
}

Int32 cPolygon::AddPolygon(Int32 polygonIndex) {
  const PolygonRecord& record = loader->polygons[polygonIndex];
  // Records with fewer than three corners add nothing and still answer 0.
  if (record.cornerCount < 3) return RESULT_OK;
  // Any record with more than three corners becomes a quadrangle of its first four corners; a
  // pentagon, for example, keeps corners 0 to 3.
  const Int32 corners = record.cornerCount == 3 ? 3 : 4;
  if (Int32 code = polygonData->Reserve(corners)) return code;

  PolygonEntry& entry = polygonData->polygons[polygonData->polygonCount];
  entry.sourcePolygon = polygonIndex;
  entry.cornerCount = corners;
  entry.shaderIndex = record.shaderIndex;
  // A triangle's unused fourth entries are zeroed, so that later steps read defined values.
  entry.sourcePoints[3] = 0;
  entry.slots[3] = 0;
  for (Int32 k = 0; k < corners; ++k) {
    entry.sourcePoints[k] = record.pointIndices[k];
    // Every corner gets a new slot even when its point is shared, so two triangles on one edge
    // take six slots. WeldPoints in FillObject merges them.
    entry.slots[k] = polygonData->slotCount;
    polygonData->pointSlots[polygonData->slotCount] = record.pointIndices[k];
    ++polygonData->slotCount;
  }
  ++polygonData->polygonCount;
  return RESULT_OK;
}

Int32 cPolygon::FillObject(PolygonObject* object, const String& name) {
  const cPolygonData& data = *polygonData;
  ConsolePrintf("Polygon datas:  %d | %d", static_cast<int>(data.slotCount), static_cast<int>(data.polygonCount));
  if (!object->ResizeObject(data.slotCount, data.polygonCount)) return RESULT_ERR_NO_MEMORY;
  if (!StrIsEmpty(name)) object->SetName(name);

  Vector* points = object->GetPointW();
  const Vector* source = loader->points;
  for (Int32 i = 0; i < data.slotCount; ++i) {
    const Int32 p = data.pointSlots[i];
    // A point index outside the loader's points gives a zero vector rather than a read past the
    // array.
    points[i] = (p >= 0 && p < loader->pointCount) ? source[p] : Vector();
  }
  CPolygon* polys = object->GetPolygonW();
  for (Int32 i = 0; i < data.polygonCount; ++i) {
    const PolygonEntry& e = data.polygons[i];
    polys[i] = e.cornerCount == 3 ? CPolygon(e.slots[0], e.slots[1], e.slots[2])
                                  : CPolygon(e.slots[0], e.slots[1], e.slots[2], e.slots[3]);
  }

  // The UVW tag, the normals and the point merge run in this order, and each failure returns its
  // own code.
  if (Int32 code = CreateUvwTag(object)) return code;
  if (Int32 code = RunNormalsCommand(object)) return code;
  if (!optimiser->WeldPoints(object, true)) return RESULT_ERR_POINT_MERGE;
  object->Message(MSG_UPDATE);
  EventAdd();
  return RESULT_OK;
}

Int32 cPolygon::CreateUvwTag(PolygonObject* object) {
  // Any old UVW tag is removed first, so with createUvwTags off the object ends up with none.
  if (object->GetTag(Tuvw)) object->KillTag(Tuvw);
  if (!options->createUvwTags) return RESULT_OK;

  const cPolygonData& data = *polygonData;
  // Every entry is set below.
  UVWTag* tag = UVWTag::AllocUninitialized(data.polygonCount);
  if (!tag) return RESULT_ERR_UVW_TAG;
  UVWHandle handle = tag->GetDataAddressW();
  const Int32 engine = materials->MaterialEngine();

  for (Int32 i = 0; i < data.polygonCount; ++i) {
    const PolygonEntry& e = data.polygons[i];
    const Bool quad = e.cornerCount == 4;
    UVWStruct uvw;  // all corners zero
    // The driver refuses files whose UVW and polygon counts differ; a missing record stays zero.
    if (e.sourcePolygon < loader->uvwCount) {
      const UvwRecord& r = loader->uvws[e.sourcePolygon];
      uvw.a = r.Corner(0);
      uvw.b = r.Corner(1);
      uvw.c = r.Corner(2);
      // A triangle record on a quad entry leaves d at zero; a quad record on a triangle entry has
      // its fourth corner ignored.
      if (quad && r.cornerCount == 4) uvw.d = r.Corner(3);
    }

    // The internal engine takes the internal shader's texture angle. The C4D engine takes the C4D
    // shader's size angle once its material was imported and its size is complete. An imported but
    // incomplete size gives no rotation. It falls back to the internal angle when the material was
    // not imported or the index lies outside the C4D shaders. Other engines leave the UVWs
    // unturned.
    Bool rotate = false;
    Float angle = 0.0;
    const Int32 s = e.shaderIndex;
    auto internalAngle = [&]() {
      if (s >= 0 && s < loader->internalShaderCount && loader->internalShaders[s].hasTexture) {
        rotate = true;
        angle = loader->internalShaders[s].textureAngle;
      }
    };
    if (engine == MATERIAL_ENGINE_INTERNAL) {
      internalAngle();
    } else if (engine == MATERIAL_ENGINE_C4D && s >= 0 && s < loader->c4dShaderCount) {
      const C4dShaderRecord& c4d = loader->c4dShaders[s];
      if (!c4d.materialImported) {
        internalAngle();
      } else if (c4d.sizeComplete) {
        rotate = true;
        angle = c4d.sizeAngle;
      }
    } else if (engine == MATERIAL_ENGINE_C4D) {
      internalAngle();
    }
    if (rotate) {
      const Float cosA = std::cos(angle), sinA = std::sin(angle);
      uvw.a = RotateUvw(uvw.a, cosA, sinA);
      uvw.b = RotateUvw(uvw.b, cosA, sinA);
      uvw.c = RotateUvw(uvw.c, cosA, sinA);
      if (quad) uvw.d = RotateUvw(uvw.d, cosA, sinA);
    }
    UVWTag::Set(handle, i, uvw);
  }

  // The tag goes in at the head of the object's tags.
  object->InsertTag(tag, object->GetFirstTag());
  tag->Message(MSG_UPDATE);
  EventAdd();
  return RESULT_OK;
}

Bool cPolygon::ValidElement(Int32 element) const {
  return loader && element >= 0 && element < loader->elementCount;
}

Int32 cPolygon::ToElementFrame(PolygonObject* object, Int32 element, Bool isBase) {
  if (!ValidElement(element)) return RESULT_OK;
  const ElementRecord& e = loader->elements[element];
  Vector* p = object->GetPointW();
  if (!p) return RESULT_OK;
  // This scale is base size over element size, the reverse of SetPlacement's. For example, sizeA 4
  // with baseSizeA 2 gives 0.5 here and 2 there, so placing the object restores the points.
  Vector s(Ratio(e.baseSizeA, e.sizeA), Ratio(e.baseHeight, e.height), Ratio(e.baseSizeB, e.sizeB));
  if (isBase && e.mirrored) s.x = -s.x;
  const Matrix unrotate = MatrixRotY(-e.angle);
  const Int32 count = object->GetPointCount();
  for (Int32 i = 0; i < count; ++i) {
    // Each point is made relative to the element, turned back by its heading, then scaled. The
    // origin shift is left to SetPlacement, since the relative point does not depend on it.
    const Vector r = unrotate * (p[i] - e.position);
    p[i] = Vector(s.x * r.x, s.y * r.y, s.z * r.z);
  }
  if (options->mergeByGroup && !isBase) SetPlacement(object, element, false);
  object->Message(MSG_UPDATE);
  return RESULT_OK;
}

Int32 cPolygon::SetPlacement(BaseObject* object, Int32 element, Bool mirror) {
  if (!object || !ValidElement(element)) return RESULT_OK;
  const ElementRecord& e = loader->elements[element];
  Vector position = e.position;
  // The position is moved by the origin whenever the run shifts it or the options ask, in step
  // with the points that ShiftToOrigin moves.
  if (run->shiftOrigin || options->moveToOrigin) position = position - loader->origin;
  Vector scale(Ratio(e.sizeA, e.baseSizeA), Ratio(e.height, e.baseHeight), Ratio(e.sizeB, e.baseSizeB));
  if (mirror && e.mirrored) scale.x = -scale.x;
  object->SetRelPos(position);
  // Only the first rotation component, the heading, is set; it is the y rotation that
  // ToElementFrame undoes.
  object->SetRelRot(Vector(e.angle, 0.0, 0.0));
  object->SetRelScale(scale);
  return RESULT_OK;
}

Int32 cPolygon::ShiftToOrigin(PolygonObject* object) {
  Vector* p = object ? object->GetPointW() : nullptr;
  if (!p) return RESULT_OK;
  const Vector origin = loader->origin;
  const Int32 count = object->GetPointCount();
  for (Int32 i = 0; i < count; ++i) p[i] = p[i] - origin;
  object->Message(MSG_UPDATE);
  return RESULT_OK;
}
