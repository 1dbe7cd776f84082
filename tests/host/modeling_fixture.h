// Shared by the modeling command tests: objects made from points and polygons, and the
// commands sent to them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/headless.h"
#include "host/modeling.h"
#include "host/polygon.h"

// Builds polygon objects in the active document of a headless host and sends modeling commands to
// them, so the tests can compare the results. Make fills a new object's points and polygons, adds
// a UVW tag that records each polygon's index and corner, and inserts the object into doc. Run
// wraps doc, the object and optional settings in ModelingCommandData. Polys and Uvws copy the
// results into vectors for comparison, and Optimize builds the settings for the optimize command.
// Because host is declared before doc, it is constructed before GetActiveDocument runs.
class ModelingTest : public ::testing::Test {
 protected:
  // Polygon i corner k gets the UVW (i, k, 0), so moved and flipped corners can be traced.
  PolygonObject* Make(const std::vector<Vector>& points, const std::vector<CPolygon>& polys) {
    PolygonObject* op = PolygonObject::Alloc(static_cast<Int32>(points.size()), static_cast<Int32>(polys.size()));
    std::copy(points.begin(), points.end(), op->GetPointW());
    std::copy(polys.begin(), polys.end(), op->GetPolygonW());
    UVWTag* uvw = UVWTag::Alloc(static_cast<Int32>(polys.size()));
    // The tag has one entry per polygon, and all four corners are set even on triangles, where
    // corner d is unused.
    for (Int32 i = 0; i < uvw->GetDataCount(); ++i)
      UVWTag::Set(uvw->GetDataAddressW(), i, {Vector(i, 0, 0), Vector(i, 1, 0), Vector(i, 2, 0), Vector(i, 3, 0)});
    op->InsertTag(uvw);
    doc->InsertObject(op, nullptr, nullptr);
    return op;
  }
  Bool Run(Int32 command, BaseObject* op, BaseContainer* bc = nullptr) {
    ModelingCommandData data;
    data.doc = doc;
    data.op = op;
    data.bc = bc;
    return SendModelingCommand(command, data);
  }
  static std::vector<CPolygon> Polys(PolygonObject* op) {
    return {op->GetPolygonR(), op->GetPolygonR() + op->GetPolygonCount()};
  }
  static std::vector<UVWStruct> Uvws(PolygonObject* op) {
    // The cast is unchecked, so Uvws expects an object that carries a UVW tag, as every object
    // from Make does.
    auto* tag = static_cast<UVWTag*>(op->GetTag(Tuvw));
    return {tag->Entries().begin(), tag->Entries().end()};
  }
  static BaseContainer Optimize(Bool merge, Bool polygons, Bool unused, Float tolerance) {
    BaseContainer bc;
    bc.SetBool(MDATA_OPTIMIZE_POINTS, merge);
    bc.SetBool(MDATA_OPTIMIZE_POLYGONS, polygons);
    bc.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, unused);
    bc.SetFloat(MDATA_OPTIMIZE_TOLERANCE, tolerance);
    return bc;
  }

  headless::Host host;
  BaseDocument* doc = GetActiveDocument();
};
