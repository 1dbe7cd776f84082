#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modeling_fixture.h"

namespace {

constexpr Float kDegree = std::numbers::pi / 180.0;

TEST_F(ModelingTest, MergeJoinsPointsWithinAndAtTheTolerance) {
  struct Case {
    Float tolerance, offset;
    Int32 points;
  };
  const Case cases[] = {{0.5, 0.25, 4}, {0.5, 0.5, 4}, {0.5, 0.75, 5}, {0.0, 0.0, 4}, {0.0, 1e-9, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tolerance << " " << c.offset);
    PolygonObject* op = Make({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {c.offset, 0, 0}, {4, 4, 0}}, {{0, 1, 2}, {3, 1, 4}});
    BaseContainer bc = Optimize(true, false, false, c.tolerance);
    ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, op, &bc));
    EXPECT_EQ(op->GetTagDataCount(Tpoint), c.points);
    EXPECT_EQ(op->GetTagDataCount(Tpolygon), 2);
    EXPECT_EQ(op->GetPolygonR()[1].a == 0, c.points == 4);
    EXPECT_EQ(op->GetPointR()[0], Vector(0, 0, 0));  // the smallest member of the cluster
  }
}

TEST_F(ModelingTest, MergeResultDoesNotDependOnPointOrder) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<Float> coord(0.0, 3.0);
  std::vector<Vector> points(300);
  for (Vector& p : points) p = {coord(rng), coord(rng), coord(rng)};
  points[1] = points[0] + Vector(0.2, 0, 0);  // a chain merging transitively
  points[2] = points[1] + Vector(0.2, 0, 0);
  std::vector<CPolygon> polys;
  for (Int32 i = 0; i + 2 < 300; i += 3) polys.emplace_back(i, i + 1, i + 2);

  // Each polygon as its corner positions.
  auto geometry = [&](const std::vector<Vector>& pts, const std::vector<CPolygon>& ps) {
    PolygonObject* op = Make(pts, ps);
    BaseContainer bc = Optimize(true, false, true, 0.3);
    EXPECT_TRUE(Run(MCOMMAND_OPTIMIZE, op, &bc));
    std::vector<std::array<Float, 9>> out;
    for (const CPolygon& p : Polys(op)) {
      const Vector* v = op->GetPointR();
      out.push_back({v[p.a].x, v[p.a].y, v[p.a].z, v[p.b].x, v[p.b].y, v[p.b].z, v[p.c].x, v[p.c].y, v[p.c].z});
    }
    return std::make_pair(op->GetPointCount(), out);
  };
  const auto reference = geometry(points, polys);
  EXPECT_LT(reference.first, 298);

  for (int round = 0; round < 3; ++round) {
    std::vector<Int32> perm(points.size());  // new position of each old point
    for (size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<Int32>(i);
    if (round == 0) std::reverse(perm.begin(), perm.end());
    else std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<Vector> moved(points.size());
    for (size_t i = 0; i < points.size(); ++i) moved[perm[i]] = points[i];
    std::vector<CPolygon> remapped;
    for (const CPolygon& p : polys) remapped.emplace_back(perm[p.a], perm[p.b], perm[p.c]);
    EXPECT_EQ(geometry(moved, remapped), reference) << "round " << round;
  }
}

TEST_F(ModelingTest, MergeHandlesSignedZerosNonFiniteValuesAndCellBorders) {
  constexpr Float kNan = std::numeric_limits<Float>::quiet_NaN();
  constexpr Float kInf = std::numeric_limits<Float>::infinity();
  struct Case {
    const char* what;
    Float tolerance;
    std::vector<Vector> points;
    Int32 kept;
  };
  const Case cases[] = {
      {"signed zeros are one point", 0.0, {{0.0, -0.0, 1}, {-0.0, 0.0, 1}, {2, 2, 2}}, 2},
      {"identical NaNs merge exactly", 0.0, {{kNan, 0, 0}, {kNan, 0, 0}, {1, 1, 1}}, 2},
      {"NaN is near nothing", 1e9, {{kNan, 0, 0}, {0, 0, 0}, {1, 1, 1}}, 2},
      {"infinite points merge only when identical", 1.0, {{kInf, 0, 0}, {kInf, 0, 0}, {-kInf, 0, 0}}, 2},
      // Partners in neighbouring cells on every side, below zero too.
      {"across cell borders", 0.1, {{-0.005, -0.005, -0.005}, {0.005, 0.005, 0.005}, {0.3, 0.3, 0.3}}, 2},
      {"diagonal neighbour", 0.1, {{0.099, 0.099, 0.099}, {0.101, 0.101, 0.101}, {-0.05, 0.2, 0.15}}, 2},
      {"chain through cells", 0.1, {{0.0, 0, 0}, {0.09, 0, 0}, {0.18, 0, 0}}, 1},
      {"tolerance beyond every distance", 1e300, {{-1e6, 0, 0}, {1e6, 5, 0}, {3, 3, 3}}, 1},
      {"tiny tolerance, far points", 1e-300, {{1e300, 0, 0}, {-1e300, 0, 0}, {1e300, 0, 0}}, 2},
      // Squares of these tolerances overflow or underflow: only the pair at the tolerance joins.
      {"huge tolerance, one pair beyond", 1e200, {{0, 0, 0}, {2e200, 0, 0}, {0, 1e200, 0}}, 2},
      {"tiny tolerance, one pair beyond", 1e-200, {{0, 0, 0}, {1.5e-200, 0, 0}, {0, 1e-200, 0}}, 2},
      {"subnormal tolerance", 1e-320, {{0, 0, 0}, {2e-320, 0, 0}, {0, 1e-320, 0}}, 2},
      {"infinite tolerance joins every finite point", kInf, {{-1e308, 0, 0}, {1e308, 0, 0}, {0, -1e308, 1}}, 1},
      // Far beyond the grid's range on x, neighbouring doubles lie far apart there: only points
      // sharing x can join, across cell borders of the other axes too.
      {"far out, distinct x", 0.01, {{1e20, 0, 0}, {1e20 + 16384, 0, 0}, {-1e20, 0, 0}}, 3},
      {"far out, shared x, across a border", 0.01, {{1e20, 0.019, 0}, {1e20, 0.021, 0}, {1e20, 0.05, 0}}, 2},
      {"far out on every axis", 1.0, {{9.3e18, -9.3e18, 1e300}, {9.3e18, -9.3e18, 1e300}, {9.3e18, -9.3e18, -1e300}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolygonObject* op = Make(c.points, {{0, 1, 2}});
    BaseContainer bc = Optimize(true, false, false, c.tolerance);
    ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, op, &bc));
    EXPECT_EQ(op->GetPointCount(), c.kept);
    for (Int32 i = 0; i < op->GetPointCount(); ++i) {
      const Vector& v = op->GetPointR()[i];
      EXPECT_FALSE(std::signbit(v.x) && v.x == 0) << i;  // a zero comes out positive
    }
    const CPolygon p = op->GetPolygonR()[0];
    for (Int32 v : {p.a, p.b, p.c}) EXPECT_LT(v, c.kept);
  }
}

// The merge against every pair compared: clusters are the points joined transitively by
// distance at most the tolerance, in the order of their first member, each at its
// lexicographically smallest member. Clouds dense enough for chains, lattices one tolerance
// apart (partners on every side and diagonal of a cell), far from zero and below it.
TEST_F(ModelingTest, MergeWithinMatchesEveryPairCompared) {
  std::mt19937 rng(11);
  auto cloud = [&](Float extent, Vector offset, Int32 count) {
    std::uniform_real_distribution<Float> coord(-extent, extent);
    std::vector<Vector> points;
    for (Int32 i = 0; i < count; ++i) points.push_back(offset + Vector(coord(rng), coord(rng), coord(rng)));
    return points;
  };
  auto lattice = [&](Float step, Vector offset) {
    std::vector<Vector> points;
    for (Int32 i = 0; i < 6; ++i)
      for (Int32 j = 0; j < 6; ++j)
        for (Int32 k = 0; k < 6; ++k)
          if ((i * 7 + j * 3 + k) % 4 != 0) points.push_back(offset + Vector(i * step, j * step, k * step));
    std::shuffle(points.begin(), points.end(), rng);
    return points;
  };
  struct Case {
    const char* what;
    Float tolerance;
    std::vector<Vector> points;
    bool merges;
    size_t clusters = 0;  // when checked
  };
  // Two crowds of points, the second at `offset` from the first.
  auto crowds = [&](Float extent, Vector offset) {
    std::vector<Vector> points = cloud(extent, Vector(0.02, 0.04, -0.02), 300);
    for (const Vector& p : cloud(extent, Vector(0.02, 0.04, -0.02) + offset, 300)) points.push_back(p);
    std::shuffle(points.begin(), points.end(), rng);
    return points;
  };
  std::vector<Vector> bridged = crowds(0.002, Vector(0.0101, 0.0101, 0.0101));
  bridged[0] = Vector(0.02505, 0.04505, -0.01495);  // within the tolerance of both crowds
  const Case cases[] = {
      // A collapsed mesh: a crowd of distinct points across cell borders, all within the
      // tolerance of each other, or in two crowds near each other.
      {"crowd within the tolerance", 0.01, cloud(0.0028, Vector(0.02, 0.04, -0.02), 600), true, 1},
      {"crowds beyond the tolerance on one axis", 0.01, crowds(0.002, Vector(0.0141, 0, 0)), true, 2},
      {"crowds beyond the tolerance, no axis apart", 0.01, crowds(0.002, Vector(0.0101, 0.0101, 0.0101)), true, 2},
      {"crowds joined through one point", 0.01, bridged, true, 1},
      {"crowds within the tolerance", 0.01, crowds(0.002, Vector(0.005, 0.002, 0.001)), true, 1},
      {"sparse cloud", 0.05, cloud(1.0, Vector(0.3, -0.2, 0.1), 600), true},
      {"dense cloud, long chains", 0.12, cloud(1.0, Vector(0.3, -0.2, 0.1), 600), true},
      {"cloud below zero", 0.07, cloud(0.5, Vector(-3.7, -5.1, -0.9), 600), true},
      {"cloud far from zero", 0.3, cloud(4.0, Vector(1.0e7, -2.5e6, 3.0e5), 600), true},
      {"lattice at the tolerance", 0.25, lattice(0.25, Vector(0.0625, -1.0, 0.5)), true},
      {"lattice at the diagonal", 0.25 * std::sqrt(2.0), lattice(0.25, Vector(-0.3, 0.7, 0.01)), true},
      {"lattice just beyond", 0.2499, lattice(0.25, Vector(0.1, 0.2, 0.3)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector> points = c.points;
    points.resize(points.size() / 3 * 3);
    const Int32 n = static_cast<Int32>(points.size());
    // Every pair, joined into the lowest index.
    std::vector<Int32> root(n);
    for (Int32 i = 0; i < n; ++i) root[i] = i;
    auto find = [&](Int32 i) {
      while (root[i] != i) i = root[i];
      return i;
    };
    for (Int32 i = 0; i < n; ++i)
      for (Int32 j = i + 1; j < n; ++j) {
        const Vector d = points[i] - points[j];
        if (Dot(d, d) <= c.tolerance * c.tolerance) {
          const Int32 a = find(i), b = find(j);
          root[std::max(a, b)] = std::min(a, b);
        }
      }
    std::vector<Int32> clusterOf(n, -1), firstOf;
    std::vector<Vector> expected;
    for (Int32 i = 0; i < n; ++i) {
      const Int32 r = find(i);
      if (clusterOf[r] < 0) {
        clusterOf[r] = static_cast<Int32>(expected.size());
        expected.push_back(points[i]);
      }
      Vector& kept = expected[clusterOf[r]];
      const Vector& p = points[i];
      if (p.x < kept.x || (p.x == kept.x && (p.y < kept.y || (p.y == kept.y && p.z < kept.z)))) kept = p;
    }
    std::vector<CPolygon> polys;
    for (Int32 i = 0; i < n; i += 3) polys.emplace_back(i, i + 1, i + 2);

    PolygonObject* op = Make(points, polys);
    BaseContainer bc = Optimize(true, false, false, c.tolerance);
    ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, op, &bc));
    EXPECT_EQ(expected.size() < points.size(), c.merges);
    if (c.clusters) {
      EXPECT_EQ(expected.size(), c.clusters);
    }
    ASSERT_EQ(op->GetPointCount(), static_cast<Int32>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(op->GetPointR()[k], expected[k]) << k;
    const std::vector<CPolygon> after = Polys(op);
    for (Int32 i = 0; i < n; i += 3) {
      const CPolygon& p = after[static_cast<size_t>(i / 3)];
      ASSERT_EQ(p.a, clusterOf[find(i)]) << i;
      ASSERT_EQ(p.b, clusterOf[find(i + 1)]) << i;
      ASSERT_EQ(p.c, clusterOf[find(i + 2)]) << i;
    }
  }
}

TEST_F(ModelingTest, MergeKeepsFirstAppearanceOrderWhenMostPointsAreDistinct) {
  // Far more distinct points than the merge's first guess: its table has to grow.
  std::vector<Vector> points;
  std::vector<CPolygon> polys;
  for (Int32 i = 0; i < 3000; ++i) {
    points.emplace_back(i * 0.5, -i * 0.25, 7);
    if (i % 3 == 2) points.push_back(points[points.size() - 2]);  // a repeat of the point before
  }
  for (Int32 i = 0; i + 2 < static_cast<Int32>(points.size()); i += 3) polys.emplace_back(i, i + 1, i + 2);
  PolygonObject* op = Make(points, polys);
  BaseContainer bc = Optimize(true, false, false, 0.0);
  ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, op, &bc));
  ASSERT_EQ(op->GetPointCount(), 3000);
  for (Int32 i = 0; i < 3000; ++i) ASSERT_EQ(op->GetPointR()[i], Vector(i * 0.5, -i * 0.25, 7)) << i;
  const std::vector<CPolygon> after = Polys(op);
  for (size_t k = 0; k < polys.size(); ++k)
    for (Int32 corner = 0; corner < 3; ++corner) {
      const Int32 before[3] = {polys[k].a, polys[k].b, polys[k].c};
      const Int32 now[3] = {after[k].a, after[k].b, after[k].c};
      ASSERT_EQ(op->GetPointR()[now[corner]], points[before[corner]]) << k;
    }
}

TEST_F(ModelingTest, OptimiseRemovesUnusedPointsAndBadPolygonsWithTheirUvws) {
  PolygonObject* op = Make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}},
                           {{0, 1, 2}, {0, 0, 1}, {2, 1, 0}, {0, 2, 2, 3}, {0, 1, 2, 3}});
  ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, op));  // defaults: everything on, tolerance 0
  EXPECT_EQ(op->GetPointCount(), 4);
  EXPECT_EQ(Polys(op), (std::vector<CPolygon>{{0, 1, 2}, {0, 2, 3}, {0, 1, 2, 3}}));
  const std::vector<UVWStruct> uvw = Uvws(op);
  ASSERT_EQ(uvw.size(), 3u);
  EXPECT_EQ(uvw[0].a, Vector(0, 0, 0));
  EXPECT_EQ(uvw[1].b, Vector(3, 1, 0));  // the repeated corner is gone
  EXPECT_EQ(uvw[1].c, Vector(3, 3, 0));
  EXPECT_EQ(uvw[1].d, Vector(3, 3, 0));
  EXPECT_EQ(uvw[2].a, Vector(4, 0, 0));
}

TEST_F(ModelingTest, UntriangulateJoinsPairsWithinTheAngle) {
  struct Case {
    Float raise;  // z of the fourth point: folds the second triangle
    Bool useLimit, ngons;
    Int32 polygons;
  };
  const Case cases[] = {{0, true, false, 1}, {0, false, true, 1}, {1, true, false, 2}, {1, false, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.raise << " " << c.useLimit);
    PolygonObject* op = Make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, c.raise}}, {{0, 1, 2}, {0, 2, 3}});
    BaseContainer bc;
    bc.SetBool(MDATA_UNTRIANGULATE_ANGLE, c.useLimit);
    bc.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 10 * kDegree);
    bc.SetBool(MDATA_UNTRIANGULATE_NGONS, c.ngons);
    ASSERT_TRUE(Run(MCOMMAND_UNTRIANGULATE, op, &bc));
    EXPECT_EQ(op->GetPolygonCount(), c.polygons);
    EXPECT_EQ(Uvws(op).size(), static_cast<size_t>(c.polygons));
    if (c.polygons == 1) {
      EXPECT_EQ(Polys(op)[0], CPolygon(2, 3, 0, 1));
      const UVWStruct uvw = Uvws(op)[0];
      EXPECT_EQ(uvw.a, Vector(0, 2, 0));
      EXPECT_EQ(uvw.b, Vector(1, 2, 0));  // from the second triangle
      EXPECT_EQ(uvw.c, Vector(0, 0, 0));
      EXPECT_EQ(uvw.d, Vector(0, 1, 0));
    }
  }
}

TEST_F(ModelingTest, AlignNormalsGivesEachPartTheWindingOfItsFirstPolygon) {
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                      {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  struct Case {
    std::vector<CPolygon> before, after;
  };
  const Case cases[] = {
      {{{0, 1, 4, 3}, {1, 4, 5, 2}, {6, 8, 7}}, {{0, 1, 4, 3}, {1, 2, 5, 4}, {6, 8, 7}}},
      {{{0, 1, 4, 3}, {1, 2, 5, 4}, {6, 7, 8}}, {{0, 1, 4, 3}, {1, 2, 5, 4}, {6, 7, 8}}},
      {{{0, 3, 4, 1}, {1, 2, 5, 4}}, {{0, 3, 4, 1}, {1, 4, 5, 2}}},
  };
  for (const Case& c : cases) {
    PolygonObject* op = Make(points, c.before);
    ASSERT_TRUE(Run(MCOMMAND_ALIGNNORMALS, op));
    EXPECT_EQ(Polys(op), c.after);
    const UVWStruct second = Uvws(op)[1];
    const bool flipped = c.before[1] != c.after[1];
    EXPECT_EQ(second.b, flipped ? Vector(1, 3, 0) : Vector(1, 1, 0));
  }
}

TEST_F(ModelingTest, BreakPhongMarksEdgesBeyondThePhongAngle) {
  std::vector<Vector> cube;
  for (Int32 i = 0; i < 8; ++i) cube.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  const std::vector<CPolygon> cubeFaces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Vector> grid;
  for (Int32 i = 0; i < 16; ++i) grid.emplace_back(i % 4, i / 4, 0);
  std::vector<CPolygon> gridFaces;
  for (Int32 y = 0; y < 3; ++y)
    for (Int32 x = 0; x < 3; ++x) gridFaces.emplace_back(y * 4 + x, y * 4 + x + 1, y * 4 + x + 5, y * 4 + x + 4);

  struct Case {
    bool isCube, angleLimit;
    size_t broken;
  };
  for (const Case c : {Case{true, true, 12}, Case{false, true, 0}, Case{true, false, 0}}) {
    PolygonObject* op = c.isCube ? Make(cube, cubeFaces) : Make(grid, gridFaces);
    EXPECT_FALSE(Run(MCOMMAND_BREAKPHONG, op));  // no phong tag yet
    ASSERT_TRUE(op->SetPhong(true, c.angleLimit, 45 * kDegree));
    ASSERT_TRUE(Run(MCOMMAND_BREAKPHONG, op));
    const auto& broken = static_cast<PhongTag*>(op->GetTag(Tphong))->GetBrokenEdges();
    EXPECT_EQ(broken.size(), c.broken);
    for (const auto& [p, q] : broken) EXPECT_LT(p, q);
  }
}

// Broken edges follow the polygons through the later commands: what they mark is what a fresh
// break would find on the result, wherever the polygons and their corners moved.
TEST_F(ModelingTest, BrokenPhongEdgesFollowThePolygonsThroughLaterCommands) {
  // A cube of triangles: the diagonals join coplanar triangles, the cube's edges are broken.
  std::vector<Vector> cube;
  for (Int32 i = 0; i < 8; ++i) cube.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  std::vector<CPolygon> triangles;
  for (const CPolygon& q : std::vector<CPolygon>{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}) {
    triangles.emplace_back(q.a, q.b, q.c);
    triangles.emplace_back(q.a, q.c, q.d);
  }
  auto pairsOf = [](PolygonObject* op) {
    auto pairs = static_cast<PhongTag*>(op->GetTag(Tphong))->GetBrokenEdges();
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  };
  auto freshBreak = [&](PolygonObject* op) {
    auto* clone = static_cast<PolygonObject*>(op->GetClone());
    doc->InsertObject(clone, nullptr, nullptr);
    EXPECT_TRUE(Run(MCOMMAND_BREAKPHONG, clone));
    return pairsOf(clone);
  };
  BaseContainer untriangulate, optimise;
  untriangulate.SetBool(MDATA_UNTRIANGULATE_ANGLE, true);  // only the coplanar pairs
  untriangulate.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 1 * kDegree);
  optimise.SetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.0);
  struct Step {
    const char* name;
    Int32 command;
    BaseContainer* bc;
  };
  PolygonObject* op = Make(cube, triangles);
  ASSERT_TRUE(op->SetPhong(true, true, 45 * kDegree));
  ASSERT_TRUE(Run(MCOMMAND_BREAKPHONG, op));
  EXPECT_EQ(pairsOf(op).size(), 12u);
  for (const Step& step : {Step{"untriangulate", MCOMMAND_UNTRIANGULATE, &untriangulate},
                           Step{"optimise", MCOMMAND_OPTIMIZE, &optimise}}) {
    ASSERT_TRUE(Run(step.command, op, step.bc)) << step.name;
    EXPECT_EQ(pairsOf(op), freshBreak(op)) << step.name;
  }
  EXPECT_EQ(op->GetPolygonCount(), 6);

  // Flipping a polygon moves its marks with its sides: the broken point pairs stay as they were.
  // The middle quadrangle is flipped, the last one stands up along its side 2-5.
  PolygonObject* strip = Make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}},
                              {{0, 1, 4, 3}, {1, 4, 5, 2}, {2, 6, 7, 5}});
  ASSERT_TRUE(strip->SetPhong(true, true, 45 * kDegree));
  ASSERT_TRUE(Run(MCOMMAND_BREAKPHONG, strip));
  const auto before = pairsOf(strip);
  EXPECT_EQ(before, (std::vector<std::pair<Int32, Int32>>{{1, 4}, {2, 5}}));
  ASSERT_TRUE(Run(MCOMMAND_ALIGNNORMALS, strip));
  EXPECT_EQ(Polys(strip)[1], CPolygon(1, 2, 5, 4));
  EXPECT_EQ(pairsOf(strip), before);

  // A quadrangle whose last two corners merge is read as a triangle: its closing side is kept.
  PolygonObject* fold = Make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0.001}, {0, 0, 1}, {1, 0, 1}},
                             {{0, 1, 2, 3}, {0, 4, 5, 1}});
  ASSERT_TRUE(fold->SetPhong(true, true, 45 * kDegree));
  ASSERT_TRUE(Run(MCOMMAND_BREAKPHONG, fold));
  EXPECT_EQ(pairsOf(fold), (std::vector<std::pair<Int32, Int32>>{{0, 1}}));
  optimise.SetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.01);
  ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, fold, &optimise));
  EXPECT_EQ(Polys(fold)[0], CPolygon(0, 1, 2));
  EXPECT_EQ(pairsOf(fold), (std::vector<std::pair<Int32, Int32>>{{0, 1}}));
}

// The point pairs of the sides a phong tag marks, lower index first; a side whose two ends
// are one point is no edge.
std::set<std::pair<Int32, Int32>> MarkedPairs(PolygonObject* op) {
  std::set<std::pair<Int32, Int32>> pairs;
  PolygonSides& sides = static_cast<PhongTag*>(op->GetTag(Tphong))->BrokenSides();
  for (Int32 i = 0; i < op->GetPolygonCount(); ++i) {
    const CPolygon& p = op->GetPolygonR()[i];
    const Int32 c[4] = {p.a, p.b, p.c, p.d}, n = p.IsTriangle() ? 3 : 4;
    for (Int32 k = 0; k < n; ++k)
      if ((sides.Get(static_cast<size_t>(i)) >> k) & 1u && c[k] != c[(k + 1) % n])
        pairs.insert(std::minmax(c[k], c[(k + 1) % n]));
  }
  return pairs;
}

// Each corner's UVW (i, k, 0) names the corner it came from: polygon i of `before`, corner k.
// Answers the corners whose UVW came from another point.
std::string UvwsAwayFromTheirPoints(PolygonObject* op, const std::vector<CPolygon>& before) {
  std::string out;
  auto* tag = static_cast<UVWTag*>(op->GetTag(Tuvw));
  for (Int32 i = 0; i < op->GetPolygonCount(); ++i) {
    const CPolygon& p = op->GetPolygonR()[i];
    const UVWStruct& u = tag->Entries()[static_cast<size_t>(i)];
    const Int32 corners[4] = {p.a, p.b, p.c, p.d};
    const Vector uvs[4] = {u.a, u.b, u.c, u.d};
    for (Int32 k = 0; k < (p.IsTriangle() ? 3 : 4); ++k) {
      const CPolygon& from = before[static_cast<size_t>(uvs[k].x)];
      const Int32 was[4] = {from.a, from.b, from.c, from.d};
      if (was[static_cast<Int32>(uvs[k].y)] != corners[k]) out += "polygon " + std::to_string(i) + " corner " + std::to_string(k) + "\n";
    }
  }
  return out;
}

// Two triangles of a square sharing its diagonal, with their corners in every rotation and
// one side marked at a time: the quadrangle marks the side between the same two points (none
// for the diagonal) and each corner keeps the UVW of its point.
TEST_F(ModelingTest, UntriangulateCarriesEachSideAndCornerWithItsPoints) {
  const std::vector<Vector> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto rotated = [](std::array<Int32, 3> c, Int32 r) { return CPolygon(c[r % 3], c[(r + 1) % 3], c[(r + 2) % 3]); };
  for (Int32 r1 = 0; r1 < 3; ++r1)
    for (Int32 r2 = 0; r2 < 3; ++r2)
      for (Int32 marked = 0; marked < 6; ++marked) {
        SCOPED_TRACE(testing::Message() << "rotations " << r1 << " " << r2 << ", side " << marked);
        const std::vector<CPolygon> before = {rotated({0, 1, 2}, r1), rotated({0, 2, 3}, r2)};
        PolygonObject* op = Make(square, before);
        ASSERT_TRUE(op->SetPhong(true, true, 45 * kDegree));
        PolygonSides& sides = static_cast<PhongTag*>(op->GetTag(Tphong))->BrokenSides();
        sides.resize(2);
        sides.Set(static_cast<size_t>(marked / 3), 1u << (marked % 3));
        const auto markedBefore = MarkedPairs(op);
        ASSERT_TRUE(Run(MCOMMAND_UNTRIANGULATE, op));
        ASSERT_EQ(op->GetPolygonCount(), 1);
        auto expected = markedBefore;
        expected.erase({0, 2});  // the diagonal is no side of the quadrangle
        EXPECT_EQ(MarkedPairs(op), expected);
        EXPECT_EQ(UvwsAwayFromTheirPoints(op, before), "");
      }
}

// A quadrangle with one corner repeated (next to itself, or the last as the first) reads as a
// triangle once the polygons are cleaned up; with one side marked at a time, the triangle
// marks the side between the same two points (none for the collapsed side) and each corner
// keeps the UVW of its point.
TEST_F(ModelingTest, CleanPolygonsCarriesEachSideAndCornerWithItsPoints) {
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const CPolygon patterns[] = {{0, 1, 1, 3}, {0, 1, 2, 0}, {0, 0, 2, 3}, {3, 0, 1, 1}};
  BaseContainer polygonsOnly = Optimize(false, true, false, 0.0);
  for (const CPolygon& pattern : patterns)
    for (Int32 marked = 0; marked < 4; ++marked) {
      SCOPED_TRACE(testing::Message() << pattern.a << pattern.b << pattern.c << pattern.d << ", side " << marked);
      const std::vector<CPolygon> before = {pattern};
      PolygonObject* op = Make(points, before);
      ASSERT_TRUE(op->SetPhong(true, true, 45 * kDegree));
      PolygonSides& sides = static_cast<PhongTag*>(op->GetTag(Tphong))->BrokenSides();
      sides.resize(1);
      sides.Set(0, 1u << marked);
      const auto markedBefore = MarkedPairs(op);  // none for the collapsed side
      ASSERT_TRUE(Run(MCOMMAND_OPTIMIZE, op, &polygonsOnly));
      ASSERT_EQ(op->GetPolygonCount(), 1);
      EXPECT_TRUE(op->GetPolygonR()[0].IsTriangle());
      EXPECT_EQ(MarkedPairs(op), markedBefore);
      EXPECT_EQ(UvwsAwayFromTheirPoints(op, before), "");
    }
}

TEST_F(ModelingTest, CommandsRefuseOtherObjectsAndUnknownIds) {
  BaseObject* null = BaseObject::Alloc(Onull);
  doc->InsertObject(null, nullptr, nullptr);
  null->SetPhong(true, true, 1.0);
  for (Int32 command : {MCOMMAND_OPTIMIZE, MCOMMAND_UNTRIANGULATE, MCOMMAND_ALIGNNORMALS, MCOMMAND_BREAKPHONG}) {
    EXPECT_FALSE(Run(command, null)) << command;
    EXPECT_FALSE(Run(command, nullptr)) << command;
  }
  PolygonObject* op = Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_FALSE(Run(12345, op));
  op->GetPolygonW()[0].c = 9;  // out of range
  EXPECT_FALSE(Run(MCOMMAND_OPTIMIZE, op));
}

}  // namespace
