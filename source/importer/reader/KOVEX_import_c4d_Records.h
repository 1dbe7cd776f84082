// Scene records of the exchange file and the parameter blocks of lights and C4D shaders.
// The loader owns flat arrays of them; the scene builders read them in place. Lengths are
// scaled, angles in radians, polygons and UVWs split into triangles and quadrangles.
#pragma once

#include <cmath>
#include <cstddef>

#include "host/string.h"
#include "host/types.h"

// Whether all three components are finite numbers: a record's vector that is not is damage.
inline Bool IsFinite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- Parameter blocks ------------------------------------------------------------------
// What the reader keeps of a light's or a C4D shader's parameter block. An entry has a fixed
// size whatever its texts; the texts live in the loader's pool, zero-terminated, and a table's
// cells in one array of 8-byte cells. All of it belongs to the loader.

constexpr Int PARAM_TEXT_SIZE = 256;   // CText buffers and table texts
constexpr Int PARAM_NAME_SIZE = 64;    // each name field keeps at most 63 bytes
constexpr Int PARAM_BLOCK_NAME_SIZE = 2048;

// Value types of a parameter entry; any other type reads like a table of Reals.
enum : long {
  PARAM_NONE = 0,
  PARAM_REAL = 1,
  PARAM_STRING = 2,
  PARAM_REAL_TABLE = 3,
  PARAM_TEXT_TABLE = 4,
};

struct ParamCell {
  union {
    const char* text;  // value type 4
    Float64 real;      // every other table type
  };
};

// The prefix of a parsed name is always "C4D".
struct XmlParam {
  const char* rawName;      // the whole name as read
  const char* className;    // upper case; "" unless the name parsed
  const char* paramName;    // upper case; "" unless the name parsed
  const char* fullName;     // PREFIX_CLASS_PARAM, without the index; "" unless the name parsed
  const char* stringValue;  // value type 2; "" otherwise
  const ParamCell* cells;   // rows x max(cols, 1), row by row; null when none
  Float64 realValue;        // value type 1; 0 otherwise
  Int64 index;              // fourth name part, else 0
  Int32 valid;              // 1 when the name parsed
  Int32 valueType;
  Int32 rows;
  Int32 cols;
};

struct ParamBlock {
  const XmlParam* entries;  // null when none
  Int32 entryCount;
  Int32 validCount;  // entries whose name parsed
};

// ---- The companion library's layout of the C4D shader blocks -----------------------------
// The library receives the C4D shader blocks whole, in this fixed byte layout: little-endian,
// 8-byte pointers, 8-byte Reals and the platform's `long` for seven integer fields (8 bytes
// here, as on the library's 64-bit Unix platform). It is made from the blocks above for the
// call only.

struct LibraryParamCell {
  char text[PARAM_TEXT_SIZE];  // value type 4
  Float64 real;                // every other table type
};

struct LibraryXmlParam {
  // The raw name is copied over the first 256 bytes of the entry; a name that parses then
  // overwrites everything from `prefix` to the end of `valid`.
  char rawName[PARAM_NAME_SIZE];
  char prefix[PARAM_NAME_SIZE];     // "C4D"
  char className[PARAM_NAME_SIZE];  // upper case
  char paramName[PARAM_NAME_SIZE];  // upper case
  char fullName[PARAM_NAME_SIZE];   // PREFIX_CLASS_PARAM, without the index
  long index;                       // fourth name part, else 0
  Int32 valid;                      // 1 when the name parsed
  long valueType;
  long rows;
  long cols;
  char stringValue[PARAM_TEXT_SIZE];
  Float64 realValue;
  LibraryParamCell* cells;  // rows x max(cols, 1), row by row; null when none
};

struct LibraryParamBlock {
  long blockTag;  // the file's info number
  char name[PARAM_BLOCK_NAME_SIZE];  // block i: name of shader record i
  long validCount;
  long entryCount;
  LibraryXmlParam* entries;  // null when none
};

static_assert(sizeof(long) == 8 && sizeof(void*) == 8 && sizeof(Float64) == 8,
              "parameter blocks are laid out for 8-byte longs and pointers");

static_assert(sizeof(LibraryParamCell) == 264);
static_assert(offsetof(LibraryParamCell, text) == 0);
static_assert(offsetof(LibraryParamCell, real) == 256);

static_assert(sizeof(LibraryXmlParam) == 632);
static_assert(offsetof(LibraryXmlParam, rawName) == 0);
static_assert(offsetof(LibraryXmlParam, prefix) == 64);
static_assert(offsetof(LibraryXmlParam, className) == 128);
static_assert(offsetof(LibraryXmlParam, paramName) == 192);
static_assert(offsetof(LibraryXmlParam, fullName) == 256);
static_assert(offsetof(LibraryXmlParam, index) == 320);
static_assert(offsetof(LibraryXmlParam, valid) == 328);
static_assert(offsetof(LibraryXmlParam, valueType) == 336);
static_assert(offsetof(LibraryXmlParam, rows) == 344);
static_assert(offsetof(LibraryXmlParam, cols) == 352);
static_assert(offsetof(LibraryXmlParam, stringValue) == 360);
static_assert(offsetof(LibraryXmlParam, realValue) == 616);
static_assert(offsetof(LibraryXmlParam, cells) == 624);

static_assert(sizeof(LibraryParamBlock) == 2080);
static_assert(offsetof(LibraryParamBlock, blockTag) == 0);
static_assert(offsetof(LibraryParamBlock, name) == 8);
static_assert(offsetof(LibraryParamBlock, validCount) == 2056);
static_assert(offsetof(LibraryParamBlock, entryCount) == 2064);
static_assert(offsetof(LibraryParamBlock, entries) == 2072);

// ---- Scene records ---------------------------------------------------------------------

struct ShaderRecord {
  String name;
  Float shaderValueA;  // material colour x, y, z
  Float shaderValueB;
  Float shaderValueC;
  Int32 polygonCount;
  Int32 cornerCount;
  Int32 value;
  Int32 kind;  // 0 to 3
};

struct TextureRecord {
  String name;
  String file;
  String baseName;  // file name without folder and suffix
  String suffix;    // without the dot
  UInt32 dataSize;
};

constexpr Int SURFACE_VALUE_COUNT = 11;

struct InternalShaderRecord {
  Bool hasTexture;
  String textureFile;
  Float textureAngle;  // radians, sign inverted
  Float textureWidth;
  Float textureHeight;
  Bool textureFlagA;  // bump texture
  Bool textureFlagB;  // alpha texture
  Bool mirrorX;
  Bool mirrorY;
  Bool hasSurface;
  Float surfaceA;  // transparency
  Float surfaceB;  // not used
  // Luminance brightness, luminance colour x 3, three switches, reflection value,
  // specular colour x 3.
  Float surfaceValues[SURFACE_VALUE_COUNT];
};

// Filled by the material code; the reader only allocates it zeroed.
struct C4dShaderRecord {
  Int32 verMain;
  Int32 verSub;
  Float horSize;
  Float verSize;
  Float depSize;
  Float sizeAngle;
  Bool keepProportions;
  Bool randomOrigin;
  Bool grass;
  Bool materialImported;
  Bool sizeComplete;
};

struct ClassRecord {
  Int32 type;  // -1 before 2.12
  String name;
  Int32 polygonCount;
  Int32 cornerCount;
};

struct StoryRecord {
  Int32 number;
  String name;
  Float level;   // not used
  Float height;  // not used
  Int32 polygonCount;
  Int32 cornerCount;
};

struct LayerRecord {
  String name;
  Int32 polygonCount;
  Int32 cornerCount;
};

struct ElementRecord {
  Int32 polygonCount;
  Int32 cornerCount;
  Int32 instanceGroup;  // -1 until the index tables set it
  Int32 layerIndex;
  Int32 classIndex;
  Int32 storyIndex;
  String name;
  Bool classFlag;  // not an instance, class type 4, 5 or 44
  Bool isInstance;
  Bool instanceFlag;
  Bool hasLight;
  String baseName;
  Vector position;  // file x, then the file's third value as y and its second as z
  Float angle;
  Float sizeA;
  Float sizeB;
  Float height;
  Bool mirrored;
  Float baseSizeA;
  Float baseSizeB;
  Float baseHeight;
};

constexpr Int32 MAX_RECORD_CORNERS = 4;

// A UVW corner as the host takes it: (u, -v), its w always 0.
struct UvwCorner {
  Float u;
  Float v;
};

// Naturally aligned, so that a corner can be read in place through a reference whatever the
// record's index (packing would save 4 of its 72 bytes and misalign every other record).
struct UvwRecord {
  Int32 cornerCount;  // 3 or 4
  UvwCorner corners[MAX_RECORD_CORNERS];  // a triangle's fourth corner is (0, 0)

  Vector Corner(Int32 k) const { return Vector(corners[k].u, corners[k].v, 0.0); }
};
static_assert(sizeof(UvwRecord) == 8 + MAX_RECORD_CORNERS * 16 && alignof(UvwRecord) == alignof(Float));

struct PolygonRecord {
  Int32 shaderIndex;
  Int32 elementIndex;
  Int32 cornerCount;  // 3 or 4
  Int32 pointIndices[MAX_RECORD_CORNERS];  // a triangle's fourth is 0
};

// Host light types the file's light types map to.
constexpr Int32 LIGHT_TYPE_OMNI = 0;
constexpr Int32 LIGHT_TYPE_SPOT = 1;
constexpr Int32 LIGHT_TYPE_PARALLEL = 4;

struct LightRecord {
  Int32 elementIndex;  // -1 for none
  String name;
  Vector position;
  Vector target;
  Int32 lightType;
  Int32 shadowType;
  Vector color;
  Float brightness;
  Float lightValueA;  // scaled
  Float innerAngle;   // radians
  Float outerAngle;   // radians
  Float lightValueB;  // scaled
  Float lightValueC;  // scaled
  Float lightValueD;
  ParamBlock params;
  Int32 lightNumber;    // -1 before 2.20
  Int32 instanceGroup;  // -1 until the index tables set it
};

struct CameraRecord {
  String name;
  Vector position;
  Vector target;
  Float fieldOfView;  // radians
  Float roll;         // radians
  Int32 cameraSetIndex;  // -1 for none
  String cameraText;     // not used
  Int32 cameraNumber;
};
