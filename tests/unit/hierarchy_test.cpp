/*
 * Checks how a small house scene is grouped into host objects under each combination of the
 * import's grouping switches. HouseScene builds three elements over two shaders, stories, classes
 * and layers. Poly and Null describe the expected object rows, and each GroupingCase pairs a
 * Switches value with the rows CheckObjects must find below the root. The parameterised test
 * imports the scene once per case. A separate test adds a story that holds only an
 * instance-flagged element and checks that no polygon object is made for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOVEX_import_c4d_Ids.h"
#include "hierarchy_fixture.h"
#include "host/material.h"
#include "host/polygon.h"

namespace {

using namespace kovex_test;

// Two shaders, stories, classes and layers; "Wall B" holds a box of each shader.
//   element   shader  layer    class    story
//   Wall A    Brick   L-Walls  Walls    Ground
//   Win A     Glass   L-Win    Windows  Ground
//   Wall B    both    L-Walls  Walls    Roof
Scene HouseScene() {
  Scene s = NewScene();
  // The order of each list fixes the indices used below: shader, story, class and layer 0 are
  // Brick, Ground, Walls and L-Walls. AddBox's last index argument is the story, as Wall B's 1
  // (Roof) in the table shows.
  for (const char* name : {"Brick", "Glass"}) s.shaders.emplace_back().name = name;
  for (const char* name : {"Ground", "Roof"}) s.stories.emplace_back().name = name;
  for (const char* name : {"Walls", "Windows"}) s.classes.emplace_back().name = name;
  for (const char* name : {"L-Walls", "L-Win"}) s.layers.emplace_back().name = name;
  s.elements[AddBox(s, {0, 0, 0}, {1, 1, 1}, 0, 0, 0, 0)].name = "Wall A";
  s.elements[AddBox(s, {2, 0, 0}, {3, 1, 1}, 1, 1, 1, 0)].name = "Win A";
  // Wall B's index is kept because AddBoxFaces then adds a second box to the same element with
  // shader 1, Glass, which makes it the element that holds both shaders.
  const int32_t wallB = AddBox(s, {4, 0, 0}, {5, 1, 1}, 0, 0, 0, 1);
  s.elements[wallB].name = "Wall B";
  AddBoxFaces(s, wallB, {4, 2, 0}, {5, 3, 1}, 1);
  ComputeBounds(s);
  return s;
}

// A polygon object row: one box has 8 points and 6 quadrangles.
ObjectRow Poly(const std::string& name, const std::string& parent, int boxes, std::optional<std::string> material = {},
               std::optional<std::string> layer = {}) {
  // Point and polygon counts grow with the number of boxes merged into one object: boxes = 2 gives
  // 16 points and 12 polygons. Each polygon row also expects a UVW tag.
  ObjectRow row{name, Opolygon, parent, 8 * boxes, 6 * boxes, {Tuvw}};
  // An omitted material becomes an explicit empty string, so every polygon row states a material
  // value, while Null below leaves its material unset unless one is passed.
  row.material = material ? material : std::optional<std::string>("");
  row.layer = layer;
  return row;
}
ObjectRow Null(const std::string& name, const std::string& parent, std::optional<std::string> material = {},
               std::optional<std::string> layer = {}) {
  ObjectRow row{name, Onull, parent};
  row.material = material;
  row.layer = layer;
  return row;
}

// name becomes the parameter suffix of the test name; rows are the objects expected under the root
// for these switches.
struct GroupingCase {
  const char* name;
  Switches switches;
  std::vector<ObjectRow> rows;
};

class GroupingTest : public HierarchyImportTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(GroupingTest, BuildsTheTreeOfTheSwitches) {
  const GroupingCase& c = GetParam();
  // The test expects Import to return 0 and the Check helpers to return empty strings; any
  // non-empty string is the mismatch that gtest prints.
  ASSERT_EQ(Import(HouseScene(), c.switches), 0);
  EXPECT_EQ(CheckScene(GetActiveDocument()), "");
  EXPECT_EQ(CheckObjects(Root(), c.rows), "");
}

// Box counts follow from the table above. With materials on and no other switch, Brick holds Wall
// A and Wall B's first box, and Glass holds Win A and Wall B's second, 2 boxes each. By class,
// Walls :: Brick keeps 2 boxes while Walls :: Glass gets only Wall B's Glass box.
const GroupingCase kGroupingCases[] = {
    {"NoSwitch",
     {},
     {Poly("Brick", "house", 2, "Brick"), Poly("Glass", "house", 2, "Glass")}},
    {"NoSwitchWithoutMaterials",  // merged into one object with the host's default name
     {.materials = false},
     {Poly("Polygon", "house", 4)}},
    {"StoryOnly",
     {.story = true},
     {Poly("Ground :: Brick", "house", 1, "Brick"), Poly("Ground :: Glass", "house", 1, "Glass"),
      Poly("Roof :: Brick", "house", 1, "Brick"), Poly("Roof :: Glass", "house", 1, "Glass")}},
    {"ClassOnly",
     {.cls = true},
     {Poly("Walls :: Brick", "house", 2, "Brick"), Poly("Walls :: Glass", "house", 1, "Glass"),
      Poly("Windows :: Glass", "house", 1, "Glass")}},
    {"LayerOnlyMakesHostLayersNotNulls",
     {.layer = true},
     {Poly("L-Walls :: Brick", "house", 2, "Brick", "L-Walls"), Poly("L-Walls :: Glass", "house", 1, "Glass", "L-Walls"),
      Poly("L-Win :: Glass", "house", 1, "Glass", "L-Win")}},
    {"ElementOnly",
     {.element = true},
     {Poly("Wall A :: Brick", "house", 1, "Brick"), Poly("Win A :: Glass", "house", 1, "Glass"),
      Poly("Wall B :: Brick", "house", 1, "Brick"), Poly("Wall B :: Glass", "house", 1, "Glass")}},
    {"ShaderOnly",  // objects made with an empty name keep the host's default name
     {.shader = true},
     {Null("Brick", "house", "Brick"), Poly("Polygon", "Brick", 2, ""), Null("Glass", "house", "Glass"),
      Poly("Polygon", "Glass", 2, "")}},
    {"StoryAndClassWithoutShader",  // no nulls: composite names under the root
     {.story = true, .cls = true},
     {Poly("Ground :: Walls :: Brick", "house", 1, "Brick"), Poly("Ground :: Windows :: Glass", "house", 1, "Glass"),
      Poly("Roof :: Walls :: Brick", "house", 1, "Brick"), Poly("Roof :: Walls :: Glass", "house", 1, "Glass")}},
    {"ShaderWithMaterialsOff",  // no shader level: story nulls with one object per class
     {.shader = true, .story = true, .cls = true, .materials = false},
     {Null("Ground", "house"), Poly("Ground :: Walls", "Ground", 1), Poly("Ground :: Windows", "Ground", 1),
      Null("Roof", "house"), Poly("Roof :: Walls", "Roof", 2)}},
    {"ShaderMaterialsAndStory",  // the material sits on the shader null
     {.shader = true, .story = true},
     {Null("Brick", "house", "Brick"), Null("Ground", "Brick"), Poly("Ground :: Brick", "Ground", 1, ""),
      Null("Roof", "Brick"), Poly("Roof :: Brick", "Roof", 1, ""), Null("Glass", "house", "Glass"),
      Null("Ground", "Glass"), Poly("Ground :: Glass", "Ground", 1, ""), Null("Roof", "Glass"),
      Poly("Roof :: Glass", "Roof", 1, "")}},
    {"ShaderLayerElementPutsTheLayerOnElementNulls",
     {.shader = true, .layer = true, .element = true},
     {Null("Brick", "house", "Brick"), Null("Wall A", "Brick", {}, "L-Walls"),
      Poly("L-Walls :: Wall A :: Brick", "Wall A", 1, "", "L-Walls"), Null("Wall B", "Brick", {}, "L-Walls"),
      Poly("L-Walls :: Wall B :: Brick", "Wall B", 1, "", "L-Walls"), Null("Glass", "house", "Glass"),
      Null("Win A", "Glass", {}, "L-Win"), Poly("L-Win :: Win A :: Glass", "Win A", 1, "", "L-Win"),
      Null("Wall B", "Glass", {}, "L-Walls"), Poly("L-Walls :: Wall B :: Glass", "Wall B", 1, "", "L-Walls")}},
    {"ShaderClassLayer",
     {.shader = true, .cls = true, .layer = true},
     {Null("Brick", "house", "Brick"), Null("Walls", "Brick"), Poly("Walls :: L-Walls :: Brick", "Walls", 2, "", "L-Walls"),
      Null("Glass", "house", "Glass"), Null("Walls", "Glass"), Poly("Walls :: L-Walls :: Glass", "Walls", 1, "", "L-Walls"),
      Null("Windows", "Glass"), Poly("Windows :: L-Win :: Glass", "Windows", 1, "", "L-Win")}},
};

// The lambda names each instance after its case, giving test names such as
// Switches/GroupingTest.BuildsTheTreeOfTheSwitches/StoryOnly.
INSTANTIATE_TEST_SUITE_P(Switches, GroupingTest, ::testing::ValuesIn(kGroupingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A scene whose story "Attic" holds only an instance-flagged element.
Scene AtticScene() {
  Scene s = HouseScene();
  s.stories.emplace_back().name = "Attic";
  // Story index 2 is the Attic story just appended after Ground and Roof, so the chair is its only
  // element.
  const int32_t chair = AddBox(s, {0, 5, 0}, {1, 6, 1}, 0, 0, 0, 2);
  s.elements[chair].name = "Chair 1";
  s.elements[chair].isInstance = true;
  s.elements[chair].baseName = "Chair";
  s.elements[chair].sizeA = s.elements[chair].baseSizeA = 1;
  s.elements[chair].sizeB = s.elements[chair].baseSizeB = 1;
  s.elements[chair].height = s.elements[chair].baseHeight = 1;
  ComputeBounds(s);
  return s;
}

TEST_F(HierarchyImportTest, AStoryOfInstanceElementsOnlyGetsNoObjectInTheHierarchy) {
  // One set makes the story the only level; the other nests stories below shader and class levels,
  // so both placements of the story level are checked.
  const Switches cases[] = {{.story = true}, {.shader = true, .story = true, .cls = true}};
  for (const Switches& s : cases) {
    SCOPED_TRACE(s.shader ? "shader levels" : "story leaf");
    // Each pass frees the root left by the pass before, so Root and the lookups below see only
    // this import's objects.
    if (BaseObject* old = Root()) BaseObject::Free(old);
    // The instance dialog chooses every entry as instance.
    ASSERT_EQ(Import(AtticScene(), s, {ChooseAll(20004)}), 0);
    EXPECT_EQ(CheckScene(GetActiveDocument()), "");
    // Every reported polygon name must leave out Attic, so the story yields no polygon object.
    for (const std::string& line : LinesStartingWith("Polygon Name:   "))
      EXPECT_EQ(line.find("Attic"), std::string::npos) << line;
    // Attic :: Brick is the composite name the StoryOnly scheme gives a story, as in Ground ::
    // Brick.
    EXPECT_EQ(FindObject(Root(), "Attic :: Brick"), nullptr);
    // The chair was built by the instance pass instead.
    EXPECT_NE(FindObject(Root(), "Chair :: 0"), nullptr);
  }
}

}  // namespace
