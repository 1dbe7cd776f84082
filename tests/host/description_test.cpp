/*
 * Tests the loading of parameter descriptions from a module's res/description files and the
 * attribute panels built from them. The fixture writes a symbols header and one description into a
 * temporary module folder, makes that module the calling one, and registers three tag types:
 * DemoTag, which loads its own description and adds a static text; a plain TagData that leaves
 * loading to the host; and a type whose file, tbroken.res, exists only once a test writes it.
 * Tests either use Description directly or render a panel as text through BuildAttributePanel and
 * DescribeAttributePanel, and read problems as Note entries of the host transcript.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>

#include "host/description.h"
#include "host/headless.h"
#include "host/scene.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;
using headless::PanelParameter;
using Kind = headless::TranscriptEntry::Kind;

constexpr Int32 kDemoTag = 1090001;   // loads its description itself, adds a static text
constexpr Int32 kPlainTag = 1090002;  // leaves the loading to the host
constexpr Int32 kBrokenTag = 1090003;
constexpr Int32 kStaticText = 1100;

// ID_FOLDER has no number of its own, so it counts on from ID_GRP_MAIN to 901, the id the loaded
// parameters show.
constexpr const char* kSymbols = "enum {\n  ID_GRP_MAIN = 900,\n  ID_FOLDER,\n};\n";

// "unit degree" means min and max are written in degrees but held in radians, so max 180 becomes
// pi.
constexpr const char* kDescription = R"(# The demo tag.
ID_GRP_MAIN group "Main"
  1000 bool "Switch"
  1001 string "Label"
  1002 cycle "Placement" entry 30290 "Null" entry 30291 "Object"
  1003 real "Angle" unit degree min 0 max 180 step 1
end
ID_FOLDER filename "Folder"
)";

class DemoTag : public TagData {
 public:
  static NodeData* Alloc() { return HostNew<DemoTag>(); }
  // Defaults the panel test reads back: switch on, placement 30291 "Object", and an angle of pi /
  // 6 shown as 30°.
  Bool Init(GeListNode* node) override {
    BaseContainer* bc = static_cast<BaseList2D*>(node)->GetDataInstance();
    bc->SetBool(1000, true);
    bc->SetInt32(1002, 30291);
    bc->SetFloat(1003, std::numbers::pi / 6);
    return true;
  }
  Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) override {
    // Loads the file registered for the node's type first; if that fails, no panel is built.
    if (!description->LoadDescription(node->GetType())) return false;
    const DescID text(DescLevel(kStaticText, DTYPE_STATICTEXT, 0));
    const DescID* single = description->GetSingleDescID();
    // With no single id the whole panel is wanted and the static text is added; with one, it is
    // added only when that id is the text, so a panel asked for 1002 lacks it.
    if (!single || text.IsPartOf(*single, nullptr)) {
      BaseContainer settings = GetCustomDataTypeDefault(DTYPE_STATICTEXT);
      settings.SetString(DESC_NAME, "Demo v1");
      // Its group is its own id, which names no group.
      if (!description->SetParameter(text, settings, DescID(DescLevel(kStaticText)))) return true;
    }
    // Marks the description as filled by the plugin; the plain tag never sets this, and its panel
    // is filled by the host from the same file.
    flags |= DESCFLAGS_DESC::LOADED;
    return TagData::GetDDescription(node, description, flags);
  }
  Bool GetDEnabling(GeListNode*, const DescID& id, const GeData&, Int32, const BaseContainer*) override {
    // Only parameter 1001 is disabled, which shows as "disabled" on the Label line of the panel.
    return id[0].id != 1001;
  }
};

// A bare TagData with no overrides, so the host has to load its description.
NodeData* AllocPlainTag() { return HostNew<TagData>(); }

class DescriptionTest : public ::testing::Test {
 protected:
  DescriptionTest() {
    fs::create_directories(module_.path() / "res" / "description");
    Write("res/c4d_symbols.h", kSymbols);
    Write("res/description/tdemo.res", kDescription);
    host_.AddInProcessModule("descriptions", module_.path().string(), nullptr);
    // The tags registered below are registered while this module is the calling one.
    host_.SetCallingModuleForTesting("descriptions");
    EXPECT_TRUE(RegisterTagPlugin(kDemoTag, "Demo", 1, &DemoTag::Alloc, "tdemo", nullptr, 0));
    EXPECT_TRUE(RegisterTagPlugin(kPlainTag, "Plain", 1, &AllocPlainTag, "tdemo", nullptr, 0));
    // Uses DemoTag's code with a description name for which no file is written here.
    EXPECT_TRUE(RegisterTagPlugin(kBrokenTag, "Broken", 1, &DemoTag::Alloc, "tbroken", nullptr, 0));
  }

  void Write(const std::string& relative, const std::string& text) { std::ofstream(module_.path() / relative) << text; }
  std::vector<std::string> Notes() {
    std::vector<std::string> notes;
    // Note texts in transcript order.
    for (const auto* e : host_.transcript().OfKind(Kind::Note)) notes.push_back(e->text);
    return notes;
  }
  // The attribute panel of a new tag of that type, as text; "failed" when it cannot be built.
  std::string Panel(Int32 type, const DescID* single = nullptr) {
    BaseTag* tag = BaseTag::Alloc(type);
    std::vector<PanelParameter> panel;
    // A null tag gives "failed" without building; the tag is freed either way.
    const bool built = tag && headless::BuildAttributePanel(tag, &panel, single);
    BaseTag::Free(tag);
    return built ? headless::DescribeAttributePanel(panel) : "failed";
  }

  kovex_test::TempDir module_;
  headless::Host host_;
};

TEST_F(DescriptionTest, LoadsTheDescriptionRegisteredForTheType) {
  Description d;
  ASSERT_TRUE(d.LoadDescription(kDemoTag));
  EXPECT_EQ(d.GetSingleDescID(), nullptr);
  std::vector<std::pair<Int32, Int32>> idsAndTypes;
  // Pairs of first-level id and type in file order, each group ahead of its members.
  for (const auto& p : d.GetParameters()) idsAndTypes.emplace_back(p.id[0].id, p.id[0].dtype);
  EXPECT_EQ(idsAndTypes, (std::vector<std::pair<Int32, Int32>>{{900, DTYPE_GROUP}, {1000, DTYPE_BOOL},
                                                               {1001, DTYPE_STRING}, {1002, DTYPE_LONG},
                                                               {1003, DTYPE_REAL}, {901, DTYPE_FILENAME}}));
  const Description::Parameter* angle = d.FindParameter(1003);
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(angle->group, DescID(900));
  EXPECT_EQ(angle->settings.GetString(DESC_NAME), String("Angle"));
  // The 180 written in degrees is held as pi.
  EXPECT_DOUBLE_EQ(angle->settings.GetFloat(DESC_MAX), std::numbers::pi);  // written in degrees
  EXPECT_EQ(d.FindParameter(1002)->settings.GetContainer(DESC_CYCLE).GetString(30291), String("Object"));
  // ID_FOLDER comes after the group's end, so its group id has depth 0.
  EXPECT_EQ(d.FindParameter(901)->group.GetDepth(), 0);

  d.SetSingleDescID(DescID(1002));
  ASSERT_NE(d.GetSingleDescID(), nullptr);
  EXPECT_EQ(*d.GetSingleDescID(), DescID(1002));
}

TEST_F(DescriptionTest, BadDescriptionsLoadNothing) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"1000 boolean", "line 1: unknown type 'boolean'"},
      {"1000 bool\n1000 long", "line 2: parameter 1000 given twice"},
      {"NOPE bool", "line 1: unknown id 'NOPE'"},
      {"1000 bool entry 1 \"x\"", "line 1: 'entry' does not fit a bool"},
      {"1000 real min x", "line 1: 'x' is no number"},
      {"1000 real unit inch", "line 1: unknown unit 'inch'"},
      {"1000 cycle entry 1", "line 1: 'entry' needs a value"},
      {"900 group\n1000 bool", "line 1: group without 'end'"},
      {"1000", "line 1: a parameter needs a type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case so the bad file yields exactly one note.
    host_.transcript().Clear();
    Write("res/description/tbroken.res", c.text);
    Description d;
    // A failed load keeps no part of the file, and its note names the file and the line.
    EXPECT_FALSE(d.LoadDescription(kBrokenTag));
    EXPECT_TRUE(d.GetParameters().empty());
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_NE(Notes()[0].find(std::string("tbroken.res: ") + c.problem), std::string::npos) << Notes()[0];
  }
}

TEST_F(DescriptionTest, OnlyARegisteredPlainNameInsideTheModuleLoads) {
  fs::create_directories(module_.path() / "res" / "other");
  Write("res/other/escape.res", "1000 bool \"Outside\"\n");
  // A name that climbs out of the folder, an empty name, a missing file and the unregistered type
  // 1099999 all fail, and the reused Description stays empty after each.
  EXPECT_TRUE(RegisterTagPlugin(1090004, "Escape", 1, &AllocPlainTag, "../other/escape", nullptr, 0));
  EXPECT_TRUE(RegisterTagPlugin(1090005, "Nameless", 1, &AllocPlainTag, "", nullptr, 0));
  EXPECT_TRUE(RegisterTagPlugin(1090006, "Missing", 1, &AllocPlainTag, "tmissing", nullptr, 0));
  Description d;
  for (Int32 type : {1090004, 1090005, 1090006, 1099999}) {
    EXPECT_FALSE(d.LoadDescription(type)) << type;
    EXPECT_TRUE(d.GetParameters().empty());
  }
}

TEST_F(DescriptionTest, TheAttributePanelShowsValuesAndEnablingFromThePlugin) {
  // Members are indented under their group; the static text comes last and unindented.
  EXPECT_EQ(Panel(kDemoTag),
            "900 group \"Main\"\n"
            "  1000 bool \"Switch\" = on\n"
            "  1001 string \"Label\" disabled\n"  // unset: no value
            "  1002 cycle \"Placement\" = 30291 \"Object\"\n"
            "  1003 real \"Angle\" = 30\u00b0\n"
            "901 filename \"Folder\"\n"
            "1100 statictext \"Demo v1\"\n");
}

TEST_F(DescriptionTest, AskedForOneParameterThePanelShowsOnlyThatOne) {
  const DescID text(kStaticText), cycle(1002);
  EXPECT_EQ(Panel(kDemoTag, &text), "1100 statictext \"Demo v1\"\n");
  EXPECT_EQ(Panel(kDemoTag, &cycle), "  1002 cycle \"Placement\" = 30291 \"Object\"\n");
}

TEST_F(DescriptionTest, TheHostLoadsTheRegisteredDescriptionWhenThePluginDoesNot) {
  const std::string panel = Panel(kPlainTag);
  // The plain tag has no Init, so the bool has no value; no GetDEnabling, so nothing is disabled;
  // and no static text.
  EXPECT_NE(panel.find("  1000 bool \"Switch\"\n"), std::string::npos) << panel;  // a new tag: no value yet
  EXPECT_EQ(panel.find("disabled"), std::string::npos);
  EXPECT_EQ(panel.find("1100"), std::string::npos);
}

TEST_F(DescriptionTest, APanelWhoseDescriptionFailsIsNotBuilt) {
  // Relies on no test having written tbroken.res into this fixture's module.
  EXPECT_EQ(Panel(kBrokenTag), "failed");  // its description file does not exist
}

}  // namespace
