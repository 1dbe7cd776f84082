// Writer of KOVEX exchange files for tests, the example scene, benchmarks and fuzz seeds.
//
// A Scene mirrors the file's records in file units and file order. Write() lays it out byte
// for byte as the reader expects it for the scene's version; it never checks or repairs the
// scene, so broken indices, wrong counts and odd versions are written exactly as given.
// Anything the scene cannot express (a bad corner count, a stray byte) is reached through the
// field map and Overwrite(), or by Truncate().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovex_test {

// Stored version numbers (20000 + xy for version 2.xy).
inline constexpr int32_t kV200 = 20000;
inline constexpr int32_t kV201 = 20001;
inline constexpr int32_t kV205 = 20005;
inline constexpr int32_t kV206 = 20006;
inline constexpr int32_t kV210 = 20010;
inline constexpr int32_t kV211 = 20011;
inline constexpr int32_t kV212 = 20012;
inline constexpr int32_t kV213 = 20013;
inline constexpr int32_t kV220 = 20200;
inline constexpr int32_t kV250 = 20500;

inline constexpr std::array<int32_t, 4> kTooOldVersions = {kV200, kV201, kV205, kV206};
inline constexpr std::array<int32_t, 6> kAcceptedVersions = {kV210, kV211, kV212,
                                                             kV213, kV220, kV250};
inline constexpr std::array<int32_t, 10> kTableVersions = {
    kV200, kV201, kV205, kV206, kV210, kV211, kV212, kV213, kV220, kV250};

// "2.10" for 20010 and so on; "Unknown" for a number outside the version table.
std::string VersionText(int32_t version);

inline constexpr size_t kMagicSize = 8;
inline constexpr size_t kHeaderTextSize = 256;
inline constexpr size_t kVersionTextSize = 8;
inline constexpr size_t kTextureNameSize = 32;
inline constexpr size_t kShortTrailerSize = 52;  // 13 counts, before 2.20
inline constexpr size_t kLongTrailerSize = 60;   // 15 counts, 2.20 on

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct Uv {
  double u = 0, v = 0;
};

// One entry of a parameter block. The writer emits the fields that valueType selects:
// 1 -> real, 2 -> text, 0 -> nothing, anything else -> rows, cols and the cells
// (textCells for type 4, cells otherwise), each vector written as it stands.
struct ParamEntry {
  std::string name;
  int32_t valueType = 0;
  double real = 0;
  std::string text;
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<double> cells;
  std::vector<std::string> textCells;

  static ParamEntry None(std::string name);
  static ParamEntry Real(std::string name, double value);
  static ParamEntry Text(std::string name, std::string value);
  // Type 3, rows x max(cols, 1) Reals row by row.
  static ParamEntry Table(std::string name, int32_t rows, int32_t cols,
                          std::vector<double> cells);
  // Type 3 with 3 rows and 0 columns, the form a vector takes.
  static ParamEntry Vector(std::string name, double x, double y, double z);
  // Type 4, rows x max(cols, 1) texts row by row.
  static ParamEntry TextTable(std::string name, int32_t rows, int32_t cols,
                              std::vector<std::string> cells);
};

struct ParamBlock {
  std::vector<ParamEntry> entries;
  std::optional<int32_t> count;  // written in place of entries.size() when set
};

struct Header {
  std::string magic = std::string("KOVXBIN\0", 8);  // first 8 bytes, zero-padded or cut
  std::string text;                                   // 256-byte field, zero-padded or cut
  int32_t version = kV250;
  // Version whose layout the rest of the file follows; the stored version when unset.
  // Lets a test store an unknown number in front of an otherwise valid file.
  std::optional<int32_t> layoutVersion;
  std::string textA;
  std::string info;
  // 8-byte field from 2.13; VersionText(version) when unset.
  std::optional<std::string> versionText;
  bool doublePrecision = true;
  bool flagA = false;
  bool utf8 = true;
  int32_t unitCode = 1;
  double unitFactor = 1.0;
  bool flagB = false;
  int32_t infoNumber = 0;
};

struct Shader {
  std::string name;
  int32_t value = 0;
  int32_t kind = 0;
  Vec3 colour;
};

struct Texture {
  std::string name;  // 32-byte field: zero-padded; 32 bytes or more are cut with no terminator
  std::string file;
  std::vector<uint8_t> data;
  std::optional<uint32_t> dataSize;  // written in place of data.size() when set
};

struct InternalShader {
  bool hasTexture = false;
  std::string textureFile;
  double textureAngle = 0;
  double textureWidth = 1;
  double textureHeight = 1;
  bool bump = false;
  bool alpha = false;
  bool mirrorX = false;  // 2.11+
  bool mirrorY = false;  // 2.11+
  bool hasSurface = false;
  double transparency = 0;
  double surfaceValue = 0;
  std::array<double, 11> surfaceValues{};
};

struct Class {
  int32_t type = 0;  // 2.12+
  std::string name;
};

struct Story {
  int32_t number = 0;
  std::string name;
  double level = 0;
  double height = 0;
};

struct Layer {
  std::string name;
};

struct Element {
  int32_t layerIndex = 0;
  int32_t classIndex = 0;
  int32_t storyIndex = 0;
  // Written at the 2.50 place, or inside the instance part from 2.11 to 2.20.
  std::string name;
  bool isInstance = false;
  std::string baseName;
  Vec3 position;  // file order: the reader swaps y and z
  double angle = 0;
  double sizeA = 0;
  double sizeB = 0;
  bool mirrored = false;
  double baseSizeA = 0;
  double baseSizeB = 0;
  double height = 0;
  double baseHeight = 0;
  bool instanceFlag = true;  // 2.20+
};

struct UvwEntry {
  std::vector<Uv> corners;  // the corner count written is corners.size()
};

struct Polygon {
  int32_t shader = 0;
  int32_t element = 0;
  std::vector<int32_t> indices;  // the corner count written is indices.size()
};

struct Light {
  int32_t elementIndex = -1;  // 2.20+
  int32_t type = 0;
  std::string name;
  int32_t lightNumber = 0;  // 2.20+
  int32_t ignoredA = 0;     // before 2.20
  int32_t ignoredB = 0;     // before 2.20
  Vec3 colour;              // 2.20+
  Vec3 position;            // 2.20+
  Vec3 target;              // 2.20+
  int32_t positionPoint = 0;  // before 2.20
  int32_t colourPoint = 0;    // before 2.20
  int32_t shadowType = 0;
  double brightness = 1;
  double valueA = 0;
  double innerAngle = 0;
  double outerAngle = 0;
  double ignoredValue = 0;
  double valueB = 0;
  double valueC = 0;
  double valueD = 0;
  int32_t targetPoint = 0;  // before 2.20
  ParamBlock params;        // 2.20+
};

struct Camera {
  std::string name;
  int32_t number = 0;         // 2.20+
  std::string text;           // 2.20+
  Vec3 position;              // 2.20+
  Vec3 target;                // 2.20+
  int32_t positionPoint = 0;  // before 2.20
  int32_t targetPoint = 0;    // before 2.20
  double fieldOfView = 45;
  double roll = 0;            // 2.20+
  int32_t setIndex = -1;      // 2.20+
};

// Trailer counts written in place of the scene's own when set. A count that the version's
// trailer has no slot for is ignored.
struct CountOverrides {
  std::optional<int32_t> shaders, textures, internalShaders, c4dShaders, classes, stories,
      layers, elements, points, uvws, normals, polygons, lights, cameraSets, cameras;
};

struct Scene {
  Header header;
  std::array<double, 6> bounds{};  // min x, y, z, max x, y, z
  int32_t sceneNumber = 0;
  int32_t materialMode = 0;  // 2.20+
  std::vector<Shader> shaders;
  std::vector<Texture> textures;
  std::vector<InternalShader> internalShaders;
  std::vector<ParamBlock> c4dShaders;  // 2.20+; block i belongs to shader i
  std::vector<Class> classes;
  std::vector<Story> stories;
  std::vector<Layer> layers;
  std::vector<Element> elements;
  std::vector<Vec3> points;
  std::vector<UvwEntry> uvws;
  std::vector<Vec3> normals;
  std::vector<Polygon> polygons;
  std::vector<Light> lights;
  std::vector<std::string> cameraSets;  // 2.20+
  std::vector<Camera> cameras;

  CountOverrides counts;
  std::optional<bool> longTrailer;  // 15 counts instead of 13; by layout version when unset
  std::vector<uint8_t> gap;         // bytes between the body and the trailer
  // Strings and CTexts carry a terminating zero counted in their length. Off: the length is
  // the text's own, so an empty text has length 0 and no text ends in a zero.
  bool terminateTexts = true;
};

struct Field {
  size_t offset = 0;
  size_t size = 0;
};

// Field name -> bytes. Names follow the Scene's member paths:
//   "header.version", "bounds[3]", "sceneNumber", "points[3].x", "polygons[0].indices[4]",
//   "lights[1].params.entries[0].cells[2]", "c4dShaders[0].count", "trailer.pointCount".
// A record, block, vector group or whole String has its own entry as well ("points",
// "points[3]", "lights[0].colour", "shaders[2].name"); a String or CText also has
// ".length" (its Int32) and ".bytes" (its text, when not empty).
using FieldMap = std::map<std::string, Field>;

// The exact bytes of the file. Fills `fields` (cleared first) when given.
std::vector<uint8_t> Write(const Scene& scene, FieldMap* fields = nullptr);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Looks a field up; throws std::out_of_range naming the field when it is missing.
const Field& FieldAt(const FieldMap& fields, const std::string& name);

// Little-endian overwrites in place; throw std::out_of_range when the value does not fit.
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, float value);
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, double value);
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& raw);
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, std::string_view raw);
void Overwrite(std::vector<uint8_t>& bytes, size_t offset, bool) = delete;  // use OverwriteByte
void OverwriteByte(std::vector<uint8_t>& bytes, size_t offset, uint8_t value);
// Writes a Real in the width of the field (4 or 8 bytes).
void OverwriteReal(std::vector<uint8_t>& bytes, const Field& field, double value);

// Cuts the file to newSize bytes; throws std::out_of_range when newSize exceeds the size.
void Truncate(std::vector<uint8_t>& bytes, size_t newSize);

// ---- Builders -------------------------------------------------------------------------

// An empty scene of the version and precision, with the header texts filled.
Scene NewScene(int32_t version = kV250, bool doublePrecision = true);

// Sets the bounding box to the extent of the points (zero when there are none).
void ComputeBounds(Scene& scene);

int32_t AddElement(Scene& scene, int32_t layer = 0, int32_t cls = 0, int32_t story = 0);

// Appends a polygon entry and a UVW entry with the same corner count; corners default to
// points on a circle in the unit square.
void AddPolygon(Scene& scene, int32_t shader, int32_t element, std::vector<int32_t> indices,
                std::vector<Uv> uvs = {});

// 8 points and 6 outward-facing quads of an axis-aligned box, added to an existing element.
void AddBoxFaces(Scene& scene, int32_t element, Vec3 min, Vec3 max, int32_t shader = 0);

// A new element holding a closed box of 8 points and 6 outward-facing quads; returns the
// element's index.
int32_t AddBox(Scene& scene, Vec3 min, Vec3 max, int32_t shader = 0, int32_t layer = 0,
               int32_t cls = 0, int32_t story = 0);

// One shader, class, story and layer and one unit box; bounds set.
Scene MakeBoxScene(int32_t version = kV250, bool doublePrecision = true);

// `elements` elements, each a strip of `quadsPerElement` quads with its own 2 x (quads + 1)
// points, all on shader, class, story and layer 0. Sized for a million quads.
Scene MakeGridScene(int32_t elements, int32_t quadsPerElement, int32_t version = kV250,
                    bool doublePrecision = true);

// A 1 x 1 uncompressed RGB TIFF, for embedded textures that a reader can open.
std::vector<uint8_t> TinyTiff(uint8_t red, uint8_t green, uint8_t blue);

// A scene with a record in every block the version has: shaders of each kind, an embedded
// texture, internal shaders with and without their parts, C4D shader and light parameter
// blocks with every value type, an instance, polygons of 3 to 6 corners, normals, lights
// and cameras (with point indices before 2.20), camera sets. Fit for seeds and end-to-end runs.
Scene MakeEveryBlockScene(int32_t version = kV250, bool doublePrecision = true);

}  // namespace kovex_test
