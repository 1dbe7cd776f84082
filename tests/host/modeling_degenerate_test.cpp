// The modeling commands over random small meshes made of what damaged files hold: points at
// one place, sides whose two ends are one point, polygons with repeated corners, zero-area and
// repeated polygons, edges shared by three or more polygons or by two in the same direction.
// Each command must end, stay within its arrays (the sanitizer build checks) and leave an
// object whose polygons use its points and whose tags match its polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "modeling_fixture.h"
#include "scene_check.h"

namespace {

constexpr Float kDegree = std::numbers::pi / 180.0;

struct Mesh {
  std::vector<Vector> points;
  std::vector<CPolygon> polys;
  std::vector<UInt32> brokenSides;  // per polygon; empty: none marked
};

// Few places, so that points coincide and lie on one line; corners drawn from few points, so
// that corners repeat and polygons share edges every way.
Mesh RandomMesh(std::mt19937& rng) {
  auto pick = [&](Int32 n) { return static_cast<Int32>(rng() % static_cast<UInt32>(n)); };
  const Vector places[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0.5}, {0, 0, 1}, {0.004, 0, 0}};
  Mesh m;
  const Int32 pointCount = 1 + pick(8);
  for (Int32 i = 0; i < pointCount; ++i) m.points.push_back(places[pick(7)]);
  const Int32 polyCount = 1 + pick(12);
  for (Int32 i = 0; i < polyCount; ++i) {
    CPolygon p;
    const Int32 shape = pick(8);
    if (shape == 0 && !m.polys.empty()) {
      p = m.polys[static_cast<size_t>(pick(static_cast<Int32>(m.polys.size())))];  // repeated
    } else if (shape == 1 && !m.polys.empty()) {
      // Along a side of an earlier polygon, in either direction.
      const CPolygon& q = m.polys[static_cast<size_t>(pick(static_cast<Int32>(m.polys.size())))];
      const Int32 from = pick(2) ? q.a : q.b, to = from == q.a ? q.b : q.a;
      p = pick(2) ? CPolygon(from, to, pick(pointCount)) : CPolygon(to, from, pick(pointCount));
    } else {
      Int32 c[4];
      for (Int32 k = 0; k < 4; ++k) c[k] = k > 0 && pick(3) == 0 ? c[k - 1] : pick(pointCount);  // runs of one corner
      p = pick(2) ? CPolygon(c[0], c[1], c[2]) : CPolygon(c[0], c[1], c[2], c[3]);
    }
    m.polys.push_back(p);
  }
  if (pick(2))
    for (size_t i = 0; i < m.polys.size(); ++i) m.brokenSides.push_back(static_cast<UInt32>(pick(16)));
  return m;
}

class ModelingDegenerateTest : public ModelingTest {
 protected:
  // The mesh with a UVW tag and a phong tag marking its broken sides.
  PolygonObject* Make(const Mesh& m) {
    PolygonObject* op = ModelingTest::Make(m.points, m.polys);
    EXPECT_TRUE(op->SetPhong(true, true, 20 * kDegree));
    PolygonSides& sides = static_cast<PhongTag*>(op->GetTag(Tphong))->BrokenSides();
    if (!m.brokenSides.empty()) {
      sides.resize(m.brokenSides.size());
      for (size_t i = 0; i < m.brokenSides.size(); ++i) sides.Set(i, m.brokenSides[i]);
    }
    return op;
  }
  static void Free(PolygonObject* op) {
    BaseObject* plain = op;
    BaseObject::Free(plain);
  }
  // Beyond the scene check: the phong tag's sides match the polygons, its edges the points.
  static std::string Problems(PolygonObject* op) {
    std::string out;
    auto* phong = static_cast<PhongTag*>(op->GetTag(Tphong));
    const size_t sides = phong->BrokenSides().size();
    if (sides != 0 && sides != static_cast<size_t>(op->GetPolygonCount()))
      out += "phong sides for " + std::to_string(sides) + " polygons\n";
    for (const auto& [p, q] : phong->GetBrokenEdges())
      if (p < 0 || p >= q || q >= op->GetPointCount()) out += "broken edge " + std::to_string(p) + "-" + std::to_string(q) + "\n";
    return out;
  }
};

// One random setting of each command.
struct Command {
  Int32 id;
  BaseContainer bc;
  std::string what;
};

std::vector<Command> Commands(std::mt19937& rng) {
  const Float tolerances[] = {0.0, 0.01, 0.6, 5.0};
  BaseContainer optimise;
  optimise.SetBool(MDATA_OPTIMIZE_POINTS, rng() % 4 != 0);
  optimise.SetBool(MDATA_OPTIMIZE_POLYGONS, rng() % 2 != 0);
  optimise.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, rng() % 2 != 0);
  optimise.SetFloat(MDATA_OPTIMIZE_TOLERANCE, tolerances[rng() % 4]);
  BaseContainer untriangulate;
  untriangulate.SetBool(MDATA_UNTRIANGULATE_ANGLE, rng() % 2 != 0);
  untriangulate.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, (rng() % 90) * kDegree);
  untriangulate.SetBool(MDATA_UNTRIANGULATE_NGONS, rng() % 2 != 0);
  return {{MCOMMAND_OPTIMIZE, optimise, "optimise"},
          {MCOMMAND_UNTRIANGULATE, untriangulate, "untriangulate"},
          {MCOMMAND_ALIGNNORMALS, {}, "align normals"},
          {MCOMMAND_BREAKPHONG, {}, "break phong"}};
}

TEST_F(ModelingDegenerateTest, EveryCommandLeavesAConsistentObject) {
  std::mt19937 rng(2024);
  for (Int32 round = 0; round < 3000; ++round) {
    const Mesh mesh = RandomMesh(rng);
    std::vector<Command> commands = Commands(rng);
    // Each command alone, then all of them in the import's order on one object.
    for (Command& c : commands) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + c.what);
      PolygonObject* op = Make(mesh);
      ASSERT_TRUE(Run(c.id, op, &c.bc));
      ASSERT_EQ(kovex_test::CheckScene(doc) + Problems(op), "");
      Free(op);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", all in order");
    PolygonObject* op = Make(mesh);
    BaseContainer weld;
    weld.SetBool(MDATA_OPTIMIZE_POLYGONS, false);
    for (auto [id, bc] : std::vector<std::pair<Int32, BaseContainer*>>{{MCOMMAND_ALIGNNORMALS, nullptr},
                                                                       {MCOMMAND_OPTIMIZE, &weld},
                                                                       {MCOMMAND_BREAKPHONG, nullptr},
                                                                       {MCOMMAND_UNTRIANGULATE, &commands[1].bc},
                                                                       {MCOMMAND_OPTIMIZE, &commands[0].bc},
                                                                       {MCOMMAND_BREAKPHONG, nullptr}})
      ASSERT_TRUE(Run(id, op, bc)) << id;
    ASSERT_EQ(kovex_test::CheckScene(doc) + Problems(op), "");
    Free(op);
  }
}

// Many triangles around the edge from point 0 to point 1 (the z axis), the apex of triangle k
// at angles[k] around it: the angle between two of them is the difference of their angles.
// Alternate ones run the edge the other way when `alternate` is set.
Mesh Fan(const std::vector<Float>& angles, bool alternate) {
  Mesh m{{{0, 0, 0}, {0, 0, 1}}, {}, {}};
  for (size_t k = 0; k < angles.size(); ++k) {
    m.points.emplace_back(std::cos(angles[k]), std::sin(angles[k]), 0.5);
    const Int32 apex = static_cast<Int32>(k) + 2;
    m.polys.push_back(alternate && k % 2 ? CPolygon(1, 0, apex) : CPolygon(0, 1, apex));
  }
  return m;
}

std::vector<Float> Spread(size_t count, Float from, Float to) {
  std::vector<Float> angles;
  for (size_t k = 0; k < count; ++k) angles.push_back(from + (to - from) * static_cast<Float>(k) / static_cast<Float>(count - 1));
  return angles;
}

// An edge shared by far more polygons than any ordinary mesh has: each command decides as it
// does along an edge of few polygons.
TEST_F(ModelingDegenerateTest, ManyPolygonsAlongOneEdge) {
  struct Case {
    const char* what;
    std::vector<Float> angles;
    bool broken;
  };
  // The first triangle lies in the middle: every other is within the phong angle (0.5) of
  // it, while the outermost two are not of each other.
  std::vector<Float> middleFirst = Spread(40, -0.3, 0.3);
  std::swap(middleFirst[0], middleFirst[20]);
  std::vector<Float> fewMiddleFirst = Spread(8, -0.3, 0.3);
  std::swap(fewMiddleFirst[0], fewMiddleFirst[4]);
  const Case cases[] = {
      {"40 in one plane", std::vector<Float>(40, 0.0), false},
      {"40 within the angle of each other", Spread(40, 0.0, 0.45), false},
      {"40, the outermost beyond the angle", middleFirst, true},
      {"8, the outermost beyond the angle", fewMiddleFirst, true},
      {"8 within the angle of each other", Spread(8, 0.0, 0.45), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolygonObject* op = Make(Fan(c.angles, false));
    auto* phong = static_cast<PhongTag*>(op->GetTag(Tphong));
    phong->GetDataInstance()->SetFloat(PHONGTAG_PHONG_ANGLE, 0.5);
    ASSERT_TRUE(Run(MCOMMAND_BREAKPHONG, op));
    const auto broken = phong->GetBrokenEdges();
    EXPECT_EQ(std::find(broken.begin(), broken.end(), std::make_pair(0, 1)) != broken.end(), c.broken);
    Free(op);
  }

  // Every triangle after the first is a neighbour of the first: each takes its winding,
  // running the shared edge the other way.
  PolygonObject* op = Make(Fan(Spread(40, 0.0, 3.0), true));
  ASSERT_TRUE(Run(MCOMMAND_ALIGNNORMALS, op));
  EXPECT_EQ(op->GetPolygonR()[0], CPolygon(0, 1, 2));
  for (Int32 k = 1; k < 40; ++k)
    EXPECT_EQ(op->GetPolygonR()[k], k % 2 ? CPolygon(1, 0, k + 2) : CPolygon(0, k + 2, 1)) << k;  // flipped
  Free(op);

  // Pairs join in polygon order, each triangle with the first one after it that runs the edge
  // the other way and is not joined yet.
  op = Make(Fan(Spread(40, 0.0, 3.0), true));
  ASSERT_TRUE(Run(MCOMMAND_UNTRIANGULATE, op));
  ASSERT_EQ(op->GetPolygonCount(), 20);
  for (Int32 k = 0; k < 20; ++k) EXPECT_EQ(op->GetPolygonR()[k], CPolygon(0, 2 * k + 3, 1, 2 * k + 2)) << k;
  Free(op);

}

// Triangles around point 0, every other one wound the other way, the rim rising and falling
// from one to the next so that each spoke they share is a fold.
TEST_F(ModelingDegenerateTest, ManyPolygonsAroundOnePoint) {
  constexpr Int32 kCount = 64;
  Mesh fan{{{0, 0, 0}}, {}, {}};
  for (Int32 k = 0; k <= kCount; ++k)
    fan.points.emplace_back(std::cos(k * 0.09), std::sin(k * 0.09), k % 2 ? 1.0 : 0.0);
  for (Int32 k = 0; k < kCount; ++k) fan.polys.push_back(k % 2 ? CPolygon(0, k + 2, k + 1) : CPolygon(0, k + 1, k + 2));

  PolygonObject* op = Make(fan);
  ASSERT_TRUE(Run(MCOMMAND_ALIGNNORMALS, op));
  for (Int32 k = 0; k < kCount; ++k) EXPECT_EQ(op->GetPolygonR()[k], CPolygon(0, k + 1, k + 2)) << k;
  ASSERT_TRUE(Run(MCOMMAND_BREAKPHONG, op));
  std::vector<std::pair<Int32, Int32>> spokes;
  for (Int32 k = 2; k <= kCount; ++k) spokes.emplace_back(0, k);
  EXPECT_EQ(static_cast<PhongTag*>(op->GetTag(Tphong))->GetBrokenEdges(), spokes);
  // Pairs in polygon order, each triangle with the next.
  ASSERT_TRUE(Run(MCOMMAND_UNTRIANGULATE, op));
  ASSERT_EQ(op->GetPolygonCount(), kCount / 2);
  for (Int32 k = 0; k < kCount / 2; ++k) EXPECT_EQ(op->GetPolygonR()[k], CPolygon(2 * k + 2, 2 * k + 3, 0, 2 * k + 1)) << k;
  Free(op);
}

}  // namespace
