// The built-in tables: enumerations, light channels, gradient shaders and the default gradient
// of a light, all under the variant "ALL". Rows are added in the order listed.
#include <initializer_list>

#include "KOVEX_xml_Map.h"

namespace {

// One name and its integer in an enumeration. Rows go to AddEnumValue in list order, so within a
// table the names need not follow their values, as SmoothKnot 2 before CubicKnot 0 shows.
struct EnumRow {
  const char* name;
  Int32 value;
};

// One light-channel parameter: the name the file uses, the host parameter id, the xmlType and the
// value used when the file gives none. For an enumeration parameter the xmlType is the id of a
// table from BuildEnumMaps (Type uses 201, the light types). For a gradient it is a shader id from
// BuildShaderMaps (both Color rows use 1001).
struct ParamRow {
  const char* name;
  Int32 id;
  Int32 xmlType;
  GeData defaultValue;
};

// One preset of a default set: a parameter name of the set's shader and the value BuildShader
// writes into that parameter.
struct DefaultRow {
  const char* name;
  GeData defaultValue;
};

// The wrapper fixes the GeData type: Long gives an Int32, Real a Float, Vec a Vector and Text the
// string data of MakeStringData. ResolveParam compares a file value's type with the default's
// type, so a wrong wrapper shows up as a type warning during import.
GeData Long(Int32 value) { return GeData(value); }
GeData Real(Float value) { return GeData(value); }
GeData Vec(Float x, Float y, Float z) { return GeData(Vector(x, y, z)); }
GeData Text(const char* text) { return MakeStringData(text); }

// Angles are stored in radians.
constexpr Float kRad30 = 0.5235987755982988;
// π/360, half a degree.
constexpr Float kRad05 = 0.008726646259971648;
// π/2, 90 degrees.
constexpr Float kRad90 = 1.5707963267948966;
// π, 180 degrees.
constexpr Float kRad180 = 3.141592653589793;

}  // namespace

// Each add call creates one value table under the given id and fills it in row order; that id is
// what an enumeration parameter's xmlType refers to. Lens glow (211) and lens reflexes (212) share
// their first names and values; reflexes end at Sun2 16 plus Custom 1.
Bool cXmlMap::BuildEnumMaps() {
  EnumMap* enums = CreateEnumMap(nullptr);
  // The lambda captures this for the member calls and enums for the map that every table goes
  // into.
  const auto add = [this, enums](UInt32 enumId, std::initializer_list<EnumRow> rows) {
    EnumValueMap* values = CreateEnumValueMap(enums, enumId);
    for (const EnumRow& row : rows) AddEnumValue(values, row.name, row.value);
  };
  // Interpolation of gradient knots.
  add(101, {{"SmoothKnot", 2}, {"CubicKnot", 0}, {"CubicBias", 1}, {"Linear Knot", 3}, {"Linear", 4},
            {"None", 5}, {"ExponentUp", 6}, {"ExponentDown", 7}, {"Blend", 8}});
  // Light type.
  add(201, {{"Omni", 0}, {"Spot", 1}, {"Area", 8}, {"Infinite", 3}, {"IES", 9}, {"SquareSpot", 2},
            {"Parallel", 4}, {"ParallelSpot", 5}, {"SquareParallelSpot", 6}});
  // Visibility type.
  add(202, {{"None", 0}, {"Visible", 1}, {"Volumetric", 2}, {"Inverse Volumetric", 3}});
  // Area shape.
  add(203, {{"Disc", 0}, {"Rectangle", 1}, {"Sphere", 2}, {"Cylinder", 3}, {"Cube", 4}, {"Hemisphere", 5},
            {"Line", 7}, {"PCylinder", 8}, {"ObjectSpline", 6}});
  // Shadow type.
  add(204, {{"None", 0}, {"Soft", 1}, {"Hard", 2}, {"Area", 3}});
  // Falloff.
  add(205, {{"None", 0}, {"InverseSquare", 10}, {"Linear", 8}, {"Step", 5}, {"InverseSquareClamped", 7}});
  // Photometric unit.
  add(206, {{"lm", 0}, {"cd", 1}, {"lx", 2}});
  // Caustics falloff.
  add(207, {{"None", 0}, {"Linear", 1}, {"Inverse", 2}, {"InverseSquare", 3}, {"InverseCubic", 4}, {"Step", 5}});
  // Noise kind.
  add(208, {{"None", 0}, {"Illumination", 1}, {"VisibleLight", 2}, {"Both", 3}});
  // Noise type.
  add(209, {{"Noise", 0}, {"SoftTurbulence", 1}, {"HardTurbulence", 2}, {"WavyTurbulence", 3}});
  // Shadow-map size.
  add(210, {{"250", 0}, {"500", 1}, {"750", 2}, {"1000", 3}, {"1250", 4}, {"1500", 5}, {"1750", 6},
            {"2000", 7}, {"Custom", 8}});
  // Lens glow.
  add(211, {{"Inactive", 0},  {"Default", 2},      {"CINEMAR4", 3},     {"WideAngle", 4},    {"ZOOM", 5},
            {"HI8", 6},       {"Camcorder", 7},    {"SearchLight", 8},  {"Artifact", 9},     {"Star1", 10},
            {"Star2", 11},    {"Star3", 12},       {"Purple", 13},      {"FlashLight", 14},  {"Sun1", 15},
            {"Sun2", 16},     {"Grey", 17},        {"Blue1", 18},       {"Blue2", 19},       {"Red", 20},
            {"YellowGreen1", 21}, {"YellowGreen2", 22}, {"Candle", 23}, {"Custom", 1}});
  // Lens reflexes.
  add(212, {{"Inactive", 0}, {"Default", 2},   {"CINEMAR4", 3},    {"WideAngle", 4}, {"ZOOM", 5},
            {"HI8", 6},      {"Camcorder", 7}, {"SearchLight", 8}, {"Artifact", 9},  {"Star1", 10},
            {"Star2", 11},   {"Star3", 12},    {"Purple", 13},     {"FlashLight", 14}, {"Sun1", 15},
            {"Sun2", 16},    {"Custom", 1}});
  // True whatever the Create and Add calls returned, as in the other Build functions.
  return true;
}

// Each add creates one channel under its three-letter name and adds its rows in order. A name such
// as Color or Falloff appears in several channels with different ids; AddParamsToTree looks a
// parameter up only among its own channel's params, so these do not clash.
Bool cXmlMap::BuildLightChannelMaps() {
  LightChannelMap* channels = CreateLightChannelMap(nullptr);
  const auto add = [this, channels](const char* name, std::initializer_list<ParamRow> rows) {
    LightChannel* channel = CreateLightChannel(channels, name);
    for (const ParamRow& row : rows) AddLightParam(channel, row.name, row.id, row.xmlType, row.defaultValue);
  };
  // An enumeration default holds the name, not the integer: Type defaults to the text Omni, which
  // CheckEnumValue looks up in table 201, where it stands for 0.
  add("GEN", {{"Type", 90002, 201, Text("Omni")},
              {"Color", 90000, 12, Vec(1.0, 1.0, 1.0)},
              {"Intensity", 90001, 5, Real(1.0)},
              {"ShadowType", 90003, 204, Text("None")},
              {"Visibility", 90004, 202, Text("None")},
              {"NoiIlumination", 90009, 1, Long(0)},
              {"AmbientOnly", 90015, 1, Long(0)},
              {"Diffuse", 100018, 1, Long(1)},
              {"Specular", 100019, 1, Long(1)},
              {"GIIllumination", 90034, 1, Long(1)}});
  // Angles use the radian constants: OuterAngle is 30 degrees, InfinitAngle 0.5 and FalloffAngle
  // 180. Color defaults to the text LightGRRGB, a default set from BuildDefaultMaps, which
  // ResolveParam splits at commas and builds as a shader list.
  add("DET", {{"UseInner", 90018, 1, Long(1)},
              {"InnerAngle", 90010, 7, Real(0.0)},
              {"OuterAngle", 90011, 7, Real(kRad30)},
              {"AspectRatio", 90022, 3, Real(1.0)},
              {"Contrast", 90021, 5, Real(0.0)},
              {"ShadowCaster", 100020, 1, Long(0)},
              {"AreaShape", 100015, 203, Text("Rectangle")},
              {"AreaX", 100010, 4, Real(2.0)},
              {"AreaY", 100011, 4, Real(2.0)},
              {"AreaZ", 100012, 4, Real(2.0)},
              {"Samples", 100016, 2, Long(40)},
              {"OnlyZ", 100007, 1, Long(0)},
              {"ShowinRender", 100021, 1, Long(0)},
              {"ShowinReflection", 100022, 1, Long(0)},
              {"ShowInSpecular", 100032, 1, Long(1)},
              {"VisibilityMultiplier", 100028, 5, Real(1.0)},
              {"Falloff", 90014, 205, Text("None")},
              {"InfinitAngle", 100024, 7, Real(kRad05)},
              {"AddGrain", 100017, 1, Long(0)},
              {"IdenticalNoise", 100029, 1, Long(0)},
              {"FalloffAngle", 100023, 7, Real(kRad180)},
              {"InnerRadius", 90024, 4, Real(0.0)},
              {"Radius", 90025, 4, Real(5.0)},
              {"UseGradient", 90019, 1, Long(0)},
              {"Color", 100025, 1001, Text("LightGRRGB")},
              {"NearClip", 90027, 1, Long(0)},
              {"FarClip", 90028, 1, Long(0)},
              {"NearFrom", 90029, 4, Real(0.0)},
              {"NearTo", 90030, 4, Real(0.1)},
              {"FarFrom", 90031, 4, Real(0.9)},
              {"FarTo", 90032, 4, Real(1.0)}});
  // VIS names the same LightGRRGB gradient under its own id 100026. Whichever channel resolves
  // second finds the record already in the tree by name, and AddShaderToTree counts it as reused.
  add("VIS", {{"UseFalloff", 70001, 1, Long(1)},
              {"Falloff", 70004, 5, Real(1.0)},
              {"UseEdgeFalloff", 70002, 1, Long(1)},
              {"EdgeFalloff", 70005, 5, Real(0.5)},
              {"ColoredEdge", 70003, 1, Long(0)},
              {"InnerDistance", 70009, 4, Real(0.0)},
              {"OuterDistance", 70027, 4, Real(5.0)},
              {"RelativeScale", 70028, 10, Vec(1.0, 1.0, 1.0)},
              {"SampleDistance", 70020, 4, Real(0.25)},
              {"Brightness", 70019, 5, Real(1.0)},
              {"Dust", 70021, 5, Real(0.0)},
              {"Dithering", 70006, 5, Real(0.0)},
              {"UseGradient", 70000, 1, Long(0)},
              {"Color", 100026, 1001, Text("LightGRRGB")},
              {"Additive", 70022, 1, Long(0)},
              {"AdaptBrightness", 70023, 1, Long(1)}});
  // File defaults to an empty text. When the file supplies a file name, ResolveParam accepts that
  // DA_FILENAME value over the DA_STRING default without a warning. Unit defaults to cd, value 1
  // in table 206.
  add("PHO", {{"UseIES", 90042, 1, Long(0)},
              {"File", 90036, 13, Text("")},
              {"UseIESSize", 90044, 1, Long(0)},
              {"Photometric", 90046, 1, Long(0)},
              {"Intensity", 90043, 3, Real(1000.0)},
              {"Unit", 90037, 206, Text("cd")}});
  // Falloff here refers to table 207, not DET's table 205; the name None means 0 in both.
  add("CAU", {{"Surface", 91000, 1, Long(0)},
              {"SurfaceEnergy", 91001, 5, Real(1.0)},
              {"SurfacePhotons", 91002, 2, Long(10000)},
              {"Volume", 91003, 1, Long(0)},
              {"VolumeEnergy", 91004, 5, Real(1.0)},
              {"VolumePhotons", 91005, 2, Long(10000)},
              {"Falloff", 91006, 207, Text("None")},
              {"InnerDistance", 91007, 4, Real(0.0)},
              {"OuterDistance", 91008, 4, Real(10.0)}});
  // Kind defaults to None in table 208; Type defaults to SoftTurbulence, value 1 in table 209.
  add("NOI", {{"Kind", 90005, 208, Text("None")},
              {"Type", 60000, 209, Text("SoftTurbulence")},
              {"Octaves", 60001, 2, Long(4)},
              {"Brightness", 60006, 5, Real(0.0)},
              {"Contrast", 60004, 5, Real(1.0)},
              {"VisibilityScale", 60009, 11, Vec(1.0, 1.0, 1.0)},
              {"IlluminationScale", 60003, 3, Real(4.0)}});
  // ShadowMapSize holds the text 250, which is entry 0 of table 210, while ShadowMapX and
  // ShadowMapY hold the integer 250 itself. Names are matched byte for byte against the file's
  // parameter names, so they stay as spelled, as with ParalellWidth and MinsSmples. Angle is 90
  // degrees in radians.
  add("SHA", {{"Density", 50001, 5, Real(1.0)},
              {"Color", 50013, 12, Vec(0.0, 0.0, 0.0)},
              {"Transparency", 50008, 1, Long(1)},
              {"ClippingInfluence", 50015, 1, Long(0)},
              {"ShadowMapSize", 1002, 210, Text("250")},
              {"ShadowMapX", 50005, 2, Long(250)},
              {"ShadowMapY", 50006, 2, Long(250)},
              {"SampleRadius", 50007, 2, Long(3)},
              {"AbsoluteBias", 50009, 1, Long(1)},
              {"RelBias", 50000, 5, Real(0.01)},
              {"AbsBias", 50016, 4, Real(0.02)},
              {"ParalellWidth", 50002, 4, Real(5.0)},
              {"OutlineShadow", 50010, 1, Long(0)},
              {"ShadowCone", 50011, 1, Long(0)},
              {"Angle", 50003, 7, Real(kRad90)},
              {"SoftCone", 50012, 1, Long(1)},
              {"Accuracy", 100004, 5, Real(0.75)},
              {"MinsSmples", 100005, 2, Long(8)},
              {"MaxsSmples", 100006, 2, Long(100)}});
  // Glow and Reflexes default to Inactive, value 0 in tables 211 and 212.
  add("LEN", {{"Glow", 80014, 211, Text("Inactive")},
              {"GlowBrightness", 80002, 5, Real(1.0)},
              {"GlowAspectRatio", 80000, 3, Real(1.0)},
              {"Reflexes", 80015, 212, Text("Inactive")},
              {"ReflexBrightness", 80003, 5, Real(1.0)},
              {"ReflexAspectRatio", 80001, 3, Real(1.0)},
              {"Scale", 80004, 5, Real(1.0)},
              {"Rotation", 80005, 7, Real(0.0)},
              {"UseLightParams", 80007, 1, Long(1)},
              {"FadeBehindObjects", 80008, 1, Long(1)},
              {"FadeNearBorders", 80010, 1, Long(0)},
              {"FadeApproachingObjs", 80009, 1, Long(0)},
              {"GlowDistantScale", 80011, 1, Long(0)},
              {"ReflexDistantScale", 80012, 1, Long(0)}});
  return true;
}

// Three shaders. GradientRGB (id 1001) gives 1002, GradientBase's id, in the slot after its own
// id. Its Knots parameter carries 1003, the id of the knot shader GKRGB. BuildShader starts each
// record from one of these, and MergeAncestorShaders follows parentId through FindShaderById.
Bool cXmlMap::BuildShaderMaps() {
  const ShaderMapPair shaders = CreateShaderMap(nullptr);
  ShaderMap* gradient = CreateShader(shaders, "GradientRGB", 1001, 1002, 0);
  // Knots has no default here; its value comes from a default set or from the file, as a comma
  // list of knot record names.
  AddShaderParam(gradient, "Knots", 0, 1003);
  CreateShader(shaders, "GradientBase", 1002, 0, 0);
  ShaderMap* knot = CreateShader(shaders, "GKRGB", 1003, 0, 0);
  // Knot defaults are black, full intensity and position 0.5. Interpol uses table 101, where
  // SmoothKnot is 2.
  AddShaderParam(knot, "Color", 0, 12, Vec(0.0, 0.0, 0.0));
  AddShaderParam(knot, "Intensity", 0, 5, Real(1.0));
  AddShaderParam(knot, "Position", 0, 5, Real(0.5));
  AddShaderParam(knot, "Bias", 0, 5, Real(0.5));
  AddShaderParam(knot, "Interpol", 0, 101, Text("SmoothKnot"));
  return true;
}

// Each default set is a named record of preset values tied to a shader id. BuildShader takes one
// by name when the file has no indexed entries for that name, starts from the set's shader and
// writes each preset as a value.
Bool cXmlMap::BuildDefaultMaps() {
  DefaultMapEntry* sets = CreateDefaultMap(nullptr);
  const auto add = [this, sets](const char* name, Int32 shaderId, std::initializer_list<DefaultRow> rows) {
    DefaultValues* set = CreateDefaultValues(sets, name, shaderId);
    for (const DefaultRow& row : rows) AddDefaultParam(set, row.name, row.defaultValue);
  };
  // The default gradient of a light: a white knot at each end.
  add("LightGRRGBKnots1", 1003, {{"Color", Vec(1.0, 1.0, 1.0)},
                                 {"Intensity", Real(1.0)},
                                 {"Position", Real(0.0)},
                                 {"Bias", Real(0.5)},
                                 {"Interpol", Text("SmoothKnot")}});
  // Only Position differs from the first knot; both sets use 1003, GKRGB.
  add("LightGRRGBKnots2", 1003, {{"Color", Vec(1.0, 1.0, 1.0)},
                                 {"Intensity", Real(1.0)},
                                 {"Position", Real(1.0)},
                                 {"Bias", Real(0.5)},
                                 {"Interpol", Text("SmoothKnot")}});
  // LightGRRGB is the name the DET and VIS Color rows hold. BuildShader starts from shader 1001
  // and sets Knots to this text. Resolving that shader-list parameter builds LightGRRGBKnots1 and
  // LightGRRGBKnots2 from their sets, and both are stored in the tree before LightGRRGB itself.
  add("LightGRRGB", 1001, {{"Knots", Text("LightGRRGBKnots1,LightGRRGBKnots2")}});
  // Default sets are looked up by name only when a tree is built.
  return true;
}
