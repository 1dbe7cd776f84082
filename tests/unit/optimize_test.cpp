/*
 * Tests the optimise pass and two related polygon steps against a headless host. Each test builds
 * a small tree of nulls and meshes in the active document, runs cOptimize or a single step, and
 * then reads back what the host recorded: console lines, status bar values and messages from the
 * fixture's transcript. Run is tested for the order it visits objects in, the lines it prints,
 * progress, cancelling and failure. WeldPoints, ApplyPhong and cPolygon::RunNormalsCommand are
 * each tested alone on freshly built meshes.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Optimize.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Polygon.h"
#include "KOVEX_import_c4d_Results.h"
#include "host/polygon.h"
#include "host/ui.h"
#include "host_fixture.h"

namespace {

using Kind = headless::TranscriptEntry::Kind;

// Two triangles sharing the edge 0-2 and one point no polygon uses.
const std::vector<Vector> kSquarePoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {9, 9, 9}};
// The first triangle winds 0-1-2 and the second 0-2-3, so both face the same way and lie in one
// plane. Untriangulating can join them into one polygon (2 to 1), and removing unused points drops
// point 4 (5 to 4), as the settings cases expect.
const std::vector<CPolygon> kSquareTriangles = {{0, 1, 2}, {0, 2, 3}};

// Each test works on the active document and reads results only from the transcript, so the
// fixture keeps the document, the options and the run together.
class OptimizeTest : public kovex_test::HostFixture {
 protected:
  void SetUp() override {
    // The module must be loaded before any cOptimize or cPolygon is built; a failed load ends the
    // test here.
    ASSERT_TRUE(LoadKovexModule());
    run.targetDocument = doc;
    // Both commands start off, so each test turns on only the command it checks.
    options.optimize = false;
    options.untriangulate = false;
    // Clearing the transcript here means the loading's own output is not counted by Console,
    // Percents or PointsChangedMessages.
    transcript().Clear();
  }

  // A null inserted as the last child of parent, or at the top of the document when parent is
  // null.
  BaseObject* Null(const char* name, BaseObject* parent) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(name);
    Insert(op, parent);
    return op;
  }
  // Allocates the object with exactly the given counts, then copies the points and polygons in, so
  // the counts and the data always agree.
  PolygonObject* Mesh(const char* name, BaseObject* parent, const std::vector<Vector>& points = kSquarePoints,
                      const std::vector<CPolygon>& polys = kSquareTriangles) {
    PolygonObject* op = PolygonObject::Alloc(static_cast<Int32>(points.size()), static_cast<Int32>(polys.size()));
    std::copy(points.begin(), points.end(), op->GetPointW());
    std::copy(polys.begin(), polys.end(), op->GetPolygonW());
    op->SetName(name);
    Insert(op, parent);
    return op;
  }
  // A child goes under the last existing child, which keeps siblings in the order the test creates
  // them.
  void Insert(BaseObject* op, BaseObject* parent) {
    if (parent) op->InsertUnderLast(parent);
    else doc->InsertObject(op, nullptr, nullptr);
  }

  std::vector<std::string> Console() { return transcript().ConsoleLines(); }
  // The names the pass printed, in order: each follows a line of 40 dashes.
  std::vector<std::string> Visited() {
    const std::vector<std::string> lines = Console();
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == std::string(40, '-')) names.push_back(lines[i + 1]);
    return names;
  }
  // Every status bar value the pass set, in the order it was set.
  std::vector<Int64> Percents() {
    std::vector<Int64> percents;
    for (const auto* e : transcript().OfKind(Kind::StatusBar)) percents.push_back(e->value);
    return percents;
  }
  // One message per command that changed a mesh. The settings cases expect 0, 1, 1 and 2 for none,
  // one, the other and both commands.
  size_t PointsChangedMessages() {
    size_t n = 0;
    for (const auto* e : transcript().OfKind(Kind::Message)) n += e->value == MSG_POINTS_CHANGED;
    return n;
  }

  // Set when the fixture is built, before SetUp runs, so this is the document the host had active
  // at that point.
  BaseDocument* doc = GetActiveDocument();
  cParameters options;
  cImportRun run;
};

// The tree is root with group(a, b), parent(child) and empty. Only meshes are printed, and each
// child before its parent, so "child" comes before "parent". done counts the 4 meshes visited.
TEST_F(OptimizeTest, WalksChildrenBeforeParentsAndSkipsOtherObjects) {
  BaseObject* root = Null("root", nullptr);
  BaseObject* group = Null("group", root);
  Mesh("a", group);
  Mesh("b", group);
  PolygonObject* parentMesh = Mesh("parent", root);
  Mesh("child", parentMesh);
  Null("empty", root);
  cOptimize optimiser(&options, &run);
  EXPECT_EQ(optimiser.Run(root, 4), RESULT_OK);
  EXPECT_EQ(Visited(), (std::vector<std::string>{"a", "b", "child", "parent"}));
  EXPECT_EQ(optimiser.done, 4);
  const std::vector<std::string> lines = Console();
  ASSERT_GE(lines.size(), 3u);
  // The header is three lines, a line of 37 equals signs, "Optimizing" and another such line, and
  // it comes before any object.
  EXPECT_EQ(lines[0], std::string(37, '='));
  EXPECT_EQ(lines[1], "Optimizing");
  EXPECT_EQ(lines[2], std::string(37, '='));
}

// Nothing but nulls: the header is still printed, but no dash lines or names follow.
TEST_F(OptimizeTest, WithoutPolygonObjectsOnlyTheHeaderIsPrinted) {
  BaseObject* root = Null("root", nullptr);
  Null("inner", Null("group", root));
  cOptimize optimiser(&options, &run);
  EXPECT_EQ(optimiser.Run(root, 0), RESULT_OK);
  EXPECT_EQ(Console(), (std::vector<std::string>{std::string(37, '='), "Optimizing", std::string(37, '=')}));
  // The status bar shows the step and is cleared afterwards.
  ASSERT_FALSE(transcript().OfKind(Kind::StatusText).empty());
  EXPECT_FALSE(transcript().OfKind(Kind::StatusClear).empty());
  EXPECT_EQ(host().status().text, "");
}

TEST_F(OptimizeTest, SettingsChooseTheCommandsAndTheCountsAreLogged) {
  struct Case {
    Bool untriangulate, optimize;
    const char* after;
    size_t messages;
  };
  const Case cases[] = {
      {false, false, "5 / 2", 0},  // nothing runs, the counts are still printed
      {true, false, "5 / 1", 1},   // the pair joined, the unused point kept
      {false, true, "4 / 2", 1},   // the unused point removed, the triangles kept
      {true, true, "4 / 1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.untriangulate << " " << c.optimize);
    transcript().Clear();
    options.untriangulate = c.untriangulate;
    options.untriangulateUseAngle = true;
    // pi/18 is 10 degrees. The two triangles lie in one plane (0 degrees), so they are joined
    // whenever untriangulating is on.
    options.untriangulateAngle = std::numbers::pi / 18;
    options.optimize = c.optimize;
    options.optimizeTolerance = 0.01;
    BaseObject* root = Null("root", nullptr);
    Mesh("mesh", root);
    cOptimize optimiser(&options, &run);
    ASSERT_EQ(optimiser.Run(root, 1), RESULT_OK);
    const std::vector<std::string> lines = Console();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "Original:  Point / Polygon Number:   5 / 2");
    EXPECT_EQ(lines[6], std::string("Optimized: Point / Polygon Number:   ") + c.after);
    EXPECT_EQ(PointsChangedMessages(), c.messages);
  }
}

// 25 meshes and a total of 25. Progress is shown before objects 1, 11 and 21, giving 0, 10*100/25
// = 40 and 20*100/25 = 80. Each check also reads one key: ESC at the first check stops after 1
// mesh, and 'a' then ESC stops after 11.
TEST_F(OptimizeTest, ProgressAndCancelComeEveryTenthObjectEvenDeepInTheTree) {
  struct Case {
    std::vector<Int32> keys;  // one keyboard event per cancel check
    Int32 result;
    size_t visited;
    std::vector<Int64> percents;
  };
  const Case cases[] = {
      {{}, RESULT_OK, 25, {0, 40, 80}},
      {{KEY_ESC}, RESULT_CANCELED, 1, {0}},
      {{'a', KEY_ESC}, RESULT_CANCELED, 11, {0, 40}},
      {{'a', 'a', KEY_ESC}, RESULT_CANCELED, 21, {0, 40, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visited);
    transcript().Clear();
    // The keys are read in order, one for each check; when the queue runs out no key is pressed.
    for (Int32 key : c.keys) script().keyEvents.push_back(key);
    // One yes answer is queued for a message box, alongside the keys.
    script().boxAnswers.push_back(GEMB_R_YES);
    // A chain of groups, each with one mesh after its inner group: the deepest mesh comes first.
    BaseObject* root = Null("root", nullptr);
    BaseObject* parent = root;
    // Each level inserts its inner group before its mesh. The names count down (m24 at the top, m0
    // at the deepest), so a children-first walk prints m0 first.
    for (int i = 0; i < 25; ++i) {
      BaseObject* inner = Null("g", parent);
      Mesh(("m" + std::to_string(24 - i)).c_str(), parent);
      parent = inner;
    }
    cOptimize optimiser(&options, &run);
    EXPECT_EQ(optimiser.Run(root, 25), c.result);
    EXPECT_EQ(Visited().size(), c.visited);
    EXPECT_EQ(Visited().front(), "m0");  // the deepest first
    EXPECT_EQ(Percents(), c.percents);
    EXPECT_EQ(host().status().text, "");  // cleared whatever the result
    // Both queues are emptied so that unused keys or answers do not reach the next case.
    script().keyEvents.clear();
    script().boxAnswers.clear();
  }
}

// Corner 7 of "bad" is beyond its 5 points, so the optimise command fails on it. The pass stops
// with RESULT_ERR_OPTIMIZE before "good" and sends no points-changed message.
TEST_F(OptimizeTest, AFailedCommandEndsThePassWith10040) {
  options.optimize = true;
  BaseObject* root = Null("root", nullptr);
  Mesh("bad", root, kSquarePoints, {{0, 1, 7}});  // a corner beyond the points
  Mesh("good", root);
  cOptimize optimiser(&options, &run);
  EXPECT_EQ(optimiser.Run(root, 2), RESULT_ERR_OPTIMIZE);
  EXPECT_EQ(Visited(), std::vector<std::string>{"bad"});
  EXPECT_EQ(PointsChangedMessages(), 0u);
  EXPECT_EQ(host().status().text, "");
}

// Welding a new object on its own (forced) ignores the dialog's tolerance of 5. Only coincident
// points merge, leaving 5 distinct positions, and all 3 polygons stay, the degenerate one
// included. Unforced, the dialog settings apply and everything collapses to 0 points and 0
// polygons.
TEST_F(OptimizeTest, WeldingANewObjectIgnoresTheDialogsSettings) {
  options.optimizeTolerance = 5.0;
  options.optimizePolygons = true;
  options.optimizePoints = true;
  options.optimizeUnusedPoints = true;
  // Two corner points of their own at each shared position, a degenerate triangle, a point
  // near but not on another. With the dialog's tolerance everything would collapse.
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0},
                                      {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0.5, 0, 0}};
  const std::vector<CPolygon> polys = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  struct Case {
    Bool forced;
    Int32 points, polygons;
  };
  // The same point and polygon lists are used for both cases, each on a fresh mesh.
  for (const Case c : {Case{true, 5, 3}, Case{false, 0, 0}}) {
    PolygonObject* op = Mesh("weld", nullptr, points, polys);
    cOptimize optimiser(&options, &run);
    ASSERT_TRUE(optimiser.WeldPoints(op, c.forced));
    EXPECT_EQ(op->GetPointCount(), c.points) << c.forced;
    EXPECT_EQ(op->GetPolygonCount(), c.polygons) << c.forced;
  }
  BaseObject* null = Null("null", nullptr);
  cOptimize optimiser(&options, &run);
  // A null has no points, so WeldPoints returns false for it.
  EXPECT_FALSE(optimiser.WeldPoints(null, true));
}

// The fold between the two triangles is 90 degrees, above the 45-degree phong limit. With
// breakPhong on, that one shared edge is recorded as broken; with it off, none is.
TEST_F(OptimizeTest, PhongAndTheNormalsCommandOnNewObjects) {
  options.phongAngle = std::numbers::pi / 4;
  // A fold of 90 degrees along the edge 1-2.
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
  struct Case {
    Bool breakPhong;
    size_t broken;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    options.breakPhong = c.breakPhong;
    PolygonObject* op = Mesh("fold", nullptr, points, {{0, 1, 2}, {2, 1, 3}});
    cOptimize optimiser(&options, &run);
    ASSERT_TRUE(optimiser.ApplyPhong(op));
    auto* tag = dynamic_cast<PhongTag*>(op->GetTag(Tphong));
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->GetDataInstance()->GetBool(PHONGTAG_PHONG_ANGLELIMIT));
    // The tag takes the option's angle unchanged and turns the angle limit on.
    EXPECT_DOUBLE_EQ(tag->GetDataInstance()->GetFloat(PHONGTAG_PHONG_ANGLE), std::numbers::pi / 4);
    EXPECT_EQ(tag->GetBrokenEdges().size(), c.broken);
  }

  // The second triangle winds the shared edge the same way; the command turns it.
  cPolygon builder(nullptr, &options, &run, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Inside this loop, run is the switch being tested, not the fixture's cImportRun.
  for (const Bool run : {false, true}) {
    options.runNormalsCommand = run;
    PolygonObject* op = Mesh("normals", nullptr, kSquarePoints, {{0, 1, 2}, {0, 3, 2}});
    EXPECT_EQ(builder.RunNormalsCommand(op), RESULT_OK);
    // With the command on, the second triangle (0, 3, 2) is turned to (0, 2, 3) so it winds like
    // the first; with it off, the triangle is left as it was.
    EXPECT_EQ(op->GetPolygonR()[1], run ? CPolygon(0, 2, 3) : CPolygon(0, 3, 2));
  }
  // A null object is refused with RESULT_ERR_NORMALS.
  EXPECT_EQ(builder.RunNormalsCommand(Null("null", nullptr)), RESULT_ERR_NORMALS);
}

}  // namespace
