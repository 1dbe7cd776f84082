/*
 * Checks cXmlMap: the lookup tables it builds on construction, the lookups over them and the
 * messages those lookups print. The map has five variant-keyed tables: enumerations, light
 * channels, shaders by id, shaders by name, and default sets. After construction each table holds
 * only the ALL variant. The tests cover the built-in contents, the Create and Add methods on
 * duplicate and null input, the scaling of length defaults, deep copies of records, and how
 * XmlVariant parses its name. The fixture's headless host records console lines, and TakeConsole
 * reads and clears them so each check sees only the lines printed since the previous one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KOVEX_xml_Map.h"
#include "Zenkit_OutOfMemory.h"
#include "host/headless.h"

namespace {

using Lines = std::vector<std::string>;

// The key the built-in tables are filed under. Lookups compare variant keys unchanged, so "all"
// fails where this succeeds.
const String kAll("ALL");

class XmlMapTest : public ::testing::Test {
 protected:
  // Reads the transcript without clearing it, so repeated calls see all lines printed since the
  // last clear.
  Lines Console() { return host.transcript().ConsoleLines(); }
  // Lines printed since the last call.
  Lines TakeConsole() {
    Lines lines = Console();
    host.transcript().Clear();
    return lines;
  }

  // A member, so it is built before the map in each test body and destroyed after it.
  headless::Host host;
};

std::string Utf8(const String& s) { return s.ToUtf8(); }

TEST_F(XmlMapTest, ConstructionPrintsOnlyTheBannerAndFillsAllFiveTables) {
  cXmlMap map(1.0);
  // The built-in tables raise no duplicate or missing-entry messages.
  EXPECT_EQ(Console(), (Lines{std::string(43, '-'), "       Xml Mapper", std::string(43, '-'), ""}));
  EXPECT_NE(map.enumMaps.Find(kAll), nullptr);
  EXPECT_NE(map.lightChannelMaps.Find(kAll), nullptr);
  EXPECT_NE(map.shaderMapsById.Find(kAll), nullptr);
  EXPECT_NE(map.shaderMapsByName.Find(kAll), nullptr);
  EXPECT_NE(map.defaultMaps.Find(kAll), nullptr);
  // A sum of five, with each table holding ALL, means every table holds that one variant and
  // nothing else.
  EXPECT_EQ(map.enumMaps.count + map.lightChannelMaps.count + map.shaderMapsById.count +
                map.shaderMapsByName.count + map.defaultMaps.count,
            5u);
}

TEST_F(XmlMapTest, TablesHoldEveryEnumerationChannelShaderAndSet) {
  cXmlMap map(1.0);
  std::map<UInt32, UInt32> enumNames;
  // Records how many names each enumeration id has, keyed by id.
  map.enumMaps.Find(kAll)->value.ForEach(
      [&](UInt32 id, const EnumValueMap& values) { enumNames[id] = values.count; });
  // Blank names are filed twice: 101 "Linear Knot" and 202 "Inverse Volumetric".
  EXPECT_EQ(enumNames, (std::map<UInt32, UInt32>{{101, 10}, {201, 9}, {202, 5}, {203, 9}, {204, 4},
                                                 {205, 5}, {206, 3}, {207, 6}, {208, 4}, {209, 4},
                                                 {210, 9}, {211, 24}, {212, 17}}));

  std::map<std::string, UInt32> channelParams;
  // Each channel is filed under its own name, so the key and channel.name must match.
  map.lightChannelMaps.Find(kAll)->value.ForEach([&](const String& key, const LightChannel& channel) {
    EXPECT_EQ(Utf8(channel.name), Utf8(key));
    channelParams[Utf8(key)] = channel.params.count;
  });
  EXPECT_EQ(channelParams, (std::map<std::string, UInt32>{{"GEN", 10}, {"DET", 31}, {"VIS", 16}, {"PHO", 6},
                                                          {"CAU", 9}, {"NOI", 7}, {"SHA", 19}, {"LEN", 14}}));

  std::map<UInt32, std::string> shadersById;
  // Every record found by id must be the same object the by-name table holds for its name. With
  // three entries on each side, the two tables pair up one to one.
  map.shaderMapsById.Find(kAll)->value.ForEach([&](UInt32 id, ShaderMap* shader) {
    shadersById[id] = Utf8(shader->name);
    EXPECT_EQ(map.shaderMapsByName.Find(kAll)->value.Find(shader->name)->value, shader);
  });
  EXPECT_EQ(shadersById, (std::map<UInt32, std::string>{{1001, "GRADIENTRGB"}, {1002, "GRADIENTBASE"}, {1003, "GKRGB"}}));
  EXPECT_EQ(map.shaderMapsByName.Find(kAll)->value.count, 3u);

  std::map<std::string, UInt32> setParams;
  // The two knot sets each have five parameters, and the gradient set has one.
  map.defaultMaps.Find(kAll)->value.ForEach(
      [&](const String& key, const DefaultValues& set) { setParams[Utf8(key)] = set.params.count; });
  EXPECT_EQ(setParams, (std::map<std::string, UInt32>{{"LIGHTGRRGBKNOTS1", 5}, {"LIGHTGRRGBKNOTS2", 5}, {"LIGHTGRRGB", 1}}));
}

TEST_F(XmlMapTest, LightParamRows) {
  cXmlMap map(1.0);
  struct Row {
    const char* channel;
    const char* param;
    Int32 id;
    Int32 xmlType;
    GeData defaultValue;
  };
  // Defaults are stored as the table gives them. Enumeration defaults are upper-case names, and
  // the type-210 default "250" is itself a name of enumeration 210 (value 0, see the next test). A
  // parameter name shared by channels gets one record per channel, each with its own id and type.
  const Row rows[] = {
      {"DET", "OUTERANGLE", 90011, 7, GeData(0.5235987755982988)},
      {"DET", "SAMPLES", 100016, 2, GeData(Int32(40))},
      {"SHA", "ACCURACY", 100004, 5, GeData(0.75)},
      {"SHA", "SHADOWMAPSIZE", 1002, 210, GeData("250")},
      {"GEN", "TYPE", 90002, 201, GeData("OMNI")},
      {"NOI", "TYPE", 60000, 209, GeData("SOFTTURBULENCE")},
      {"PHO", "FILE", 90036, 13, GeData("")},
      {"LEN", "REFLEXDISTANTSCALE", 80012, 1, GeData(Int32(0))},
      // Names shared by several channels are separate entries.
      {"GEN", "COLOR", 90000, 12, GeData(Vector(1.0, 1.0, 1.0))},
      {"DET", "COLOR", 100025, 1001, GeData("LIGHTGRRGB")},
      {"VIS", "COLOR", 100026, 1001, GeData("LIGHTGRRGB")},
      {"SHA", "COLOR", 50013, 12, GeData(Vector(0.0, 0.0, 0.0))},
      {"VIS", "OUTERDISTANCE", 70027, 4, GeData(5.0)},
      {"CAU", "OUTERDISTANCE", 91008, 4, GeData(10.0)},
  };
  // The trace shows "CHANNEL_PARAM", so a failing row can be told apart from the others.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.channel) + "_" + row.param);
    const LightParam* param = map.FindLightParam(kAll, row.channel, row.param);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->id, row.id);
    EXPECT_EQ(param->xmlType, row.xmlType);
    EXPECT_EQ(param->defaultValue, row.defaultValue);
    // The built records carry only their default. value stays empty, and ownerId stays 0.
    EXPECT_TRUE(param->value.IsEmpty());
    EXPECT_EQ(param->ownerId, 0);
  }
  // The stored enumeration default is a key of its enumeration.
  const EnumValue* omni = map.FindEnumValue(kAll, 201, map.FindLightParam(kAll, "GEN", "TYPE")->defaultValue.GetString());
  ASSERT_NE(omni, nullptr);
  EXPECT_EQ(omni->value, 0);
  // Four lines means only the banner was printed. None of the lookups above printed anything.
  EXPECT_EQ(TakeConsole().size(), 4u);  // the banner only
}

TEST_F(XmlMapTest, EnumValuesIgnoreLetterCaseAndBlanks) {
  cXmlMap map(1.0);
  struct Row {
    UInt32 enumId;
    const char* name;
    Int32 value;
  };
  // "Linear Knot", "LinearKnot" and "linearknot" find the same value, so matching ignores both
  // case and blanks. "Linear" is a separate name with its own value, 4.
  const Row rows[] = {
      {101, "Linear Knot", 3}, {101, "LinearKnot", 3}, {101, "linearknot", 3}, {101, "Linear", 4},
      {202, "InverseVolumetric", 3}, {202, "Inverse Volumetric", 3}, {201, "Spot", 1}, {201, "SPOT", 1},
      {201, "spot", 1}, {206, "CD", 1}, {210, "250", 0}, {210, "Custom", 8}, {211, "Candle", 23},
      {211, "Custom", 1}, {212, "Sun2", 16}, {205, "InverseSquare", 10},
  };
  for (const Row& row : rows) {
    const EnumValue* found = map.FindEnumValue(kAll, row.enumId, row.name);
    ASSERT_NE(found, nullptr) << row.name;
    EXPECT_EQ(found->value, row.value) << row.name;
    // Records from the built-in tables carry no attachment.
    EXPECT_TRUE(found->attachment.IsEmpty());
  }
  // Differently cased names return the same stored record, not copies of it.
  EXPECT_EQ(map.FindEnumValue(kAll, 201, "Spot"), map.FindEnumValue(kAll, 201, "spot"));
  // Discards any lines from the lookups above, so the next check sees only the two failures.
  TakeConsole();

  // 212 stops at Sun2 = 16.
  EXPECT_EQ(map.FindEnumValue(kAll, 212, "Grey"), nullptr);
  EXPECT_EQ(map.FindEnumValue(kAll, 300, "Spot"), nullptr);
  // Each failed enumeration lookup returns null and prints one Error line, with the id and the
  // name as passed.
  EXPECT_EQ(TakeConsole(), (Lines{"Error: Cannot find Channel Enum: 212 Grey", "Error: Cannot find Channel Enum: 300 Spot"}));
}

TEST_F(XmlMapTest, FailedLookupsPrintTheirLine) {
  cXmlMap map(1.0);
  // Removes the banner, so each row's check sees only its own line.
  TakeConsole();
  struct Row {
    std::function<const void*()> lookup;
    const char* line;
  };
  // Variants are used unchanged, and so are channel and parameter names of the light lookups.
  const Row rows[] = {
      {[&] { return map.FindEnumValue("all", 201, "Spot"); }, "Fatal: Missing EnumMap: all"},
      {[&] { return map.FindLightChannel("all", "GEN"); }, "Fatal: Missing LightChannelMap: all"},
      {[&] { return map.FindLightChannel(kAll, "gen"); }, "Error: Cannot find LightChannel: gen"},
      {[&] { return map.FindLightParam("all", "GEN", "TYPE"); }, "Fatal: Missing LightChannelMap:"},
      {[&] { return map.FindLightParam(kAll, "gen", "TYPE"); }, "Error: Cannot find LightChannel: gen"},
      {[&] { return map.FindLightParam(kAll, "GEN", "Type"); }, "Error: Cannot find LightParam: Type"},
      {[&] { return map.FindShaderByName("all", "GKRGB"); }, "Fatal: Missing ShaderMapStr: all"},
      {[&] { return map.FindShaderByName(kAll, "Gradient"); }, "Error: Cannot find Shader ID: Gradient"},
      {[&] { return map.FindShaderById("all", 1001); }, "Fatal: Missing ShaderMapInt: all"},
      {[&] { return map.FindShaderById(kAll, 1004); }, "Error: Cannot find Shader ID: 1004"},
      {[&] { return map.FindDefault("all", "LightGRRGB"); }, "Fatal: Missing DefaultMap: all"},
      {[&] { return map.FindDefault(kAll, "LightGR"); }, "Error: Cannot find Default: LightGR"},
  };
  // Each lookup must return null and print exactly its one line. TakeConsole clears the transcript
  // between rows.
  for (const Row& row : rows) {
    EXPECT_EQ(row.lookup(), nullptr) << row.line;
    EXPECT_EQ(TakeConsole(), (Lines{row.line}));
  }
  // An XmlVariant passes as its name.
  EXPECT_NE(map.FindLightParam(XmlVariant(), "GEN", "TYPE"), nullptr);
}

TEST_F(XmlMapTest, ShadersByIdAndByNameAreOneRecord) {
  cXmlMap map(1.0);
  // The gradient shader's record. Its name and parent checks follow.
  ShaderMap* gradient = map.FindShaderById(kAll, 1001);
  ASSERT_NE(gradient, nullptr);
  // Shader names are filed upper-case and looked up regardless of case, and they resolve to the
  // record the id lookup returned.
  EXPECT_EQ(map.FindShaderByName(kAll, "GradientRGB"), gradient);
  EXPECT_EQ(map.FindShaderByName(kAll, "gradientrgb"), gradient);
  EXPECT_EQ(Utf8(gradient->name), "GRADIENTRGB");
  EXPECT_EQ(gradient->parentId, 1002);
  EXPECT_EQ(gradient->reserved, 0);
  EXPECT_EQ(gradient->params.count, 1u);
  EXPECT_EQ(gradient->extraParams.count, 0u);
  // Parameter lookup on a shader record is static and ignores case. "Knots" is not an extra
  // parameter, so FindShaderExtraParam finds nothing.
  const ShaderParam* knots = cXmlMap::FindShaderParam(gradient, "knots");
  ASSERT_NE(knots, nullptr);
  EXPECT_EQ(knots->id, 0);
  EXPECT_EQ(knots->xmlType, 1003);
  EXPECT_TRUE(knots->defaultValue.IsEmpty());
  EXPECT_EQ(cXmlMap::FindShaderExtraParam(gradient, "Knots"), nullptr);

  // GKRGB carries five parameters with defaults, and its Interpol parameter is an enumeration of
  // type 101.
  ShaderMap* knot = map.FindShaderByName(kAll, "GKRGB");
  ASSERT_NE(knot, nullptr);
  EXPECT_EQ(knot->params.count, 5u);
  EXPECT_EQ(cXmlMap::FindShaderParam(knot, "Interpol")->defaultValue, GeData("SMOOTHKNOT"));
  EXPECT_EQ(cXmlMap::FindShaderParam(knot, "Interpol")->xmlType, 101);
  EXPECT_EQ(cXmlMap::FindShaderParam(knot, "Position")->defaultValue, GeData(0.5));
  EXPECT_EQ(map.FindShaderById(kAll, 1002)->params.count, 0u);
  // Still only the banner: none of the successful lookups printed anything.
  EXPECT_EQ(TakeConsole().size(), 4u);
}

TEST_F(XmlMapTest, DefaultSetsDescribeTheLightGradient) {
  cXmlMap map(1.0);
  // Default-set names are matched regardless of case, like shader names.
  const DefaultValues* gradient = map.FindDefault(kAll, "LightGRRGB");
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->shaderId, 1001);
  // The set holds a pointer to the shader's own record, resolved from shaderId when the set was
  // made.
  EXPECT_EQ(gradient->shader, map.FindShaderById(kAll, 1001));
  ASSERT_EQ(gradient->params.count, 1u);
  // The single parameter lists the two knot sets by name, comma-separated and upper-case.
  EXPECT_EQ(gradient->params.items[0]->defaultValue, GeData("LIGHTGRRGBKNOTS1,LIGHTGRRGBKNOTS2"));
  EXPECT_EQ(gradient->params.items[0]->xmlType, 1003);

  // Both spellings must resolve, and both knot sets must show the same parameter order and the
  // same types.
  for (const char* name : {"lightgrrgbknots1", "LightGRRGBKnots2"}) {
    const DefaultValues* knot = map.FindDefault(kAll, name);
    ASSERT_NE(knot, nullptr);
    EXPECT_EQ(knot->shader, map.FindShaderById(kAll, 1003));
    ASSERT_EQ(knot->params.count, 5u);
    Lines names;
    for (UInt32 i = 0; i < knot->params.count; ++i) {
      names.push_back(Utf8(knot->params.items[i]->name));
      EXPECT_EQ(knot->params.items[i]->id, 0);
    }
    EXPECT_EQ(names, (Lines{"COLOR", "INTENSITY", "POSITION", "BIAS", "INTERPOL"}));
    EXPECT_EQ(knot->params.items[0]->defaultValue, GeData(Vector(1.0, 1.0, 1.0)));
    EXPECT_EQ(knot->params.items[4]->defaultValue, GeData("SMOOTHKNOT"));
    EXPECT_EQ(knot->params.items[4]->xmlType, 101);
  }
  // The two knot sets differ in POSITION, the third parameter: 0.0 in the first set and 1.0 in the
  // second.
  EXPECT_EQ(map.FindDefault(kAll, "LightGRRGBKnots1")->params.items[2]->defaultValue, GeData(0.0));
  EXPECT_EQ(map.FindDefault(kAll, "LightGRRGBKnots2")->params.items[2]->defaultValue, GeData(1.0));
}

TEST_F(XmlMapTest, LengthDefaultsFollowTheScale) {
  // A scale of 2.0 doubles every length default as it is stored.
  cXmlMap map(2.0);
  struct Row {
    const char* channel;
    const char* param;
    GeData stored;
  };
  // Only length kinds are multiplied. RELATIVESCALE (type 10) and ILLUMINATIONSCALE (type 3) stay
  // as given. The OUTERANGLE value is the same one the scale-1 map holds in LightParamRows.
  const Row rows[] = {
      {"DET", "AREAX", GeData(4.0)},
      {"DET", "RADIUS", GeData(10.0)},
      {"SHA", "ABSBIAS", GeData(0.04)},
      {"NOI", "VISIBILITYSCALE", GeData(Vector(2.0, 2.0, 2.0))},
      {"VIS", "RELATIVESCALE", GeData(Vector(1.0, 1.0, 1.0))},  // type 10: no length
      {"DET", "OUTERANGLE", GeData(0.5235987755982988)},
      {"NOI", "ILLUMINATIONSCALE", GeData(4.0)},  // type 3
  };
  for (const Row& row : rows)
    EXPECT_EQ(map.FindLightParam(kAll, row.channel, row.param)->defaultValue, row.stored) << row.param;
}

TEST_F(XmlMapTest, ScaleDefaultWarnsAboutTheWrongKind) {
  // A scale of 3.0, so the valid length default 0.5 becomes 1.5 further down.
  cXmlMap map(3.0);
  // Adds a new channel to the ALL channel map. Its name is stored upper-case, which is why it is
  // found as "EXTRA" below.
  LightChannel* channel = map.CreateLightChannel(&map.lightChannelMaps.Find(kAll)->value, "Extra");
  ASSERT_NE(channel, nullptr);
  TakeConsole();
  // A default whose kind does not match the type gets a warning but is still added, and it is
  // stored unscaled. That covers a Real for vector type 11 and a Vector or a string for length
  // type 4. An empty default is accepted without a warning.
  EXPECT_TRUE(map.AddLightParam(channel, "FloatVector", 1, 11, GeData(2.0)));
  EXPECT_TRUE(map.AddLightParam(channel, "VectorLength", 2, 4, GeData(Vector(1.0, 2.0, 3.0))));
  EXPECT_TRUE(map.AddLightParam(channel, "Name", 3, 4, GeData("abc")));
  EXPECT_TRUE(map.AddLightParam(channel, "Length", 4, 4, GeData(0.5)));
  EXPECT_TRUE(map.AddLightParam(channel, "NoDefault", 5, 4, GeData()));
  EXPECT_EQ(TakeConsole(), (Lines{"Warning: wrong default type: FloatVector", "Warning: wrong default type: VectorLength",
                                  "Warning: wrong default type: Name"}));
  EXPECT_EQ(map.FindLightParam(kAll, "EXTRA", "FLOATVECTOR")->defaultValue, GeData(2.0));
  EXPECT_EQ(map.FindLightParam(kAll, "EXTRA", "VECTORLENGTH")->defaultValue, GeData(Vector(1.0, 2.0, 3.0)));
  // String defaults are stored upper-case: "abc" becomes "ABC".
  EXPECT_EQ(map.FindLightParam(kAll, "EXTRA", "NAME")->defaultValue, GeData("ABC"));
  EXPECT_EQ(map.FindLightParam(kAll, "EXTRA", "LENGTH")->defaultValue, GeData(1.5));
  EXPECT_TRUE(map.FindLightParam(kAll, "EXTRA", "NODEFAULT")->defaultValue.IsEmpty());

  // The caller's value is not touched.
  GeData given(0.5);
  // Adds a length parameter with a caller-owned default, scaled to 1.5 when stored.
  map.AddLightParam(channel, "Length2", 6, 4, given);
  EXPECT_EQ(given, GeData(0.5));
}

TEST_F(XmlMapTest, DuplicatesAreReportedAndKeepTheFirstEntry) {
  cXmlMap map(1.0);
  TakeConsole();
  // A null variant means ALL, so this call and the "all" call both collide with the built-in
  // table. They return null, and the message quotes the variant as it was passed.
  EXPECT_EQ(map.CreateEnumMap(nullptr), nullptr);
  EXPECT_EQ(map.CreateEnumMap("all"), nullptr);  // creation upper-cases the variant
  EnumMap* enums = &map.enumMaps.Find(kAll)->value;
  // Creating an existing enumeration value map, light channel map, light channel or default set
  // reports the duplicate and returns the existing record. Enum, shader and default maps return
  // null instead.
  EXPECT_EQ(map.CreateEnumValueMap(enums, 201), &enums->Find(201)->value);
  // Adding a duplicate parameter or value returns false. Name matching ignores case, so "omni"
  // collides with OMNI.
  EXPECT_FALSE(map.AddEnumValue(&enums->Find(201)->value, "omni", 7));
  LightChannelMap* channels = &map.lightChannelMaps.Find(kAll)->value;
  EXPECT_EQ(map.CreateLightChannelMap(nullptr), channels);
  LightChannel* gen = map.CreateLightChannel(channels, "gen");
  EXPECT_EQ(gen, map.FindLightChannel(kAll, "GEN"));
  EXPECT_FALSE(map.AddLightParam(gen, "type", 1, 1, GeData(Int32(5))));
  // Both halves of the pair come back null when the ALL shader maps already exist, and one line is
  // printed for each half.
  const ShaderMapPair shaders = map.CreateShaderMap(nullptr);
  EXPECT_EQ(shaders.byId, nullptr);
  EXPECT_EQ(shaders.byName, nullptr);
  EXPECT_EQ(map.CreateDefaultMap(nullptr), nullptr);
  DefaultMapEntry* sets = map.defaultMaps.Find(kAll);
  EXPECT_EQ(map.CreateDefaultValues(sets, "lightgrrgb", 1003), map.FindDefault(kAll, "LightGRRGB"));
  EXPECT_EQ(TakeConsole(), (Lines{"Error: Duplicated EnumMap: ALL", "Error: Duplicated EnumMap: all",
                                  "Error: Duplicated EnumValueMap: 201", "Error: Duplicated EnumValue: omni",
                                  "Error: Duplicated LightChannelMap: ALL", "Error: Duplicated LightChannel: gen",
                                  "Error: Duplicated LightParam: type", "Error: Duplicated ShaderMap: ALL",
                                  "Error: Duplicated ShaderMap: ALL", "Error: Duplicated DefaultMap: ALL",
                                  "Error: Duplicated DefaultValues: lightgrrgb"}));
  // First entries unchanged.
  EXPECT_EQ(map.FindEnumValue(kAll, 201, "OMNI")->value, 0);
  const LightParam* type = map.FindLightParam(kAll, "GEN", "TYPE");
  EXPECT_EQ(type->id, 90002);
  EXPECT_EQ(type->xmlType, 201);
  EXPECT_EQ(type->defaultValue, GeData("OMNI"));
  EXPECT_EQ(map.FindDefault(kAll, "LightGRRGB")->shaderId, 1001);
}

TEST_F(XmlMapTest, ShaderRecordsAreUniqueByNameAndById) {
  cXmlMap map(1.0);
  ShaderMapPair pair{&map.shaderMapsById.Find(kAll)->value, &map.shaderMapsByName.Find(kAll)->value};
  TakeConsole();
  // The name gkrgb is already taken, so nothing is created, even under the unused id 2000.
  EXPECT_EQ(map.CreateShader(pair, "gkrgb", 2000, 0, 0), nullptr);
  // A new name under a known id is filed by name only and reported; the id keeps its record
  // (and the name half, which owns it, frees the new one).
  EXPECT_EQ(map.CreateShader(pair, "Other", 1003, 0, 0), nullptr);
  // "bias" collides with GKRGB's own parameter regardless of case.
  EXPECT_FALSE(map.AddShaderParam(map.FindShaderById(kAll, 1003), "bias", 0, 5, GeData(0.1)));
  EXPECT_EQ(TakeConsole(), (Lines{"Error: Duplicated ShaderMapInt: gkrgb", "Fatal: in ShaderMapInt creation: Other",
                                  "Error: Duplicated ShaderParam: bias"}));
  EXPECT_EQ(map.FindShaderById(kAll, 1003)->name, String("GKRGB"));
  // The by-name table now holds four records, one more than the three built in, while the by-id
  // table still holds three.
  EXPECT_EQ(map.shaderMapsByName.Find(kAll)->value.count, 4u);
  EXPECT_EQ(map.shaderMapsById.Find(kAll)->value.count, 3u);

  // A second variant: its records are owned and freed with the map as well.
  const ShaderMapPair other = map.CreateShaderMap("v1_2");
  ASSERT_NE(other.byId, nullptr);
  ASSERT_NE(other.byName, nullptr);
  // The last argument is stored as reserved. The record is separate from the ALL record with the
  // same name and id.
  ShaderMap* added = map.CreateShader(other, "GKRGB", 1003, 0, 7);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, map.FindShaderById(kAll, 1003));
  EXPECT_EQ(map.FindShaderById("V1_2", 1003), added);
  EXPECT_EQ(added->reserved, 7);
  EXPECT_TRUE(TakeConsole().empty());

  // Out of memory is noted for the import to report, not printed as a fault of the tables.
  host.FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  EXPECT_EQ(map.CreateShader(other, "Third", 3, 0, 0), nullptr);
  EXPECT_TRUE(OutOfMemoryNoted());
  EXPECT_TRUE(TakeConsole().empty());
  EXPECT_EQ(other.byName->Find("THIRD"), nullptr);
}

TEST_F(XmlMapTest, DefaultSetWithoutItsShaderTakesNoParameters) {
  cXmlMap map(1.0);
  DefaultMapEntry* sets = map.defaultMaps.Find(kAll);
  TakeConsole();
  // 4711 matches no shader, so creation prints an Error but still returns a set with a null shader
  // and the id kept.
  DefaultValues* orphan = map.CreateDefaultValues(sets, "Orphan", 4711);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->shader, nullptr);
  EXPECT_EQ(orphan->shaderId, 4711);
  // A set without a shader refuses every parameter, so its count stays 0.
  EXPECT_FALSE(map.AddDefaultParam(orphan, "Color", GeData(Vector(1.0, 0.0, 0.0))));
  EXPECT_FALSE(map.AddDefaultParam(orphan, "Bias", GeData(0.5)));
  EXPECT_EQ(orphan->params.count, 0u);

  DefaultValues* knot = map.CreateDefaultValues(sets, "Knot3", 1003);
  // Default parameters must name one of the shader's parameters, matched regardless of case.
  EXPECT_FALSE(map.AddDefaultParam(knot, "Knots", GeData("x")));  // not a GKRGB parameter
  EXPECT_TRUE(map.AddDefaultParam(knot, "interpol", GeData("Linear Knot")));
  // A second "Interpol" is not treated as a duplicate and is appended. String defaults are
  // upper-cased, so "Linear Knot" becomes "LINEAR KNOT".
  EXPECT_TRUE(map.AddDefaultParam(knot, "Interpol", GeData("Blend")));  // appended again
  EXPECT_EQ(TakeConsole(), (Lines{"Error: Cannot find Shader ID: 4711", "Error: Cannot found ShaderRoot: Color",
                                  "Error: Cannot found ShaderRoot: Bias", "Error: Cannot found DefaultParam c4dId: Knots"}));
  ASSERT_EQ(knot->params.count, 2u);
  EXPECT_EQ(Utf8(knot->params.items[0]->name), "INTERPOL");
  EXPECT_EQ(knot->params.items[0]->defaultValue, GeData("LINEAR KNOT"));
  EXPECT_EQ(knot->params.items[1]->defaultValue, GeData("BLEND"));
}

TEST_F(XmlMapTest, NullResultsHandedBackAreRefused) {
  cXmlMap map(1.0);
  TakeConsole();
  // These calls return null or false without printing anything.
  EXPECT_EQ(map.CreateEnumValueMap(nullptr, 1), nullptr);
  EXPECT_FALSE(map.AddEnumValue(nullptr, "A", 1));
  EXPECT_EQ(map.CreateLightChannel(nullptr, "A"), nullptr);
  EXPECT_FALSE(map.AddLightParam(nullptr, "A", 1, 1, GeData(Int32(1))));
  EXPECT_FALSE(map.AddShaderParam(nullptr, "A", 1, 1));
  EXPECT_EQ(cXmlMap::FindShaderParam(nullptr, "A"), nullptr);
  EXPECT_EQ(cXmlMap::FindShaderExtraParam(nullptr, "A"), nullptr);
  EXPECT_TRUE(TakeConsole().empty());  // the failed creation has already said why

  // These calls print on null input: an empty pair prints one line for each missing half, and a
  // null set prints the same ShaderRoot error as a set without a shader.
  EXPECT_EQ(map.CreateShader(ShaderMapPair{}, "A", 1, 0, 0), nullptr);
  EXPECT_EQ(map.CreateDefaultValues(nullptr, "A", 1001), nullptr);
  EXPECT_FALSE(map.AddDefaultParam(nullptr, "A", GeData(Int32(1))));
  EXPECT_EQ(TakeConsole(), (Lines{"Fatal: Missing ShaderMapsInt:", "Fatal: Missing ShaderMapsStr:",
                                  "Error: Missing DefaultMap:", "Error: Cannot found ShaderRoot: A"}));
}

TEST_F(XmlMapTest, CopiesOfRecordsAreDeep) {
  cXmlMap map(1.0);
  // The collector keeps resolved copies of shader records and channel maps.
  ZenkitMap<String, ShaderMap> copies;
  Bool inserted = false;
  // Copy-assigns a shader record into a map. The record's parameters are copied with it, so a
  // change below cannot reach the map's record.
  copies.InsertOrFind(String("K"), inserted)->value = *map.FindShaderById(kAll, 1003);
  ZenkitMap<String, ShaderMap> again;
  // Assign copies the records too. Setting a value in the second copy leaves both the first copy
  // and the map's record empty.
  again.Assign(copies);
  ShaderParam* bias = cXmlMap::FindShaderParam(&again.Find(String("K"))->value, "BIAS");
  ASSERT_NE(bias, nullptr);
  bias->value = GeData(0.25);
  EXPECT_TRUE(cXmlMap::FindShaderParam(&copies.Find(String("K"))->value, "BIAS")->value.IsEmpty());
  EXPECT_TRUE(cXmlMap::FindShaderParam(map.FindShaderById(kAll, 1003), "BIAS")->value.IsEmpty());

  LightChannelMap channels;
  // A copied channel map holds its own parameter records. A value set in it does not appear in the
  // map's record, and the copy keeps all 31 DET parameters.
  channels.Assign(map.lightChannelMaps.Find(kAll)->value);
  channels.Find(String("SHA"))->value.params.Find(String("DENSITY"))->value.value = GeData(0.5);
  EXPECT_TRUE(map.FindLightParam(kAll, "SHA", "DENSITY")->value.IsEmpty());
  EXPECT_EQ(channels.Find(String("DET"))->value.params.count, 31u);

  // Copying a default set allocates new parameter records, but the shader pointer still refers to
  // the map's shader record.
  DefaultValues set(*map.FindDefault(kAll, "LightGRRGBKnots1"));
  ASSERT_EQ(set.params.count, 5u);
  EXPECT_NE(set.params.items[0], map.FindDefault(kAll, "LightGRRGBKnots1")->params.items[0]);
  EXPECT_EQ(set.shader, map.FindShaderById(kAll, 1003));
}

TEST(XmlVariant, MajorAndMinorComeFromTwoParts) {
  struct Row {
    const char* name;
    Int32 major;
    Int32 minor;
  };
  // Only a name of exactly two underscore-separated parts sets major and minor, and an empty part
  // reads as 0, so "_5" gives 0 and 5. Any other shape gives 0 and 0. The name itself is always
  // kept as written.
  const Row rows[] = {{"ALL", 0, 0}, {"12_3", 12, 3}, {"1_2_3", 0, 0}, {"7", 0, 0}, {"_5", 0, 5}, {"", 0, 0}};
  for (const Row& row : rows) {
    const XmlVariant variant{String(row.name)};
    EXPECT_EQ(variant.major, row.major) << row.name;
    EXPECT_EQ(variant.minor, row.minor) << row.name;
    EXPECT_EQ(Utf8(variant.name), row.name);
  }
  // A default-constructed variant is named ALL, with major and minor both 0.
  const XmlVariant all;
  EXPECT_EQ(Utf8(all.name), "ALL");
  EXPECT_EQ(all.major + all.minor, 0);
  // A multi-byte UTF-8 text passes through MakeStringData and back unchanged.
  EXPECT_EQ(MakeStringData("Gr\xc3\xbc\xc3\x9f").GetString().ToUtf8(), "Gr\xc3\xbc\xc3\x9f");
}

}  // namespace
