/*
 * Tests the shader builder that turns gradient records in a channel tree into a gradient value and
 * stores that value on a light. Each test fills a ChannelTree, either through the real collector
 * over scripted entries (Collect) or by hand with Record, Set and KnotRecord. It then calls
 * CreateGradientShader with a record name and checks the knots, the parameters, the alpha gradient
 * and the console lines the headless host captured. SetShaderValue hands the built gradient to the
 * light and clears it from the value, so tests also check that no gradient stays live. The members
 * must stay in this order, because helper needs map and shader needs helper, counters, tree and
 * variant.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KOVEX_xml_Collector.h"
#include "KOVEX_xml_Helper.h"
#include "KOVEX_xml_Map.h"
#include "KOVEX_xml_Shader.h"
#include "Zenkit_OutOfMemory.h"
#include "core/state.h"
#include "host/gradient.h"
#include "host/headless.h"
#include "host/scene.h"
#include "xml_entries.h"

namespace {

using Lines = std::vector<std::string>;

constexpr Int32 kDetColor = 100025;  // the light's gradient parameter of the DET channel

// The shader builder of one light over the built-in tables. Trees come from the real
// collector or are written by hand with Record/Set.
class XmlShader : public ::testing::Test {
 protected:
  // Starts every test with an empty transcript, so ConsoleLines reports only what the test itself
  // causes.
  XmlShader() { host.transcript().Clear(); }
  ~XmlShader() override { BaseObject::Free(light); }

  // The order matters: every entry is filed and the variant chosen before the default tree is
  // built from each group key, and the channel loop only finds channels after AddToDefaultTree has
  // created them.
  void Collect() {
    cXmlCollector collector(&helper, &counters, &groups);
    for (XmlParam& entry : entries.All()) collector.FileParam(&entry);
    collector.SetVariant(String(kXmlVariantAll));
    for (UInt32 i = 0; i < groups.groups.bucketCount; ++i)
      for (auto* node = groups.groups.buckets[i]; node; node = node->next) collector.AddToDefaultTree(&tree, node->key);
    for (UInt32 i = 0; i < tree.channels.bucketCount; ++i)
      for (auto* node = tree.channels.buckets[i]; node; node = node->next) collector.AddParamsToTree(&tree, &node->value);
  }

  // Inserts the record under key, or reuses an existing one, and overwrites its name and id, so
  // calling it twice with one key edits the same record.
  ShaderMap& Record(const char* key, const char* name, Int32 id) {
    Bool inserted = false;
    auto* node = tree.shaders.InsertOrFind(String(key), inserted);
    node->value.name = String(name);
    node->value.id = id;
    return node->value;
  }
  // id and xmlType default to 0, which the tests use for a parameter with no id, such as the
  // MIRRORX flag that is reported as "parameter without ID".
  static void Set(ShaderMap& record, const char* param, const GeData& value, Int32 id = 0, Int32 xmlType = 0) {
    Bool inserted = false;
    LightParam& p = record.params.InsertOrFind(String(param), inserted)->value;
    p.id = id;
    p.xmlType = xmlType;
    p.value = value;
  }
  // A knot record with every field the knot reads.
  ShaderMap& KnotRecord(const char* key, Float position) {
    // Id 1003 is one that ReadGradientKnot accepts as a knot, while 1001 is rejected in
    // KnotFieldsAndTheirErrors; 1003 is also the xmlType the tests give to KNOTS lists.
    ShaderMap& k = Record(key, "GKRGB", 1003);
    Set(k, "COLOR", GeData(Vector(0.25, 0.5, 1.0)), 0, 12);
    Set(k, "INTENSITY", GeData(0.8), 0, 5);
    Set(k, "POSITION", GeData(position), 0, 5);
    Set(k, "BIAS", GeData(0.3), 0, 5);
    Set(k, "INTERPOL", GeData(String("LINEAR")), 0, 101);
    return k;
  }

  Lines ConsoleLines() { return host.transcript().ConsoleLines(); }
  // Used where lines follow map iteration order, which the tests do not pin down.
  static Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // Knot positions in the gradient's own knot order, so tests can check both order and repeats.
  static std::vector<Float> Positions(const Gradient* g) {
    std::vector<Float> out;
    for (Int32 i = 0; i < g->GetKnotCount(); ++i) out.push_back(g->GetKnot(i)->pos);
    return out;
  }
  // Gradients the host state still holds; a test expects 0 once every built gradient has been
  // handed to the light or dropped.
  size_t LiveGradients() { return host.state().gradients.live.size(); }

  headless::Host host;
  cXmlMap map{1.0};
  cXmlHelper helper{&map, 1.0, Filename("tex")};
  LightCounters counters;
  XmlGroupMaps groups;
  ChannelTree tree;
  // The same all-variants variant that Collect passes to the collector.
  XmlVariant variant{String(kXmlVariantAll)};
  cXmlShader shader{&helper, &counters, &tree, &variant};
  kovex_test::XmlEntries entries;
  BaseObject* light = BaseObject::Alloc(Olight);
};

TEST_F(XmlShader, TheDefaultLightGradientBecomesAGradientOnTheLight) {
  // A USEGRADIENT flag on the DET channel makes the collector produce that channel's default
  // gradient record.
  entries.Real("DET", "USEGRADIENT", 1);
  Collect();
  // COLOR holds the default gradient's record name as a string, which is exactly what
  // CreateGradientShader takes.
  const auto* color = tree.channels.Find(String("DET"))->value.params.Find(String("COLOR"));
  ASSERT_NE(color, nullptr);

  ShaderValue value = shader.CreateGradientShader(color->value.value.GetString());
  ASSERT_EQ(value.kind, SHADER_VALUE_GRADIENT);
  ASSERT_NE(value.gradient, nullptr);
  // The default gradient has two knots, at 0 and 1, that are white, with brightness 1, bias 0.5
  // and interpolation 2.
  EXPECT_EQ(Positions(value.gradient), (std::vector<Float>{0.0, 1.0}));
  for (Int32 i = 0; i < value.gradient->GetKnotCount(); ++i) {
    const GradientKnot& k = *value.gradient->GetKnot(i);
    EXPECT_EQ(k.col, Vector(1, 1, 1));
    EXPECT_EQ(k.brightness, 1.0);
    EXPECT_EQ(k.bias, 0.5);
    EXPECT_EQ(k.interpolation, 2);
    EXPECT_EQ(k.index, 0);
  }
  EXPECT_EQ(value.gradient->FindAlphaGradient(), nullptr);

  // The copy is taken first, because SetShaderValue consumes value.gradient.
  const Gradient built = *value.gradient;
  // Returns 1 when a gradient was stored, and 0 when the value holds nothing (see
  // RootsThatCannotBecomeAGradientSetNothing).
  EXPECT_EQ(shader.SetShaderValue(light, kDetColor, value), 1);
  const auto* stored =
      static_cast<const Gradient*>(light->GetDataInstance()->GetCustomDataType(kDetColor, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->Equals(built));
  // The light keeps its copy; the built gradient is gone.
  EXPECT_EQ(value.gradient, nullptr);
  EXPECT_EQ(LiveGradients(), 0u);
  EXPECT_EQ(ConsoleLines(), Lines{});
}

TEST_F(XmlShader, KnotsFollowTheFileListInOrderAndSkipMissingNames) {
  // VIS's COLOR names record 5, the gradient below.
  entries.Text("VIS", "COLOR", "5");
  // The list is walked in order: 6 gives 0.25, 9 is skipped without a message, 7 gives 0.75, and 6
  // again adds a second knot at 0.25.
  entries.Text("GRADIENTRGB", "KNOTS", "6,9,7,6", 5);  // 9 names no record
  entries.Real("GKRGB", "POSITION", 0.25, 6);
  entries.Real("GKRGB", "POSITION", 0.75, 7);
  Collect();
  // Drops whatever Collect printed, so that only the gradient build is checked.
  host.transcript().Clear();

  ShaderValue value = shader.CreateGradientShader(String("5"));
  ASSERT_EQ(value.kind, SHADER_VALUE_GRADIENT);
  EXPECT_EQ(Positions(value.gradient), (std::vector<Float>{0.25, 0.75, 0.25}));
  EXPECT_EQ(ConsoleLines(), Lines{});
}

// Each knot field alone, as ReadGradientKnot takes it from a record.
TEST_F(XmlShader, KnotFieldsAndTheirErrors) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, GeData>> params;
    Int32 recordId;
    Vector col;
    Float brightness, pos, bias;
    Lines lines;
  };
  const Case cases[] = {
      {"grey from a Float colour",
       {{"COLOR", GeData(0.5)}, {"INTENSITY", GeData(0.8)}, {"POSITION", GeData(0.4)}, {"BIAS", GeData(0.3)}},
       1003, Vector(0.5, 0.5, 0.5), 0.8, 0.4, 0.3, {}},
      {"no bias",
       {{"COLOR", GeData(Vector(1, 0, 0))}, {"INTENSITY", GeData(0.8)}, {"POSITION", GeData(0.4)}},
       1004, Vector(1, 0, 0), 0.8, 0.4, 0.5, {"Error: Cannot found all Gradient Knot parameter: K"}},
      {"wrong kinds keep the defaults",
       {{"COLOR", GeData(String("red"))}, {"INTENSITY", GeData(Int32(2))}, {"POSITION", GeData(String("x"))},
        {"BIAS", GeData(Vector(1, 1, 1))}},
       1003, Vector(1, 1, 1), 1.0, 0.0, 0.5,
       {"Error: Wrong Gradient Knot 'COLOR' data: K_COLOR", "Error: Wrong Gradient Knot 'INTESITY' data: K_INTENSITY",
        "Error: Wrong Gradient Knot 'POSITION' data: K_POSITION", "Error: Wrong Gradient Knot 'BIAS' data: K_BIAS",
        "Error: Cannot found all Gradient Knot parameter: K"}},
      {"not a knot record",
       {{"COLOR", GeData(0.5)}, {"INTENSITY", GeData(0.8)}, {"POSITION", GeData(0.4)}, {"BIAS", GeData(0.3)}},
       1001, Vector(1, 1, 1), 1.0, 0.0, 0.5, {"Error: ShaderRoot is not GradientKnot: K"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.transcript().Clear();
    // A fresh scratch tree for each case keeps records from earlier cases out.
    ChannelTree scratch;
    Bool inserted = false;
    ShaderMap& record = scratch.shaders.InsertOrFind(String("K"), inserted)->value;
    record.name = String("K");
    record.id = c.recordId;
    for (const auto& [name, value] : c.params) Set(record, name, value);
    Set(record, "INTERPOL", GeData(String("LINEAR")), 0, 101);  // never read: the knot stays smooth
    // A field of the wrong kind keeps its default (colour 1,1,1, brightness 1, position 0, bias
    // 0.5) and prints an error, and any field that was not taken adds the "Cannot found all" line;
    // a Float colour becomes a grey with that value in all three components.
    const GradientKnot knot = shader.ReadGradientKnot(&record);
    EXPECT_EQ(knot.col, c.col);
    EXPECT_EQ(knot.brightness, c.brightness);
    EXPECT_EQ(knot.pos, c.pos);
    EXPECT_EQ(knot.bias, c.bias);
    EXPECT_EQ(knot.interpolation, 2);
    EXPECT_EQ(knot.index, 0);
    EXPECT_EQ(Sorted(ConsoleLines()), Sorted(c.lines));  // fields come in map order
  }
}

TEST_F(XmlShader, RootsThatCannotBecomeAGradientSetNothing) {
  // K1 is a knot, not a gradient root, so building from it fails; G is an empty gradient root,
  // used only for the allocation failure.
  KnotRecord("K1", 0.0);
  Record("G", "GRADIENTRGB", 1001);
  struct Case {
    const char* name;
    Bool failAllocation;
    Lines lines;
  };
  const Case cases[] = {
      {"NOPE", false, {"Error: Not found shader in tree: NOPE", "Error: Cannot set shader: 'NOPE'"}},
      {"K1", false, {"Error: Shader without allocation: GKRGB 'K1'", "Error: Cannot set shader: 'K1'"}},
      {"G", true, {}},  // out of memory: noted for the import to report, not printed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.transcript().Clear();
    // Makes the first host allocation fail, which here is the gradient itself.
    if (c.failAllocation) host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
    ShaderValue value = shader.CreateGradientShader(String(c.name));
    EXPECT_EQ(value.kind, SHADER_VALUE_NONE);
    EXPECT_EQ(value.gradient, nullptr);
    // The requested name is kept even when nothing could be built.
    EXPECT_EQ(value.name.ToUtf8(), c.name);
    EXPECT_EQ(shader.SetShaderValue(light, kDetColor, value), 0);
    // GetType 0 shows that the light's parameter was never written.
    EXPECT_EQ(light->GetDataInstance()->GetType(kDetColor), 0);
    EXPECT_EQ(ConsoleLines(), c.lines);
    EXPECT_EQ(OutOfMemoryNoted(), c.failAllocation);
  }
  // 0 turns failure injection off before the leak check.
  host.FailAllocationAfter(0);
  EXPECT_EQ(LiveGradients(), 0u);
}

TEST_F(XmlShader, SettingsByIdAndParametersAGradientCannotTake) {
  ShaderMap& g = Record("G", "GRADIENTRGB", 1001);
  // A parameter with an id is written into the gradient's data under that id; the enum string
  // "LINEAR KNOT" becomes Int32 3, while "WOBBLY" is unknown and yields two errors and no data.
  Set(g, "TURB", GeData(0.25), 500, 5);
  Set(g, "MODE", GeData(String("LINEAR KNOT")), 501, 101);
  Set(g, "BADMODE", GeData(String("WOBBLY")), 502, 101);
  // A gradient takes no sub shader, so id 503 stays empty.
  Set(g, "SUB", GeData(String("K1")), 503, 1003);
  Set(g, "MIRRORX", GeData(Int32(1)));  // a flag only an alpha record may carry
  Bool inserted = false;
  // Any extra parameter makes the builder print the "Parent parameters not allowed" line, and it
  // comes before all the others.
  g.extraParams.InsertOrFind(String("INHERITED"), inserted);

  ShaderValue value = shader.CreateGradientShader(String("G"));
  ASSERT_EQ(value.kind, SHADER_VALUE_GRADIENT);
  EXPECT_EQ(value.gradient->GetData(500), GeData(0.25));
  EXPECT_EQ(value.gradient->GetData(501), GeData(Int32(3)));
  EXPECT_TRUE(value.gradient->GetData(502).IsEmpty());
  EXPECT_TRUE(value.gradient->GetData(503).IsEmpty());
  // With no KNOTS list, the gradient has no knots at all.
  EXPECT_EQ(value.gradient->GetKnotCount(), 0);

  Lines lines = ConsoleLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Error: Parent parameters not allowed in Gradient: GRADIENTRGB");
  // Parameters come in map order; compare the rest as a set of lines.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
            (Lines{"Error: Cannot find Channel Enum: 101 WOBBLY", "Error: Gradient not contain SubShader with id: GRADIENTRGB_SUB",
                   "Error: Not found enum value: GRADIENTRGB_BADMODE", "Error: parameter without ID: GRADIENTRGB_MIRRORX"}));
}

TEST_F(XmlShader, TheAlphaRecordFillsTheAlphaGradient) {
  KnotRecord("K1", 0.2);
  KnotRecord("K2", 0.6);
  // A record with id 1007 is what an ALPHA parameter names; its flags are accepted, and its KNOTS
  // fill the alpha gradient.
  ShaderMap& flags = Record("F", "ALPHAFLAGS", 1007);
  Set(flags, "ALPHAONLY", GeData(Int32(1)));
  Set(flags, "MIRRORX", GeData(Int32(1)));
  Set(flags, "MIRRORY", GeData(Int32(0)));
  Set(flags, "KNOTS", GeData(String("K2")), 0, 1003);
  ShaderMap& g = Record("G", "GRADIENTALPHA", 1006);
  Set(g, "KNOTS", GeData(String("K1")), 0, 1003);
  // G's own knots go to the main gradient, and the alpha record named here fills the alpha
  // gradient.
  Set(g, "ALPHA", GeData(String("F")), 0, 1007);
  ShaderMap& two = Record("G2", "GRADIENTALPHA", 1006);
  // Two names in the alpha list build no alpha and print nothing.
  Set(two, "ALPHA", GeData(String("F,F")), 0, 1007);

  ShaderValue value = shader.CreateGradientShader(String("G"));
  ASSERT_EQ(value.kind, SHADER_VALUE_GRADIENT);
  EXPECT_EQ(Positions(value.gradient), std::vector<Float>{0.2});
  const Gradient* alpha = value.gradient->FindAlphaGradient();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(Positions(alpha), std::vector<Float>{0.6});
  EXPECT_EQ(alpha->GetDataContainer().GetCount(), 0);  // accepted flags set nothing

  // A list of two names leaves the alpha alone.
  ShaderValue second = shader.CreateGradientShader(String("G2"));
  ASSERT_EQ(second.kind, SHADER_VALUE_GRADIENT);
  EXPECT_EQ(second.gradient->FindAlphaGradient(), nullptr);
  EXPECT_EQ(ConsoleLines(), Lines{});
}

TEST_F(XmlShader, AlphaChainsThatComeBackStop) {
  KnotRecord("K1", 0.1);
  KnotRecord("K2", 0.9);
  ShaderMap& self = Record("S", "GRADIENTALPHA", 1006);
  Set(self, "KNOTS", GeData(String("K1")), 0, 1003);
  // S names itself as its alpha, so the loop is reported and S keeps only its own knots.
  Set(self, "ALPHA", GeData(String("S")), 0, 1007);
  ShaderMap& a = Record("A", "GRADIENTA", 1006);
  Set(a, "KNOTS", GeData(String("K1")), 0, 1003);
  Set(a, "ALPHA", GeData(String("B")), 0, 1007);
  ShaderMap& b = Record("B", "GRADIENTB", 1006);
  Set(b, "KNOTS", GeData(String("K2")), 0, 1003);
  // A's alpha is B and B's alpha points back to A, so B becomes A's alpha gradient with K2 at 0.9,
  // and the error names B's ALPHA parameter.
  Set(b, "ALPHA", GeData(String("A")), 0, 1007);

  ShaderValue own = shader.CreateGradientShader(String("S"));
  ASSERT_EQ(own.kind, SHADER_VALUE_GRADIENT);
  EXPECT_EQ(Positions(own.gradient), std::vector<Float>{0.1});
  EXPECT_EQ(ConsoleLines(), Lines{"Error: Gradient alpha refers back to its own gradient: GRADIENTALPHA_ALPHA"});

  host.transcript().Clear();
  ShaderValue chain = shader.CreateGradientShader(String("A"));
  ASSERT_EQ(chain.kind, SHADER_VALUE_GRADIENT);
  const Gradient* alpha = chain.gradient->FindAlphaGradient();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(Positions(alpha), std::vector<Float>{0.9});
  EXPECT_EQ(ConsoleLines(), Lines{"Error: Gradient alpha refers back to its own gradient: GRADIENTB_ALPHA"});
  // The gradient with what could be set still goes onto the light.
  EXPECT_EQ(shader.SetShaderValue(light, kDetColor, chain), 1);

  // A chain without a loop but longer than any real one stops too, with the gradients made so far.
  for (int i = 0; i < 100; ++i) {
    const std::string key = "L" + std::to_string(i);
    ShaderMap& link = Record(key.c_str(), "GRADIENTLINK", 1006);
    // Links L0 to L99 each name the next one, and L99 names L100, which has no record.
    Set(link, "ALPHA", GeData(String(("L" + std::to_string(i + 1)).c_str())), 0, 1007);
  }
  host.transcript().Clear();
  ShaderValue longChain = shader.CreateGradientShader(String("L0"));
  ASSERT_EQ(longChain.kind, SHADER_VALUE_GRADIENT);
  EXPECT_EQ(ConsoleLines(), Lines{"Error: Gradient alpha chain too deep: GRADIENTLINK"});
}

}  // namespace
