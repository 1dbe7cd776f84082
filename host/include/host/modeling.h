// Modeling commands on polygon objects.
//
// Host choices made here (all commands are linear in the size of the object):
// - Every command needs a polygon object in data.op with valid point indices; otherwise, or
//   for an unknown command, false. Out of memory midway also answers false.
// - Without a container: optimise does all three steps with tolerance 0; untriangulate has no
//   angle limit.
// - Optimise: points within the tolerance (distance <= tolerance; 0 = identical) merge,
//   transitively: identical points through a hash table, then the distinct ones through a
//   spatial hash grid. A merged cluster takes the place of its lowest original index and the
//   position of its lexicographically smallest member, so a permutation of the input points
//   gives the same geometry; -0.0 and 0.0 are the same coordinate and come out as 0.0. NaN is
//   within no tolerance of anything (identical NaN points still merge as identical).
//   The polygon step (MDATA_OPTIMIZE_POLYGONS) first drops repeated neighbouring corners (a
//   quadrangle with one repeat becomes a triangle), then removes polygons with fewer than 3
//   distinct points and later duplicates of an earlier polygon's point set. Unused points go,
//   the rest keep their order. UVW entries follow their polygons.
// - Untriangulate: triangles are taken in polygon order; each joins the first unjoined triangle
//   across its edges (in corner order) that winds the shared edge the other way and whose normal
//   differs by at most the angle (any angle with the limit off). The quadrangle takes the
//   first triangle's place. N-gons are not stored, so n-gon mode joins the same way.
// - Align normals: each group of polygons connected through shared edges takes the winding of
//   its lowest polygon; a flipped polygon's UVW corners flip with it.
// - Break phong: needs the object's phong tag (else false); edges whose faces differ by more
//   than its angle are stored in it; with no angle limit nothing is broken.
#pragma once
#include "host/container.h"
#include "host/scene.h"

constexpr Int32 MCOMMAND_ALIGNNORMALS = 217;
constexpr Int32 MCOMMAND_UNTRIANGULATE = 222;
constexpr Int32 MCOMMAND_OPTIMIZE = 227;
constexpr Int32 MCOMMAND_BREAKPHONG = 255;

// Settings of MCOMMAND_OPTIMIZE.
constexpr Int32 MDATA_OPTIMIZE_TOLERANCE = 2076;  // Float, length
constexpr Int32 MDATA_OPTIMIZE_POINTS = 2077;     // Bool: merge points
constexpr Int32 MDATA_OPTIMIZE_POLYGONS = 2078;   // Bool: remove degenerate and duplicate polygons
constexpr Int32 MDATA_OPTIMIZE_UNUSEDPOINTS = 2079;  // Bool
// Settings of MCOMMAND_UNTRIANGULATE.
constexpr Int32 MDATA_UNTRIANGULATE_ANGLE = 2121;      // Bool: use the angle limit
constexpr Int32 MDATA_UNTRIANGULATE_NGONS = 2143;      // Bool
constexpr Int32 MDATA_UNTRIANGULATE_ANGLE_RAD = 2161;  // Float, radians

struct ModelingCommandData {
  BaseDocument* doc = nullptr;
  BaseObject* op = nullptr;
  BaseContainer* bc = nullptr;  // null: every setting at its default
  Int32 mode = 0;
  Int32 flags = 0;
};

// Runs the command on data.op; true on success.
Bool SendModelingCommand(Int32 command, ModelingCommandData& data);
