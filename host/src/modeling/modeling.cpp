// The modeling commands: optimise, untriangulate, align normals, break phong. Each command's
// work is in its own unit of this folder (commands.h); this one checks the object and runs it.
#include "host/modeling.h"

#include <new>

#include "host/polygon.h"
#include "modeling/commands.h"
#include "modeling/mesh.h"

using namespace headless::modeling;

namespace {

// Indices out of range would make every command undefined.
bool ValidIndices(const Points& pts, const Polygons& polys) {
  // Checks all four corners. A triangle's d equals its c, so it is checked too.
  const Int32 n = static_cast<Int32>(pts.size());
  for (const CPolygon& p : polys)
    for (Int32 v : {p.a, p.b, p.c, p.d})
      if (v < 0 || v >= n) return false;
  return true;
}

}  // namespace

// Answers false for an unknown command, a non-polygon object, a corner index out of range, or
// break phong without a phong tag. It also answers false when memory runs out; otherwise true.
Bool SendModelingCommand(Int32 command, ModelingCommandData& data) {
  const bool known = command == MCOMMAND_OPTIMIZE || command == MCOMMAND_UNTRIANGULATE ||
                     command == MCOMMAND_ALIGNNORMALS || command == MCOMMAND_BREAKPHONG;
  auto* op = dynamic_cast<PolygonObject*>(data.op);
  if (!known || !op || !ValidIndices(op->Points(), op->Polygons())) return false;
  if (command == MCOMMAND_BREAKPHONG && !dynamic_cast<PhongTag*>(op->GetTag(Tphong))) return false;
  const BaseContainer* bc = data.bc;
  // With no container, every setting takes its default.
  auto setting = [bc](Int32 id, Bool def) { return bc ? bc->GetBool(id, def) : def; };
  Points& pts = op->Points();
  Polygons& polys = op->Polygons();
  const Followers f = FollowersOf(*op);
  try {
    // One entry per polygon.
    for (UVWTag* tag : f.uvws) tag->Entries().resize(polys.size());
    for (PolygonSides* sides : f.broken) sides->resize(polys.size());
    switch (command) {
      case MCOMMAND_OPTIMIZE:
        if (setting(MDATA_OPTIMIZE_POINTS, true))
          MergePoints(pts, polys, f, bc ? bc->GetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.0) : 0.0);
        if (setting(MDATA_OPTIMIZE_POLYGONS, true)) CleanPolygons(polys, f);
        if (setting(MDATA_OPTIMIZE_UNUSEDPOINTS, true)) RemoveUnusedPoints(pts, polys);
        // Runs whatever the settings say.
        ReleaseSpare(pts);
        return true;
      case MCOMMAND_UNTRIANGULATE:
        // The angle limit is off unless the container turns it on.
        Untriangulate(pts, polys, f, setting(MDATA_UNTRIANGULATE_ANGLE, false),
                      bc ? bc->GetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 0.0) : 0.0);
        return true;
      case MCOMMAND_ALIGNNORMALS:
        AlignNormals(polys, f);
        return true;
      case MCOMMAND_BREAKPHONG:
        BreakPhong(pts, polys, *static_cast<PhongTag*>(op->GetTag(Tphong)));
        return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
