// Mapping tables: the vocabulary of exported light and shader parameters (channel groups,
// parameter names, enumeration value names, shader names) translated into host parameter ids,
// value kinds and defaults. Built in code by the constructor and only read afterwards.
// Every key is upper-cased, so names match without regard to letter case; variant names in
// lookups, and the channel and parameter names of FindLightChannel / FindLightParam, are used
// unchanged (their callers already hold upper-case names).
#pragma once
#include "Zenkit_Map.h"
#include "Zenkit_Vector.h"
#include "host/container.h"
#include "host/string.h"

// The one variant the built-in tables fill and the rest of the module looks entries up under.
inline constexpr char kXmlVariantAll[] = "ALL";

// A String value made from UTF-8 text (null gives an empty String).
GeData MakeStringData(const char* text);

struct EnumValue {
  Int32 value = -1;   // the host's constant for the name
  GeData attachment;  // empty in every built-in value
};

// One layout for light and shader parameters.
struct LightParam {
  Int32 id = -1;       // host description id that receives the value
  Int32 xmlType = 0;   // how a value from the file is typed
  GeData defaultValue;
  GeData value;        // empty in the tables; filled in the collector's copies
  Int32 ownerId = 0;   // 0 in the tables; the ancestor shader in the collector's copies
};
using ShaderParam = LightParam;

using EnumValueMap = ZenkitMap<String, EnumValue>;  // upper-case value name -> value
using EnumMap = ZenkitMap<UInt32, EnumValueMap>;   // enumeration id -> its values
using LightParamMap = ZenkitMap<String, LightParam>;
using ShaderParamMap = ZenkitMap<String, ShaderParam>;

struct LightChannel {
  String name;  // upper case
  LightParamMap params;

  LightChannel() = default;
  LightChannel(const LightChannel& other);
  LightChannel& operator=(const LightChannel& other);
};

struct ShaderMap {
  String name;  // upper case
  Int32 id = 0;
  Int32 parentId = 0;  // the shader whose parameters this one extends; 0 for none
  Int32 reserved = 0;
  ShaderParamMap params;
  ShaderParamMap extraParams;  // no built-in shader fills it

  ShaderMap() = default;
  ShaderMap(const ShaderMap& other);
  ShaderMap& operator=(const ShaderMap& other);
};

struct DefaultParam {
  String name;  // upper case
  Int32 id = -1;
  Int32 xmlType = 0;
  GeData defaultValue;
};

struct DefaultValues {
  Int32 shaderId = 0;
  ZenkitVector<DefaultParam> params;  // in the order they were added
  ShaderMap* shader = nullptr;        // null when no shader has shaderId

  DefaultValues() = default;
  DefaultValues(const DefaultValues& other);
  DefaultValues& operator=(const DefaultValues& other);
};

// The variant a builder carries: "12_3" gives major 12, minor 3; any other name gives 0, 0.
struct XmlVariant {
  Int32 major = 0;
  Int32 minor = 0;
  String name;

  XmlVariant() : XmlVariant(String(kXmlVariantAll)) {}
  explicit XmlVariant(const String& variantName);
  // Lookups take the variant's name; this lets a variant be passed where the name is wanted.
  operator const String&() const { return name; }
};

using LightChannelMap = ZenkitMap<String, LightChannel>;  // upper-case channel name -> channel
using ShaderMapInt = ZenkitMap<UInt32, ShaderMap*>;       // shader id -> record (not owned here)
using ShaderMapStr = ZenkitMap<String, ShaderMap*>;       // upper-case shader name -> record
using DefaultMap = ZenkitMap<String, DefaultValues>;      // upper-case set name -> set

// Per-variant tables.
using EnumMaps = ZenkitMap<String, EnumMap>;
using LightChannelMaps = ZenkitMap<String, LightChannelMap>;
using ShaderMapsInt = ZenkitMap<String, ShaderMapInt>;
using ShaderMapsStr = ZenkitMap<String, ShaderMapStr>;
using DefaultMaps = ZenkitMap<String, DefaultMap>;
// A variant's entry of defaultMaps: its name (key) and its DefaultMap (value).
using DefaultMapEntry = DefaultMaps::Node;

// Both halves of a variant's shader tables, as CreateShaderMap made them (a half is null when
// it was a duplicate or could not be created).
struct ShaderMapPair {
  ShaderMapInt* byId = nullptr;
  ShaderMapStr* byName = nullptr;
};

class cXmlMap {
 public:
  // Builds every table; `scaleFactor` multiplies the length defaults (xml types 4 and 11).
  // `printBanner` false builds the same tables without the mapping banner (a rebuild for
  // another scale within one import).
  explicit cXmlMap(Float scaleFactor, Bool printBanner = true);
  ~cXmlMap();
  cXmlMap(const cXmlMap&) = delete;
  cXmlMap& operator=(const cXmlMap&) = delete;

  // Creating operations. A variant given as null is "ALL". A null map, channel, shader or set
  // handed in (the result of a failed creation) is refused with null or false.
  EnumMap* CreateEnumMap(const char* variant);
  EnumValueMap* CreateEnumValueMap(EnumMap* map, UInt32 enumId);
  // A name with blanks is filed a second time without its white space.
  Bool AddEnumValue(EnumValueMap* map, const String& name, Int32 value);
  LightChannelMap* CreateLightChannelMap(const char* variant);
  LightChannel* CreateLightChannel(LightChannelMap* map, const String& name);
  Bool AddLightParam(LightChannel* channel, const String& name, Int32 id, Int32 xmlType,
                     const GeData& defaultValue);
  ShaderMapPair CreateShaderMap(const char* variant);
  // The record is owned by this map and filed under its name and under its id.
  ShaderMap* CreateShader(const ShaderMapPair& pair, const String& name, Int32 id, Int32 parentId,
                          Int32 reserved);
  Bool AddShaderParam(ShaderMap* shader, const String& name, Int32 id, Int32 xmlType,
                      const GeData& defaultValue = GeData());
  DefaultMapEntry* CreateDefaultMap(const char* variant);
  DefaultValues* CreateDefaultValues(DefaultMapEntry* entry, const String& name, Int32 shaderId);
  // Takes id and xml type from the set's shader parameter of the same name.
  Bool AddDefaultParam(DefaultValues* set, const String& name, const GeData& defaultValue);

  // Lookups: a pointer into the tables, or null after printing why.
  EnumValue* FindEnumValue(const String& variant, UInt32 enumId, const String& name) const;
  LightChannel* FindLightChannel(const String& variant, const String& channel) const;
  LightParam* FindLightParam(const String& variant, const String& channel, const String& param) const;
  ShaderMap* FindShaderByName(const String& variant, const String& name) const;
  ShaderMap* FindShaderById(const String& variant, UInt32 id) const;
  // Silent; also used on the collector's copies of shader records.
  static ShaderParam* FindShaderParam(ShaderMap* shader, const String& name);
  static ShaderParam* FindShaderExtraParam(ShaderMap* shader, const String& name);
  DefaultValues* FindDefault(const String& variant, const String& name) const;

  // A String default becomes upper case; other kinds stay.
  static void UpperDefault(GeData& value);
  // Lengths (xml type 4: Float, 11: Vector) are multiplied by `scale`.
  void ScaleDefault(const String& name, Int32 xmlType, GeData& value) const;

  // The built-in tables, run once each by the constructor.
  Bool BuildEnumMaps();
  Bool BuildLightChannelMaps();
  Bool BuildShaderMaps();
  Bool BuildDefaultMaps();

  // Read-only after construction.
  EnumMaps enumMaps;
  LightChannelMaps lightChannelMaps;
  ShaderMapsInt shaderMapsById;
  ShaderMapsStr shaderMapsByName;  // owns the ShaderMap records of both halves
  DefaultMaps defaultMaps;
  Float scale = 1.0;

 private:
  // Frees every table and the records they own.
  void FreeTables();
  Bool AddParam(ShaderParamMap& params, const String& name, Int32 id, Int32 xmlType,
                const GeData& defaultValue, const char* kind);
};
