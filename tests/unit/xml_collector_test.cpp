/*
 * Tests the collector that turns parsed light-file entries into a channel tree for one light. The
 * fixture builds the built-in tables, files each entry by class or by index, sets the all-variant,
 * creates the default tree for each filed class and fills every channel's parameters, then reads
 * back channels, parameters and shader records. Console lines are compared to check the errors and
 * warnings reported for unknown classes, parameters, values and shader references, including loops
 * and the nesting limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KOVEX_xml_Collector.h"
#include "KOVEX_xml_Helper.h"
#include "KOVEX_xml_Map.h"
#include "host/headless.h"
#include "xml_entries.h"

namespace {

using Lines = std::vector<std::string>;
using Names = std::set<std::string>;

// Collects every key of a chained hash map by walking each bucket's list, so comparisons ignore
// bucket order.
template <typename Map>
Names KeysOf(const Map& map) {
  Names keys;
  for (UInt32 i = 0; i < map.bucketCount; ++i)
    for (auto* node = map.buckets[i]; node; node = node->next) keys.insert(node->key.ToUtf8());
  return keys;
}

// One light's collector over the built-in tables, driven as the light data drives it.
class XmlCollector : public ::testing::Test {
 protected:
  // Members are built before this body runs, so clearing here drops anything logged while the
  // tables were created.
  XmlCollector() { host.transcript().Clear(); }

  // Entries are filed before default trees are made for their groups, and parameters are filled
  // only for the channels those trees created.
  void Build() {
    for (XmlParam& entry : entries.All()) collector.FileParam(&entry);
    collector.SetVariant(String(kXmlVariantAll));
    for (UInt32 i = 0; i < groups.groups.bucketCount; ++i)
      for (auto* node = groups.groups.buckets[i]; node; node = node->next)
        collector.AddToDefaultTree(&tree, node->key);
    for (UInt32 i = 0; i < tree.channels.bucketCount; ++i)
      for (auto* node = tree.channels.buckets[i]; node; node = node->next)
        collector.AddParamsToTree(&tree, &node->value);
  }

  const LightParam* Param(const char* channel, const char* name) {
    auto* c = tree.channels.Find(String(channel));
    if (!c) return nullptr;
    auto* p = c->value.params.Find(String(name));
    return p ? &p->value : nullptr;
  }
  const ShaderMap* Shader(const char* name) {
    auto* s = tree.shaders.Find(String(name));
    return s ? &s->value : nullptr;
  }
  const LightParam* ShaderParamOf(const char* shader, const char* name) {
    const ShaderMap* s = Shader(shader);
    if (!s) return nullptr;
    auto* p = s->params.Find(String(name));
    return p ? &p->value : nullptr;
  }
  Lines ConsoleLines() { return host.transcript().ConsoleLines(); }

  // A shader record of the test's own, filed in the tables under "ALL".
  ShaderMap* AddTableShader(const char* name, Int32 id, Int32 parentId) {
    // Assumes the all-variant's id and name maps exist; the record gets the given parent id, which
    // the ancestor test chains.
    ShaderMapPair pair{&map.shaderMapsById.Find(String(kXmlVariantAll))->value,
                       &map.shaderMapsByName.Find(String(kXmlVariantAll))->value};
    return map.CreateShader(pair, String(name), id, parentId, 0);
  }

  // Member order matters: host is built first, and map, helper, counters and groups come before
  // the objects that take their addresses.
  headless::Host host;
  cXmlMap map{1.0};
  cXmlHelper helper{&map, 1.0, Filename("tex")};
  LightCounters counters;
  XmlGroupMaps groups;
  ChannelTree tree;
  cXmlCollector collector{&helper, &counters, &groups};
  kovex_test::XmlEntries entries;
};

TEST_F(XmlCollector, OnlyTheChannelsOfTheFileEnterTheTree) {
  entries.Real("PHO", "USEIES", 1);
  entries.Text("PHO", "FILE", "lamp.ies");
  entries.Text("PHO", "UNIT", "lx");
  Build();

  // The Real 1 arrives as Int32(1), the type the table gives USEIES, and the FILE text becomes a
  // Filename inside the helper's "tex" folder.
  EXPECT_EQ(KeysOf(tree.channels), (Names{"PHO"}));
  EXPECT_TRUE(Param("PHO", "USEIES")->value == GeData(Int32(1)));
  const GeData& file = Param("PHO", "FILE")->value;
  ASSERT_EQ(file.GetType(), DA_FILENAME);
  EXPECT_EQ(file.GetFilename().GetDirectory().GetString().ToUtf8(), "tex");
  EXPECT_EQ(file.GetFilename().GetFileString().ToUtf8(), "lamp.ies");
  // Enumeration values stay names until the tree is applied.
  EXPECT_TRUE(Param("PHO", "UNIT")->value == GeData(String("lx")));
  // What the file leaves out takes the table default.
  EXPECT_TRUE(Param("PHO", "INTENSITY")->value == GeData(1000.0));
  EXPECT_TRUE(Param("PHO", "USEIESSIZE")->value == GeData(Int32(0)));
  EXPECT_TRUE(KeysOf(tree.shaders).empty());
  EXPECT_EQ(ConsoleLines(), Lines{});
}

TEST_F(XmlCollector, UnknownClassesParametersAndValuesKeepTheDefaults) {
  entries.Real("XYZ", "FOO", 1);            // no such channel
  entries.Text("GEN", "TYPE", "Spot");
  entries.Real("GEN", "NOPE", 3);           // no such parameter
  entries.Text("GEN", "INTENSITY", "high");  // a text where a Real is needed
  entries.Table("GEN", "COLOR", 1, 3, {1, 0, 0});  // a row is no vector
  entries.Real("GEN", "SPECULAR", 0, 0);    // index 0: filed by class
  Build();

  // XYZ is filed as a group, yet no channel exists for it and only GEN enters the tree.
  EXPECT_EQ(KeysOf(tree.channels), (Names{"GEN"}));
  EXPECT_EQ(KeysOf(groups.groups), (Names{"GEN", "XYZ"}));
  EXPECT_TRUE(KeysOf(groups.indexedGroups).empty());
  EXPECT_TRUE(Param("GEN", "TYPE")->value == GeData(String("Spot")));
  EXPECT_TRUE(Param("GEN", "SPECULAR")->value == GeData(Int32(0)));
  EXPECT_EQ(Param("GEN", "NOPE"), nullptr);
  auto* gen = tree.channels.Find(String("GEN"));
  // Every GEN parameter other than TYPE and SPECULAR must still equal its default, so the rejected
  // text and table values changed nothing.
  for (UInt32 i = 0; i < gen->value.params.bucketCount; ++i)
    for (auto* node = gen->value.params.buckets[i]; node; node = node->next) {
      const std::string name = node->key.ToUtf8();
      if (name == "TYPE" || name == "SPECULAR") continue;
      EXPECT_TRUE(node->value.value == node->value.defaultValue) << name;
    }
  // Warnings name the parameter as C4D_, the class, '_' and the parameter, the same form used in
  // the empty-class error.
  EXPECT_EQ(ConsoleLines(), (Lines{"Error: Cannot find LightChannel: XYZ", "Error: Cannot find LightParam: NOPE",
                                   "Warning: Not found GetXmlValue: 'C4D_GEN_INTENSITY'",
                                   "Warning: Not found GetXmlValue: 'C4D_GEN_COLOR'"}));
}

TEST_F(XmlCollector, FilingByClassAndByIndex) {
  XmlParam& first = entries.Real("GKRGB", "POSITION", 0.5, 12);
  XmlParam& second = entries.Real("OTHER", "BIAS", 0.25, 12);
  XmlParam& noClass = entries.Real("", "X", 1);
  // Each entry with an index is filed under that index and not by class, and the entry without a
  // class is refused.
  EXPECT_TRUE(collector.FileParam(&first));
  EXPECT_TRUE(collector.FileParam(&second));
  EXPECT_FALSE(collector.FileParam(&noClass));

  // One index gathers every class, in file order.
  auto* group = groups.indexedGroups.Find(String("12"));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->value.count, 2u);
  EXPECT_EQ(*group->value.items[0], &first);
  EXPECT_EQ(*group->value.items[1], &second);
  EXPECT_TRUE(KeysOf(groups.groups).empty());
  // The empty class leaves two underscores in the reported name.
  EXPECT_EQ(ConsoleLines(), Lines{"Error: Group Name is empty: C4D__X"});
}

TEST_F(XmlCollector, TheDefaultGradientIsBuiltThroughItsKnotList) {
  entries.Real("DET", "USEGRADIENT", 1);
  Build();

  EXPECT_EQ(KeysOf(tree.channels), (Names{"DET"}));
  // Turning USEGRADIENT on makes the default COLOR the name of a gradient record, whose KNOTS
  // lists the two knot records created alongside it.
  EXPECT_TRUE(Param("DET", "COLOR")->value == GeData(String("LIGHTGRRGB")));
  EXPECT_EQ(KeysOf(tree.shaders), (Names{"LIGHTGRRGB", "LIGHTGRRGBKNOTS1", "LIGHTGRRGBKNOTS2"}));
  const ShaderMap* gradient = Shader("LIGHTGRRGB");
  EXPECT_EQ(gradient->name.ToUtf8(), "GRADIENTRGB");
  EXPECT_EQ(gradient->id, 1001);
  EXPECT_EQ(gradient->extraParams.count, 0u);
  EXPECT_TRUE(ShaderParamOf("LIGHTGRRGB", "KNOTS")->value == GeData(String("LIGHTGRRGBKNOTS1,LIGHTGRRGBKNOTS2")));

  struct Knot {
    const char* name;
    double position;
  };
  // Both default knots share one id and differ only in position, 0 and 1.
  for (const Knot& knot : {Knot{"LIGHTGRRGBKNOTS1", 0.0}, Knot{"LIGHTGRRGBKNOTS2", 1.0}}) {
    SCOPED_TRACE(knot.name);
    const ShaderMap* record = Shader(knot.name);
    EXPECT_EQ(record->id, 1003);
    EXPECT_TRUE(ShaderParamOf(knot.name, "POSITION")->value == GeData(knot.position));
    EXPECT_TRUE(ShaderParamOf(knot.name, "COLOR")->value == GeData(Vector(1, 1, 1)));
    EXPECT_TRUE(ShaderParamOf(knot.name, "INTENSITY")->value == GeData(1.0));
    EXPECT_TRUE(ShaderParamOf(knot.name, "BIAS")->value == GeData(0.5));
    EXPECT_TRUE(ShaderParamOf(knot.name, "INTERPOL")->value == GeData(String("SMOOTHKNOT")));
  }
  EXPECT_EQ(ConsoleLines(), Lines{});
}

TEST_F(XmlCollector, AGradientDescribedByIndexedEntries) {
  entries.Text("VIS", "COLOR", "5");
  entries.Text("GRADIENTRGB", "KNOTS", "6,7,6", 5);
  entries.Vector3("GKRGB", "COLOR", 1, 0, 0, 6);
  entries.Real("GKRGB", "POSITION", 0.25, 6);
  entries.Real("GKRGB", "FOO", 1, 6);
  entries.Real("GKRGB", "POSITION", 0.75, 7);
  entries.Real("XYZ", "INTENSITY", 0.5, 7);  // the class of the index's first entry counts
  entries.Real("XYZ", "BAR", 1, 7);
  // VIS COLOR names index 5, whose KNOTS names 6, 7 and 6 again, so XYZ INTENSITY is taken as a
  // GKRGB parameter and BAR is reported under GKRGB.
  Build();

  EXPECT_EQ(KeysOf(tree.shaders), (Names{"5", "6", "7"}));
  EXPECT_EQ(Shader("5")->name.ToUtf8(), "GRADIENTRGB");
  EXPECT_TRUE(ShaderParamOf("5", "KNOTS")->value == GeData(String("6,7,6")));
  EXPECT_TRUE(ShaderParamOf("6", "COLOR")->value == GeData(Vector(1, 0, 0)));
  EXPECT_TRUE(ShaderParamOf("6", "POSITION")->value == GeData(0.25));
  // Parameters the entries leave out take the knot table's defaults: a bias of 0.5, and for index
  // 7 a black color, unlike the white of the default gradient's knots.
  EXPECT_TRUE(ShaderParamOf("6", "BIAS")->value == GeData(0.5));
  EXPECT_TRUE(ShaderParamOf("7", "POSITION")->value == GeData(0.75));
  EXPECT_TRUE(ShaderParamOf("7", "INTENSITY")->value == GeData(0.5));
  EXPECT_TRUE(ShaderParamOf("7", "COLOR")->value == GeData(Vector(0, 0, 0)));
  // The knots are built in list order, and a name given again reuses its record.
  EXPECT_EQ(ConsoleLines(),
            (Lines{"Error: not found ShaderParam: 'GKRGB'-'FOO'", "Error: not found ShaderParam: 'GKRGB'-'BAR'"}));
}

TEST_F(XmlCollector, AncestorParametersTravelOnlyWhenTheFileSetsOne) {
  // A three-level table chain: TestDerived's parent is TestBase, whose parent is TestCommon with
  // parent id 0.
  ShaderMap* common = AddTableShader("TestCommon", 1901, 0);
  map.AddShaderParam(common, String("Flag"), 0, 1, GeData(Int32(1)));
  ShaderMap* base = AddTableShader("TestBase", 1500, 1901);
  map.AddShaderParam(base, String("Scale"), 0, 5, GeData(2.0));
  ShaderMap* derived = AddTableShader("TestDerived", 1501, 1500);
  map.AddShaderParam(derived, String("Mode"), 0, 1, GeData(Int32(0)));
  // Cleared so the lines from building the table records are not compared.
  host.transcript().Clear();

  entries.Text("DET", "COLOR", "3,4");
  // The file's upper-case class and parameter names match the mixed-case table names.
  entries.Real("TESTDERIVED", "MODE", 1, 3);
  entries.Real("TESTDERIVED", "SCALE", 3, 4);
  Build();

  // A base shader's parameters become the shader's own; the others are taken over.
  const ShaderMap* plain = Shader("3");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->extraParams.count, 0u);
  EXPECT_TRUE(ShaderParamOf("3", "MODE")->value == GeData(Int32(1)));
  EXPECT_TRUE(ShaderParamOf("3", "FLAG")->value == GeData(Int32(1)));

  // Shader 4 sets SCALE, which belongs to TestBase, so that value travels in extraParams with
  // TestBase's id as owner, and MODE keeps its default.
  const ShaderMap* takenOver = Shader("4");
  ASSERT_NE(takenOver, nullptr);
  auto* scale = takenOver->extraParams.Find(String("SCALE"));
  ASSERT_NE(scale, nullptr);
  EXPECT_TRUE(scale->value.value == GeData(3.0));
  EXPECT_EQ(scale->value.ownerId, 1500);
  EXPECT_TRUE(ShaderParamOf("4", "MODE")->value == GeData(Int32(0)));
  EXPECT_EQ(ConsoleLines(), Lines{});
}

TEST_F(XmlCollector, ShaderReferenceLoopsAreRefused) {
  entries.Text("DET", "COLOR", "1,2");
  entries.Text("GRADIENTRGB", "KNOTS", "1", 1);  // names itself
  entries.Text("GRADIENTRGB", "KNOTS", "3", 2);  // 2 -> 3 -> 2
  entries.Text("GRADIENTRGB", "KNOTS", "2", 3);
  Build();

  // All three records are still created; a loop is reported by the name reached again, so 2 is
  // named and 3 is not.
  EXPECT_EQ(KeysOf(tree.shaders), (Names{"1", "2", "3"}));
  EXPECT_EQ(ConsoleLines(), (Lines{"Error: Shader refers to itself: 1", "Error: Shader refers to itself: 2"}));
}

TEST_F(XmlCollector, ALongChainOfShadersStopsAtTheNestingLimit) {
  entries.Text("DET", "COLOR", "1");
  for (int i = 1; i <= 200; ++i) entries.Text("GRADIENTRGB", "KNOTS", std::to_string(i + 1), i);
  Build();

  // Records 1 to 64 are built and the 65th reference is refused, which ends the chain.
  EXPECT_EQ(tree.shaders.count, 64u);
  EXPECT_EQ(ConsoleLines(), Lines{"Error: Shader references nested too deep: 65"});
}

TEST_F(XmlCollector, ShaderNamesThatResolveToNothing) {
  // A default set whose shader does not exist.
  ASSERT_NE(map.CreateDefaultValues(map.defaultMaps.Find(String(kXmlVariantAll)), String("Orphan"), 4242), nullptr);
  host.transcript().Clear();
  // The empty item between the commas yields the fatal line, and index 8's class names no shader.
  entries.Text("DET", "COLOR", "9,,NOSUCH,ORPHAN");
  entries.Real("NOSHADER", "X", 1, 8);
  entries.Text("VIS", "COLOR", "8");
  Build();

  EXPECT_TRUE(KeysOf(tree.shaders).empty());
  // The two channels come in map order; each list in its own order.
  Lines lines = ConsoleLines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"Error: Cannot find Default: 9", "Error: Cannot find Default: NOSUCH",
                          "Error: Cannot find Default: ORPHAN",
                          "Error: Cannot find Shader ID: NOSHADER", "Fatal: DefaultShaderName is empty:"}));
}

TEST_F(XmlCollector, AStringWhereNoneBelongsIsReported) {
  auto* gen = map.lightChannelMaps.Find(String(kXmlVariantAll))->value.Find(String("GEN"));
  // Adds a LABEL parameter to GEN in the all-variant table with an Int32 default, so a text value
  // has no place there.
  ASSERT_TRUE(map.AddLightParam(&gen->value, String("Label"), 1, 13, GeData(Int32(0))));
  host.transcript().Clear();
  entries.Text("GEN", "LABEL", "kitchen");
  Build();

  EXPECT_TRUE(Param("GEN", "LABEL")->value == GeData(String("kitchen")));
  // The text is stored anyway, with three warnings: the string was set, the entry type differs
  // from the table's, and the string is not a known value.
  EXPECT_EQ(ConsoleLines(), (Lines{"Warning: String value set: 'C4D_GEN_LABEL' 'kitchen'",
                                   "Warning: XmlParam type is different: 'LABEL' 15 - 130",
                                   "Warning: Unknown string value: LABEL kitchen"}));
}

}  // namespace
