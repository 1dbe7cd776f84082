// Polygon objects: one host polygon object from the polygons a builder put into the selection
// list, with its UVW tag, merged points and placement.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class PolygonObject;
class cLayers;
class cLight;
class cLoader;
class cMaterials;
class cMemory;
class cObjectMaker;
class cOptimize;
class cParameters;
struct cImportRun;

// One polygon of the object under construction.
struct PolygonEntry {
  Int32 sourcePolygon = 0;   // index of the polygon record
  Int32 cornerCount = 0;     // 3 or 4
  Int32 sourcePoints[4] = {};  // loader point indices; the fourth only for quadrangles
  Int32 slots[4] = {};       // point slots of the corners in the new object
  Int32 shaderIndex = 0;
};

// Work arrays of the object under construction, their bytes held against the loader's
// allowance. The arrays are kept between objects and only grow, so a whole import allocates
// them a handful of times.
class cPolygonData {
 public:
  explicit cPolygonData(cAllowance* anAllowance = nullptr)
      : pointSlots(anAllowance), polygons(anAllowance), allowance(anAllowance) {}
  cPolygonData(const cPolygonData&) = delete;
  cPolygonData& operator=(const cPolygonData&) = delete;

  // Room for at least that many slots and polygons; both counts back to 0. 0, 10005, or the
  // allowance's refusal.
  Int32 Alloc(Int32 slotCapacity, Int32 polygonCapacity);
  // Room for `more` further slots and one further polygon; answers as Alloc.
  Int32 Reserve(Int32 more);
  // Releases both arrays.
  void Free();
  // Forgets the entries, keeps the arrays for the next object.
  void Clear() { slotCount = 0; polygonCount = 0; }

  cHeldBlock<Int32> pointSlots;  // loader point index of each slot
  cHeldBlock<PolygonEntry> polygons;
  Int32 slotCount = 0;
  Int32 polygonCount = 0;

  Int32 SlotCapacity() const { return static_cast<Int32>(pointSlots.Capacity()); }
  Int32 PolygonCapacity() const { return static_cast<Int32>(polygons.Capacity()); }

 private:
  Int32 Failure(HoldResult result, Int64 slots, Int64 polygonCount) const;
  cAllowance* allowance = nullptr;
};

class cPolygon {
 public:
  // All seven are borrowed; creates the work arrays and the optimiser.
  cPolygon(cLoader* loader, cParameters* options, cImportRun* run, cObjectMaker* objects, cMaterials* materials,
           cLayers* layers, cMemory* memory, cLight* light);
  ~cPolygon();
  cPolygon(const cPolygon&) = delete;
  cPolygon& operator=(const cPolygon&) = delete;

  // Makes one polygon object under parent from the selection list. Capacities are the corner
  // and polygon counts of the group the selection came from; shaderIndex -1 takes every
  // selected polygon; elementIndex is -1 outside the instance pass; isBase marks the base
  // object of an instance group; key is the import key of the record the object stands for
  // (0: none). 0 or a result code.
  Int32 CreateObject(const String& name, const String& layerName, BaseObject* parent, Int32 cornerCapacity,
                     Int32 polygonCapacity, Int32 shaderIndex, Int32 elementIndex, Bool isBase, UInt64 key = 0);

  // The host's normals command when the options ask for it: 0 or 10036 (with the optimiser).
  Int32 RunNormalsCommand(BaseObject* object);

  // Placement helpers, shared with the instance pass.
  // The element's position (origin-corrected when shifting), heading and size ratio; mirror
  // negates the x scale of a mirrored element. Always 0.
  Int32 SetPlacement(BaseObject* object, Int32 element, Bool mirror);
  // Moves every point by minus the scene origin. Always 0.
  Int32 ShiftToOrigin(PolygonObject* object);

  // Internal steps, public for the tests.
  Int32 CollectPolygons(Int32 shaderIndex);
  // Appends one polygon with a slot per corner; 0, or 10005 when the arrays cannot grow.
  Int32 AddPolygon(Int32 polygonIndex);
  Int32 FillObject(PolygonObject* object, const String& name);
  Int32 CreateUvwTag(PolygonObject* object);
  // Stores the points in the element's own frame (the inverse of SetPlacement). Always 0.
  Int32 ToElementFrame(PolygonObject* object, Int32 element, Bool isBase);

  cLoader* loader = nullptr;
  cMemory* memory = nullptr;
  cObjectMaker* objects = nullptr;
  cMaterials* materials = nullptr;
  cLayers* layers = nullptr;
  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  cLight* light = nullptr;
  cOptimize* optimiser = nullptr;       // owned
  cPolygonData* polygonData = nullptr;  // owned
  Int32 hierarchyProgress = 0;  // polygons collected in the hierarchy pass
  Int32 instanceProgress = 0;   // and in the instance pass

 private:
  Int32 ElementLight(BaseObject* object, const String& name, BaseObject* parent, Int32 elementIndex,
                     Bool isBase);
  Bool ValidElement(Int32 element) const;
};
