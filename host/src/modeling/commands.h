// The steps of the modeling commands, listed under the unit that implements them.
// SendModelingCommand (modeling.cpp) runs them.
#pragma once
#include "modeling/mesh.h"

namespace headless::modeling {

// weld.cpp: optimise, in its order.
void MergePoints(Points& pts, Polygons& polys, const Followers& f, Float tolerance);
void CleanPolygons(Polygons& polys, const Followers& f);
void RemoveUnusedPoints(Points& pts, Polygons& polys);
void ReleaseSpare(Points& pts);

// untriangulate_align.cpp
void Untriangulate(const Points& pts, Polygons& polys, const Followers& f, bool useLimit, Float limit);
void AlignNormals(Polygons& polys, const Followers& f);

// phong_edges.cpp
void BreakPhong(const Points& pts, const Polygons& polys, PhongTag& tag);

}  // namespace headless::modeling
