// Checks the writer against the exchange-file layout by decoding its bytes by hand.
#include "kovex_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <bit>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kovex_test {
namespace {

// Little-endian reader over the written bytes; reading past the end throws.
struct Cursor {
  // Holds a reference, not a copy, so the byte vector must outlive the Cursor; tests start reading
  // mid-file by giving pos in the brace initializer, as in Cursor{bytes, offset}.
  const std::vector<uint8_t>& b;
  size_t pos = 0;

  // Checks pos against the size before subtracting, so size - pos cannot wrap around. Comparing n
  // with the bytes left avoids adding n to pos, which could overflow. Example: with 10 bytes, pos
  // 8 and n 4, 4 > 2, so it throws instead of reading past the end.
  void Need(size_t n) const {
    if (pos > b.size() || n > b.size() - pos) throw std::out_of_range("read past end");
  }
  uint8_t U8() {
    Need(1);
    return b[pos++];
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    // Byte i is shifted by 8 * i, so the first byte is the lowest. The bytes FB FF FF FF give
    // 0xFFFFFFFB.
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[pos + i]) << (8 * i);
    pos += 4;
    return v;
  }
  uint64_t U64() {
    Need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(b[pos + i]) << (8 * i);
    pos += 8;
    return v;
  }
  // Converting to signed wraps modulo 2^32, as C++20 defines it, so 0xFFFFFFFB reads as -5.
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // The width follows the header's precision flag. A single-precision value is read as float bits
  // and then widened to double, which is exact, so it can be compared with AsWritten of the source
  // value.
  double Real(bool dbl) {
    return dbl ? std::bit_cast<double>(U64()) : double(std::bit_cast<float>(U32()));
  }
  // Builds a std::string of exactly n bytes, so embedded zeros and terminators stay in the result
  // and can be compared byte for byte.
  std::string Raw(size_t n) {
    Need(n);
    std::string s(b.begin() + pos, b.begin() + pos + n);
    pos += n;
    return s;
  }
  // A String or CText: the length, then that many raw bytes (terminator included).
  std::string Str() {
    const int32_t n = I32();
    // Throws on a negative length instead of turning it into a huge size_t. A garbled length
    // therefore fails the test and does not allocate.
    if (n < 0) throw std::out_of_range("negative length");
    return Raw(size_t(n));
  }
};

// The writer counts the terminator in the length by default (Scene::terminateTexts), so the
// expected bytes of a text are the text followed by one zero.
std::string Z(std::string s) { return s + std::string(1, '\0'); }  // with its terminator
// Rounds through float when the file is single precision, so exact EXPECT_EQ works for values such
// as 0.3048 or 0.1, which change when stored in 4 bytes.
double AsWritten(double v, bool dbl) { return dbl ? v : double(float(v)); }

// Walks the header field by field as the layout version lays it out.
void ReadHeader(Cursor& c, const Header& h, int32_t layout) {
  // The length 8 is given explicitly so that the trailing zero byte belongs to the expected magic.
  EXPECT_EQ(c.Raw(8), std::string("KOVXBIN\0", 8));
  EXPECT_EQ(c.Raw(256), h.text + std::string(256 - h.text.size(), '\0'));
  // The stored number is written as given, even when the layout follows a different version.
  EXPECT_EQ(c.I32(), h.version);
  EXPECT_EQ(c.Str(), Z(h.textA));
  EXPECT_EQ(c.Str(), Z(h.info));
  // The 8-byte version text exists only from the 2.13 layout on. It is checked against VersionText
  // of the stored version, which is the writer's default while Header::versionText is unset, as it
  // is in every scene read here.
  if (layout >= 20013) {
    const std::string text = VersionText(h.version);
    EXPECT_EQ(c.Raw(8), text + std::string(8 - text.size(), '\0'));
  }
  // Each flag takes one byte, 1 for true and 0 for false.
  EXPECT_EQ(c.U8(), h.doublePrecision ? 1 : 0);
  EXPECT_EQ(c.U8(), h.flagA ? 1 : 0);
  EXPECT_EQ(c.U8(), h.utf8 ? 1 : 0);
  EXPECT_EQ(c.I32(), h.unitCode);
  // The unit factor is a Real, so its width follows the header precision like every other Real in
  // the body.
  EXPECT_EQ(c.Real(h.doublePrecision), AsWritten(h.unitFactor, h.doublePrecision));
  EXPECT_EQ(c.U8(), h.flagB ? 1 : 0);
  // infoNumber is written only from the 2.11 layout on, so older files go straight from flagB to
  // the bounds.
  if (layout >= 20011) {
    EXPECT_EQ(c.I32(), h.infoNumber);
  }
}

// Header, bounds, scene number and (2.20+) material mode.
void ReadHeaderAndPrelude(Cursor& c, const Scene& s) {
  // Same rule as the writer: an unset layoutVersion means the layout follows the stored version.
  const int32_t layout = s.header.layoutVersion.value_or(s.header.version);
  ReadHeader(c, s.header, layout);
  const bool dbl = s.header.doublePrecision;
  // Six Reals: min x, y, z, then max x, y, z, each in the header's precision.
  for (double v : s.bounds) EXPECT_EQ(c.Real(dbl), AsWritten(v, dbl));
  EXPECT_EQ(c.I32(), s.sceneNumber);
  // Material mode appears only from the 2.20 layout, 20200, on.
  if (layout >= 20200) {
    EXPECT_EQ(c.I32(), s.materialMode);
  }
}

// Gives every header field a value that differs from its default, so a field written from the
// wrong member or skipped would show. 0x01020304 has four distinct bytes, so a byte-order error
// shows too.
Scene HeaderScene(int32_t version, bool dbl) {
  Scene s = NewScene(version, dbl);
  s.header.flagA = true;
  s.header.utf8 = false;
  s.header.flagB = true;
  s.header.unitCode = 6;
  s.header.unitFactor = 0.3048;
  s.header.infoNumber = 0x01020304;
  s.bounds = {-1.5, -2.5, -3.1, 4, 5, 6.7};
  s.sceneNumber = -17;
  s.materialMode = 2;
  return s;
}

// Every version of the table, an unknown one, and an unknown number over a 2.50 layout: the
// header and the empty body follow the layout version, and the trailer (all counts 0) fills
// the rest of the file.
struct VersionCase {
  int32_t version;
  std::optional<int32_t> layout;
};

TEST(KovexWriter, HeaderAndEmptyBodyFollowTheVersionLayout) {
  std::vector<VersionCase> cases;
  for (int32_t v : kTableVersions) cases.push_back({v, std::nullopt});
  // 20002 is outside the version table: its text is "Unknown", and its layout is below 2.11, so it
  // has no version text and no infoNumber.
  cases.push_back({20002, std::nullopt});
  // The same unknown number, stored in front of a 2.50 layout, must get the full 2.50 header and
  // the long trailer.
  cases.push_back({20002, kV250});
  for (const VersionCase& vc : cases) {
    for (bool dbl : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(vc.version) + (dbl ? " double" : " single"));
      Scene s = HeaderScene(vc.version, dbl);
      s.header.layoutVersion = vc.layout;
      const int32_t layout = vc.layout.value_or(vc.version);
      FieldMap map;
      const std::vector<uint8_t> bytes = Write(s, &map);

      Cursor c{bytes};
      ReadHeaderAndPrelude(c, s);
      // The trailer has 15 counts (60 bytes) from the 2.20 layout and 13 counts (52 bytes) before.
      // Because the scene is empty, its blocks add no bytes and the trailer follows the prelude
      // directly.
      const size_t trailer = layout >= 20200 ? 60 : 52;
      EXPECT_EQ(bytes.size() - c.pos, trailer);
      while (c.pos < bytes.size()) EXPECT_EQ(c.I32(), 0);

      // The version field follows the 8-byte magic and the 256-byte text: 8 + 256 = 264. textA
      // follows the 4-byte version at 268.
      EXPECT_EQ(FieldAt(map, "header.version").offset, 264u);
      EXPECT_EQ(FieldAt(map, "header.textA").offset, 268u);
      EXPECT_EQ(FieldAt(map, "header.unitFactor").size, dbl ? 8u : 4u);
      // Optional header fields get a field-map entry only when the layout writes them.
      EXPECT_EQ(map.count("header.versionText"), layout >= 20013 ? 1u : 0u);
      EXPECT_EQ(map.count("header.infoNumber"), layout >= 20011 ? 1u : 0u);
      EXPECT_EQ(FieldAt(map, "trailer").offset, bytes.size() - trailer);
    }
  }
}

TEST(KovexWriter, PointsTakeTheHeaderPrecision) {
  for (int32_t version : {kV210, kV250}) {
    for (bool dbl : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(version) + (dbl ? " double" : " single"));
      Scene s = NewScene(version, dbl);
      // 1e10 and 0.001 are not exact as floats, so the comparison goes through AsWritten. -0.0
      // equals 0.0 under EXPECT_EQ, which is why its sign is checked by bits below.
      s.points = {{1.5, -2.25, 0.001}, {1e10, -0.0, 3.0}};
      const std::vector<uint8_t> bytes = Write(s);

      Cursor c{bytes};
      ReadHeaderAndPrelude(c, s);
      const size_t pointsAt = c.pos;
      for (const Vec3& p : s.points) {
        EXPECT_EQ(c.Real(dbl), AsWritten(p.x, dbl));
        EXPECT_EQ(c.Real(dbl), AsWritten(p.y, dbl));
        EXPECT_EQ(c.Real(dbl), AsWritten(p.z, dbl));
      }
      // 2 points × 3 coordinates × 4 or 8 bytes gives 24 or 48 bytes, with nothing between the
      // points.
      EXPECT_EQ(c.pos - pointsAt, 2 * 3 * (dbl ? 8u : 4u));
      // Only the point count is non-zero in the trailer.
      const size_t trailer = bytes.size() - c.pos;
      ASSERT_EQ(trailer, version >= kV220 ? 60u : 52u);
      // The short trailer holds shaders, textures, internal shaders, classes, stories, layers and
      // elements before points, so points is slot 7. The long trailer adds the C4D shader count at
      // slot 3, which moves points to slot 8.
      const size_t pointSlot = version >= kV220 ? 8 : 7;
      for (size_t i = 0; i < trailer / 4; ++i) EXPECT_EQ(c.I32(), i == pointSlot ? 2 : 0);
    }
  }
  // Single precision keeps the sign of -0.0 and writes the float bits, not a truncated double.
  Scene s = NewScene(kV250, false);
  s.points = {{-0.0, 0.1, 0}};
  FieldMap map;
  const std::vector<uint8_t> bytes = Write(s, &map);
  // Starts reading at the field map's offset for points[0].x, so the test does not depend on where
  // the points block sits.
  Cursor c{bytes, FieldAt(map, "points[0].x").offset};
  // 0x80000000 is the float -0.0, only the sign bit set. A conversion that lost the sign would
  // give 0.
  EXPECT_EQ(c.U32(), 0x80000000u);
  EXPECT_EQ(c.U32(), std::bit_cast<uint32_t>(0.1f));
}

// A 5-corner polygon checks that corner counts are not limited to triangles or quads, in both the
// UVW entry and the polygon entry.
TEST(KovexWriter, PolygonAndUvwEntriesKeepAllTheirCorners) {
  Scene s = NewScene(kV250, false);
  s.points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
  const std::vector<Uv> uvs = {{0, 0}, {0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
  AddPolygon(s, 2, 1, {4, 3, 2, 1, 0}, uvs);
  const std::vector<uint8_t> bytes = Write(s);

  Cursor c{bytes};
  ReadHeaderAndPrelude(c, s);
  // Skips the 5 points: 3 single-precision Reals each, 4 bytes apiece, 60 bytes. In this scene the
  // UVW block follows the points directly.
  c.pos += 5 * 3 * 4;
  EXPECT_EQ(c.I32(), 5);  // UVW entry
  for (const Uv& uv : uvs) {
    EXPECT_EQ(c.Real(false), AsWritten(uv.u, false));
    EXPECT_EQ(c.Real(false), AsWritten(uv.v, false));
  }
  // The polygon entry is shader 2, element 1, corner count 5, then the indices in the order given
  // (4, 3, 2, 1, 0).
  for (int32_t v : {2, 1, 5, 4, 3, 2, 1, 0}) EXPECT_EQ(c.I32(), v);  // polygon entry
  // Trailer (2.50): points 5, UVW entries 1, normals 0, polygon entries 1.
  ASSERT_EQ(bytes.size() - c.pos, 60u);
  // Skips the first 8 slots of the long trailer (shaders to elements) to reach the point count at
  // slot 8.
  c.pos += 8 * 4;
  EXPECT_EQ(c.I32(), 5);
  EXPECT_EQ(c.I32(), 1);
  EXPECT_EQ(c.I32(), 0);
  EXPECT_EQ(c.I32(), 1);
}

// Mirrors the writer's rule for each value type. The count read first is the override when set,
// even if it disagrees with the entries, and only the entries actually present are read after it.
// Reals are compared unrounded, so callers use values that are exact as floats.
void ExpectParamBlock(Cursor& c, const ParamBlock& block, bool dbl) {
  EXPECT_EQ(c.I32(), block.count.value_or(int32_t(block.entries.size())));
  for (const ParamEntry& p : block.entries) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(c.Str(), Z(p.name));
    EXPECT_EQ(c.I32(), p.valueType);
    if (p.valueType == 1) {
      EXPECT_EQ(c.Real(dbl), p.real);
    } else if (p.valueType == 2) {
      EXPECT_EQ(c.Str(), Z(p.text));
    } else if (p.valueType != 0) {
      EXPECT_EQ(c.I32(), p.rows);
      EXPECT_EQ(c.I32(), p.cols);
      // A table has rows × max(cols, 1) cells. A Vector (3 rows, 0 columns) gives 3 Reals, and a 2
      // × 2 TextTable gives 4 texts.
      const size_t cells = size_t(p.rows) * size_t(std::max(p.cols, 1));
      for (size_t k = 0; k < cells; ++k) {
        if (p.valueType == 4) {
          EXPECT_EQ(c.Str(), Z(p.textCells[k]));
        } else {
          EXPECT_EQ(c.Real(dbl), p.cells[k]);
        }
      }
    }
  }
}

TEST(KovexWriter, ParameterBlocksOfShadersAndLights) {
  for (bool dbl : {false, true}) {
    SCOPED_TRACE(dbl ? "double" : "single");
    Scene s = NewScene(kV220, dbl);
    s.header.infoNumber = 9;
    // The brace order is name, value, kind, colour.
    s.shaders = {{"Brick", 4, 1, {0.5, 0.25, 0.125}}};
    ParamEntry other = ParamEntry::Table("C4D_X_Y_1", 1, 2, {0.5, -0.5});
    // Changing the type keeps the rows, cols and cells set by Table. Any type other than 0, 1, 2
    // and 4 is written as a table of Reals, so 7 gives 1 × 2 Reals.
    other.valueType = 7;  // an unnamed table type still carries Reals
    ParamBlock block;
    block.entries = {ParamEntry::None("C4D_VER_MAIN"),
                     ParamEntry::Real("C4D_VER_SUB", 2.5),
                     ParamEntry::Text("C4D_SHIMAGE_FILE", "brick.jpg"),
                     ParamEntry::Vector("C4D_MAT_COLOR", 1, 0.5, 0.25),
                     ParamEntry::TextTable("C4D_MAT_NAMES", 2, 2, {"a", "bb", "", "dddd"}),
                     other};
    // The scene has no textures or internal shaders, so this block is read straight after the
    // shader record.
    s.c4dShaders = {block};
    Light light;
    light.elementIndex = -1;
    light.type = 2;
    light.name = "Sun";
    light.lightNumber = 4;
    light.colour = {1, 0.75, 0.5};
    light.position = {1, 2, 3};
    light.target = {4, 5, 6};
    light.shadowType = 3;
    light.brightness = 0.5;
    light.valueA = 1;
    light.innerAngle = 2;
    light.outerAngle = 3;
    light.ignoredValue = 4;
    light.valueB = 5;
    light.valueC = 6;
    light.valueD = 7;
    light.params.entries = {ParamEntry::Real("C4D_LIGHT_BRIGHTNESS", 0.75)};
    // Three is written as the count, but only the one entry follows it.
    light.params.count = 3;  // a count the entries do not match is written as given
    s.lights = {light};
    const std::vector<uint8_t> bytes = Write(s);

    Cursor c{bytes};
    ReadHeaderAndPrelude(c, s);
    // The shader record is its name, value and kind, then the colour as three Reals.
    EXPECT_EQ(c.Str(), Z("Brick"));
    EXPECT_EQ(c.I32(), 4);
    EXPECT_EQ(c.I32(), 1);
    for (double v : {0.5, 0.25, 0.125}) EXPECT_EQ(c.Real(dbl), v);
    ExpectParamBlock(c, block, dbl);

    // The 2.20 light form is element index, type, name and light number. Then come colour,
    // position and target (9 Reals), the shadow type, 8 Reals, and the parameter block.
    EXPECT_EQ(c.I32(), -1);
    EXPECT_EQ(c.I32(), 2);
    EXPECT_EQ(c.Str(), Z("Sun"));
    EXPECT_EQ(c.I32(), 4);
    for (double v : {1.0, 0.75, 0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) EXPECT_EQ(c.Real(dbl), v);
    EXPECT_EQ(c.I32(), 3);
    for (double v : {0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}) EXPECT_EQ(c.Real(dbl), v);
    ExpectParamBlock(c, light.params, dbl);

    // Nothing lies between the light's parameter block and the trailer, since the scene has no
    // elements, points, polygons or cameras.
    ASSERT_EQ(bytes.size() - c.pos, 60u);
    std::vector<int32_t> counts;
    while (c.pos < bytes.size()) counts.push_back(c.I32());
    // Long-trailer slots: shaders 1 at 0, C4D shaders 1 at 3, lights 1 at 12. The light's
    // parameter count of 3 does not affect any trailer slot.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  }
}

TEST(KovexWriter, TrailerHoldsTheCountsOfTheVersion) {
  std::vector<int32_t> versions(kTableVersions.begin(), kTableVersions.end());
  // The unknown number 20002 lays out as a pre-2.20 file, so it must get the 13-count trailer.
  versions.push_back(20002);
  for (int32_t v : versions) {
    for (bool dbl : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(v) + (dbl ? " double" : " single"));
      const Scene s = MakeEveryBlockScene(v, dbl);
      FieldMap map;
      const std::vector<uint8_t> bytes = Write(s, &map);
      const bool wide = v >= kV220;
      auto n = [](const auto& records) { return int32_t(records.size()); };
      // Builds the expected slot order: the C4D shader count is inserted after the internal
      // shaders and the camera-set count before the cameras, but only for wide trailers.
      std::vector<int32_t> expected = {n(s.shaders), n(s.textures), n(s.internalShaders)};
      if (wide) expected.push_back(n(s.c4dShaders));
      for (int32_t k : {n(s.classes), n(s.stories), n(s.layers), n(s.elements), n(s.points),
                        n(s.uvws), n(s.normals), n(s.polygons), n(s.lights)}) {
        expected.push_back(k);
      }
      if (wide) expected.push_back(n(s.cameraSets));
      expected.push_back(n(s.cameras));

      // Reads the trailer from its end back, 13 or 15 counts, and also checks that the field map
      // places it there.
      Cursor c{bytes, bytes.size() - expected.size() * 4};
      EXPECT_EQ(c.pos, FieldAt(map, "trailer").offset);
      std::vector<int32_t> got;
      while (c.pos < bytes.size()) got.push_back(c.I32());
      EXPECT_EQ(got, expected);
      // Blocks the version lacks are not written at all.
      EXPECT_EQ(map.count("c4dShaders"), wide ? 1u : 0u);
      EXPECT_EQ(map.count("cameraSets"), wide ? 1u : 0u);
      EXPECT_EQ(map.count("materialMode"), wide ? 1u : 0u);
    }
  }
}

TEST(KovexWriter, TrailerOverridesAndGap) {
  Scene s = MakeBoxScene(kV213, true);
  // A negative count is written as given. The writer does not check it.
  s.counts.points = -1;
  s.counts.cameras = 1000000;
  // A short trailer has no C4D slot, so this override must vanish rather than shift the other
  // counts.
  s.counts.c4dShaders = 99;  // no slot before 2.20
  s.gap = {0xAA, 0xBB, 0xCC};
  FieldMap map;
  std::vector<uint8_t> bytes = Write(s, &map);
  ASSERT_EQ(FieldAt(map, "trailer").size, 52u);
  // The 3 gap bytes sit directly before the trailer.
  EXPECT_EQ(FieldAt(map, "gap").offset + 3, FieldAt(map, "trailer").offset);
  // The gap begins right after the box's elements, points, UVW entries and polygons laid back to
  // back. The box scene's empty normals, lights and cameras add no bytes in between.
  EXPECT_EQ(FieldAt(map, "gap").offset, FieldAt(map, "elements").offset +
                                            FieldAt(map, "elements").size +
                                            FieldAt(map, "points").size +
                                            FieldAt(map, "uvws").size +
                                            FieldAt(map, "polygons").size);
  Cursor c{bytes, bytes.size() - 52};
  std::vector<int32_t> got;
  while (c.pos < bytes.size()) got.push_back(c.I32());
  // The 13 short slots with the overrides applied: points -1 and cameras 1000000. The box's 6 UVW
  // entries and 6 polygons sit at slots 8 and 10.
  EXPECT_EQ(got, (std::vector<int32_t>{1, 0, 0, 1, 1, 1, 1, -1, 6, 0, 6, 0, 1000000}));
  // The last gap byte is the one just before the 52-byte trailer.
  EXPECT_EQ(bytes[bytes.size() - 53], 0xCC);

  // A wide trailer on a 2.13 file and a narrow one on a 2.20 file, for trailer-size tests.
  // The 2.13 body has no C4D shaders or camera sets, so their slots count 0.
  Scene wide = MakeEveryBlockScene(kV213, true);
  wide.longTrailer = true;
  bytes = Write(wide);
  // Two more 4-byte counts make the file 8 bytes longer, and the body stays unchanged.
  ASSERT_EQ(bytes.size(), Write(MakeEveryBlockScene(kV213, true)).size() + 8);
  Cursor w{bytes, bytes.size() - 60};
  got.clear();
  while (w.pos < bytes.size()) got.push_back(w.I32());
  EXPECT_EQ(got[0], int32_t(wide.shaders.size()));
  EXPECT_EQ(got[3], 0);
  EXPECT_EQ(got[13], 0);
  // The camera count stays in the last slot of the long trailer.
  EXPECT_EQ(got[14], int32_t(wide.cameras.size()));
  Scene narrow = MakeBoxScene(kV220, true);
  narrow.longTrailer = false;
  // Forcing the short trailer on a 2.20 file drops two counts, so the file is 8 bytes shorter.
  EXPECT_EQ(Write(narrow).size(), Write(MakeBoxScene(kV220, true)).size() - 8);
}

using Names = std::vector<std::string>;

// With no parent, a top-level name has neither '.' nor '['. Otherwise the name must start with the
// parent plus a '.' and contain no further '.'. For the parent "elements[2]", the name
// "elements[2].position" qualifies, "elements[20].x" fails at the '0', and
// "elements[2].name.length" fails at its second dot.
bool IsTopLevel(const std::string& name, const std::string& parent) {
  if (parent.empty()) return name.find_first_of(".[") == std::string::npos;
  if (name.size() <= parent.size() + 1 || name.compare(0, parent.size(), parent) != 0 ||
      name[parent.size()] != '.') {
    return false;
  }
  return name.find('.', parent.size() + 1) == std::string::npos;
}

// The direct children of `parent`, in file order; they must cover it without gaps.
std::vector<std::string> Children(const FieldMap& map, const std::string& parent) {
  std::vector<std::pair<size_t, std::string>> kids;
  for (const auto& [name, f] : map) {
    if (IsTopLevel(name, parent)) {
      kids.push_back({f.offset, name.substr(parent.empty() ? 0 : parent.size() + 1)});
    }
  }
  std::sort(kids.begin(), kids.end());
  // The top level has no range of its own, so it starts at 0 and its end is left unchecked here.
  // ExpectFieldsTile checks the end of the file.
  const Field whole = parent.empty() ? Field{0, 0} : FieldAt(map, parent);
  size_t at = whole.offset;
  std::vector<std::string> names;
  for (const auto& [offset, name] : kids) {
    const Field& f = FieldAt(map, parent.empty() ? name : parent + "." + name);
    EXPECT_EQ(f.offset, at) << parent << " . " << name;
    at = f.offset + f.size;
    names.push_back(name);
  }
  if (!parent.empty()) {
    EXPECT_EQ(at, whole.offset + whole.size) << parent;
  }
  return names;
}

// Every named range is exactly its named parts back to back, and the top-level ranges are
// the whole file, so no byte goes unnamed and no two fields overlap.
void ExpectFieldsTile(const FieldMap& map, size_t fileSize) {
  std::map<std::string, std::vector<std::pair<size_t, std::string>>> parts;
  for (const auto& [name, f] : map) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
      parts[name.substr(0, dot)].push_back({f.offset, name});
    } else if (const size_t open = name.find('['); open != std::string::npos) {
      parts[name.substr(0, open)].push_back({f.offset, name});  // a record of its block
    } else {
      parts[""].push_back({f.offset, name});
    }
  }
  for (auto& [parent, kids] : parts) {
    std::sort(kids.begin(), kids.end());
    // FieldAt throws for a group whose parent has no entry of its own, so every prefix that has
    // parts must also be named as a whole.
    const Field whole = parent.empty() ? Field{0, fileSize} : FieldAt(map, parent);
    size_t at = whole.offset;
    for (const auto& [offset, name] : kids) {
      EXPECT_EQ(offset, at) << name;
      at = offset + FieldAt(map, name).size;
    }
    EXPECT_EQ(at, whole.offset + whole.size) << "parts of \"" << parent << "\"";
  }
}

TEST(KovexWriter, FieldMapCoversEveryByteOfEveryVersion) {
  for (int32_t v : kTableVersions) {
    for (bool dbl : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(v) + (dbl ? " double" : " single"));
      Scene s = MakeEveryBlockScene(v, dbl);
      // A non-empty gap makes sure the gap field, too, has to fit between the body and the
      // trailer.
      s.gap = {1, 2};
      FieldMap map;
      const std::vector<uint8_t> bytes = Write(s, &map);
      ExpectFieldsTile(map, bytes.size());
      const Names top = Children(map, "");
      ASSERT_GE(top.size(), 2u);
      EXPECT_EQ(top.front(), "header");
      EXPECT_EQ(top.back(), "trailer");
    }
  }
}

TEST(KovexWriter, RecordFieldsFollowTheVersion) {
  // Before 2.11 an instance has no name at all. From 2.11 to 2.20 the name sits after baseHeight,
  // inside the instance part.
  const Names instanceBase = {"layerIndex", "classIndex", "storyIndex", "isInstance", "baseName",
                              "position", "angle", "sizeA", "sizeB", "mirrored", "baseSizeA",
                              "baseSizeB", "height", "baseHeight"};
  auto with = [](Names n, std::initializer_list<std::string> more) {
    n.insert(n.end(), more);
    return n;
  };
  Names instance250 = with(instanceBase, {"instanceFlag"});
  // In 2.50 the name moves to just after storyIndex (position 3), and instanceFlag stays last.
  instance250.insert(instance250.begin() + 3, "name");
  const Names light210 = {"type", "name", "ignoredA", "ignoredB", "positionPoint", "colourPoint",
                          "shadowType", "brightness", "valueA", "innerAngle", "outerAngle",
                          "ignoredValue", "valueB", "valueC", "valueD", "targetPoint"};
  const Names light220 = {"elementIndex", "type", "name", "lightNumber", "colour", "position",
                          "target", "shadowType", "brightness", "valueA", "innerAngle",
                          "outerAngle", "ignoredValue", "valueB", "valueC", "valueD", "params"};
  const Names texturePart = {"hasTexture", "textureFile", "textureAngle", "textureWidth",
                             "textureHeight", "bump", "alpha"};
  Names surfacePart = {"hasSurface", "transparency", "surfaceValue"};
  // Each of the 11 surface values is its own field, so a missing or extra Real would show as a
  // wrong name list.
  for (int k = 0; k < 11; ++k) surfacePart.push_back("surfaceValues[" + std::to_string(k) + "]");
  auto join = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  struct Row {
    int32_t version;
    std::string record;
    Names fields;
  };
  // elements[2] of the every-block scene is an instance and elements[0] is not. A 2.20
  // non-instance has no name, because the name lives inside the instance part up to 2.20.
  // internalShaders[2] lacks the texture part, and internalShaders[3] lacks both parts. A type-0
  // entry carries only its name and type.
  const std::vector<Row> rows = {
      {kV206, "elements[2]", instanceBase},
      {kV210, "elements[2]", instanceBase},
      {kV211, "elements[2]", with(instanceBase, {"name"})},
      {kV213, "elements[2]", with(instanceBase, {"name"})},
      {kV220, "elements[2]", with(instanceBase, {"name", "instanceFlag"})},
      {kV250, "elements[2]", instance250},
      {kV220, "elements[0]", {"layerIndex", "classIndex", "storyIndex", "isInstance"}},
      {kV250, "elements[0]", {"layerIndex", "classIndex", "storyIndex", "name", "isInstance"}},
      {kV210, "internalShaders[0]", join(texturePart, surfacePart)},
      {kV211, "internalShaders[0]", join(with(texturePart, {"mirrorX", "mirrorY"}), surfacePart)},
      {kV211, "internalShaders[2]", join({"hasTexture"}, surfacePart)},
      {kV211, "internalShaders[3]", {"hasTexture", "hasSurface"}},
      {kV211, "classes[0]", {"name"}},
      {kV212, "classes[0]", {"type", "name"}},
      {kV210, "lights[0]", light210},
      {kV213, "lights[0]", light210},
      {kV220, "lights[0]", light220},
      {kV250, "lights[0]", light220},
      {kV213, "cameras[0]", {"name", "positionPoint", "targetPoint", "fieldOfView"}},
      {kV220, "cameras[0]",
       {"name", "number", "text", "position", "target", "fieldOfView", "roll", "setIndex"}},
      {kV250, "textures[0]", {"name", "file", "dataSize", "data"}},
      {kV250, "stories[1]", {"number", "name", "level", "height"}},
      {kV250, "uvws[0]", {"cornerCount", "corners[0]", "corners[1]", "corners[2]", "corners[3]"}},
      {kV250, "polygons[7]",
       {"shader", "element", "cornerCount", "indices[0]", "indices[1]", "indices[2]",
        "indices[3]", "indices[4]"}},
      {kV250, "lights[0].params.entries[0]", {"name", "valueType", "rows", "cols", "cells[0]",
                                              "cells[1]", "cells[2]"}},
      {kV250, "c4dShaders[0].entries[2]", {"name", "valueType", "text"}},
      {kV250, "c4dShaders[0].entries[6]", {"name", "valueType"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.record + " of " + std::to_string(r.version));
    FieldMap map;
    // Every row uses double precision. Only the field names and their order are compared, and
    // Children also checks that they fill the record.
    Write(MakeEveryBlockScene(r.version, true), &map);
    EXPECT_EQ(Children(map, r.record), r.fields);
  }
}

// The pre-2.20 record forms, decoded field by field: instance with its name inside, a class
// with its type, an internal shader with mirror flags, and lights and cameras that name points.
TEST(KovexWriter, Version213RecordsByHand) {
  Scene s = NewScene(kV213, false);
  s.header.infoNumber = 5;
  InternalShader is;
  is.hasTexture = true;
  is.textureFile = "t.jpg";
  is.textureAngle = 45;
  is.textureWidth = 2;
  is.textureHeight = 3;
  is.bump = true;
  // Only mirrorY is set, so the byte order of the mirror flags shows in the read below: mirrorX 0,
  // then mirrorY 1.
  is.mirrorY = true;
  is.hasSurface = true;
  is.transparency = 0.5;
  is.surfaceValue = 0.25;
  for (size_t k = 0; k < 11; ++k) is.surfaceValues[k] = double(k) + 1;
  s.internalShaders = {is};
  // The class type 44 is written before the name from 2.12 on.
  s.classes = {{44, "Door"}};
  Element el;
  el.layerIndex = 3;
  el.classIndex = 4;
  el.storyIndex = 5;
  el.name = "Door 1";
  el.isInstance = true;
  el.baseName = "Door";
  el.position = {1, 2, 3};
  el.angle = 90;
  el.sizeA = 4;
  el.sizeB = 5;
  el.mirrored = true;
  el.baseSizeA = 6;
  el.baseSizeB = 7;
  el.height = 8;
  el.baseHeight = 9;
  s.elements = {el};
  Light l;
  l.type = 1;
  l.name = "Lamp";
  l.ignoredA = 11;
  l.ignoredB = 12;
  l.positionPoint = 13;
  l.colourPoint = 14;
  l.shadowType = 15;
  l.brightness = 16;
  l.valueA = 17;
  l.innerAngle = 18;
  l.outerAngle = 19;
  l.ignoredValue = 20;
  l.valueB = 21;
  l.valueC = 22;
  l.valueD = 23;
  l.targetPoint = 24;
  l.params.entries = {ParamEntry::Real("C4D_A_B", 1)};  // no parameter block before 2.20
  s.lights = {l};
  // A 2.13 file has no camera-set block, so this set must not be written anywhere.
  s.cameraSets = {"ignored before 2.20"};
  Camera cam;
  cam.name = "Cam";
  cam.positionPoint = 31;
  cam.targetPoint = 32;
  cam.fieldOfView = 33;
  s.cameras = {cam};
  const std::vector<uint8_t> bytes = Write(s);

  Cursor c{bytes};
  ReadHeaderAndPrelude(c, s);
  // With no shaders or textures, the first body bytes are the internal shader: hasTexture, file,
  // angle, width, height, then five flag bytes.
  EXPECT_EQ(c.U8(), 1);
  EXPECT_EQ(c.Str(), Z("t.jpg"));
  for (double v : {45.0, 2.0, 3.0}) EXPECT_EQ(c.Real(false), v);
  for (int v : {1, 0, 0, 1, 1}) EXPECT_EQ(c.U8(), v);  // bump, alpha, mirrorX, mirrorY, surface
  for (double v : {0.5, 0.25}) EXPECT_EQ(c.Real(false), v);
  for (size_t k = 0; k < 11; ++k) EXPECT_EQ(c.Real(false), double(k) + 1);

  EXPECT_EQ(c.I32(), 44);
  EXPECT_EQ(c.Str(), Z("Door"));

  // The layer, class and story indices point at empty blocks and are still written as given. In
  // 2.13 the instance name comes last.
  for (int32_t v : {3, 4, 5}) EXPECT_EQ(c.I32(), v);
  EXPECT_EQ(c.U8(), 1);
  EXPECT_EQ(c.Str(), Z("Door"));
  for (double v : {1.0, 2.0, 3.0, 90.0, 4.0, 5.0}) EXPECT_EQ(c.Real(false), v);
  EXPECT_EQ(c.U8(), 1);
  for (double v : {6.0, 7.0, 8.0, 9.0}) EXPECT_EQ(c.Real(false), v);
  EXPECT_EQ(c.Str(), Z("Door 1"));

  // The pre-2.20 light form keeps two ignored ints and three point indices in place of the colour,
  // position and target vectors.
  EXPECT_EQ(c.I32(), 1);
  EXPECT_EQ(c.Str(), Z("Lamp"));
  for (int32_t v : {11, 12, 13, 14, 15}) EXPECT_EQ(c.I32(), v);
  for (double v : {16.0, 17.0, 18.0, 19.0, 20.0, 21.0, 22.0, 23.0}) EXPECT_EQ(c.Real(false), v);
  EXPECT_EQ(c.I32(), 24);

  EXPECT_EQ(c.Str(), Z("Cam"));
  EXPECT_EQ(c.I32(), 31);
  EXPECT_EQ(c.I32(), 32);
  EXPECT_EQ(c.Real(false), 33.0);

  std::vector<int32_t> counts;
  while (c.pos < bytes.size()) counts.push_back(c.I32());
  // Short trailer: internal shaders 1 at slot 2, classes 1 at slot 3, elements 1 at slot 6, lights
  // 1 at slot 11, cameras 1 at slot 12.
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1}));
}

struct StringCase {
  std::string text;
  bool terminate;
  int32_t length;
};

TEST(KovexWriter, StringLengthsCountTheTerminatorUnlessTurnedOff) {
  const std::string longText(2000, 'x');
  // Lengths count bytes, not characters. The text with an embedded zero keeps all 5 bytes plus the
  // terminator, and the UTF-8 text has 5 bytes (2 + 1 + 2) plus the terminator, giving 6.
  const std::vector<StringCase> cases = {
      {"", true, 1},           {"", false, 0},          {"abc", true, 4},
      {"abc", false, 3},       {std::string("ab\0cd", 5), true, 6},
      {longText, true, 2001},  {"\xC3\xA9t\xC3\xA9", true, 6},
  };
  for (const StringCase& sc : cases) {
    SCOPED_TRACE(std::to_string(sc.text.size()) + (sc.terminate ? " terminated" : " bare"));
    Scene s = NewScene(kV250, true);
    s.header.textA = sc.text;
    s.terminateTexts = sc.terminate;
    const std::vector<uint8_t> bytes = Write(s);
    // textA sits right after the version, at 8 + 256 + 4 = 268.
    Cursor c{bytes, 268};
    EXPECT_EQ(c.I32(), sc.length);
    EXPECT_EQ(c.Raw(size_t(sc.length)), sc.terminate ? Z(sc.text) : sc.text);
    // Reading info right after checks that the length matched the bytes written, so nothing was
    // left over or overlapped.
    EXPECT_EQ(c.Str(), sc.terminate ? Z(s.header.info) : s.header.info);  // next field intact
  }
}

TEST(KovexWriter, EmbeddedTexture) {
  Scene s = NewScene(kV250, true);
  const std::vector<uint8_t> tiff = TinyTiff(10, 20, 30);
  // The second texture has a 40-byte name, which must be cut to 32 bytes. Its dataSize says 1000
  // while only 3 data bytes are given.
  s.textures = {{"wood", "wood.tif", tiff, std::nullopt},
                {std::string(40, 'n'), "big.png", {1, 2, 3}, 1000u}};
  FieldMap map;
  const std::vector<uint8_t> bytes = Write(s, &map);
  Cursor c{bytes, FieldAt(map, "textures").offset};
  EXPECT_EQ(c.Raw(32), "wood" + std::string(28, '\0'));
  EXPECT_EQ(c.Str(), Z("wood.tif"));
  // The data size is an unsigned 32-bit count, followed directly by the raw bytes.
  EXPECT_EQ(c.U32(), tiff.size());
  EXPECT_EQ(c.Raw(tiff.size()), std::string(tiff.begin(), tiff.end()));
  EXPECT_EQ(c.Raw(32), std::string(32, 'n'));  // cut, with no terminator
  EXPECT_EQ(c.Str(), Z("big.png"));
  EXPECT_EQ(c.U32(), 1000u);  // the size as told, the bytes as given
  EXPECT_EQ(c.Raw(3), std::string("\1\2\3", 3));
  // Textures are the last non-empty block in this scene, so the trailer must start where the
  // second texture ends.
  EXPECT_EQ(c.pos, FieldAt(map, "trailer").offset);

  // The image is a baseline TIFF whose one strip holds the three samples.
  Cursor t{tiff};
  // A little-endian TIFF begins with "II" and the number 42, whose low byte is '*'.
  EXPECT_EQ(t.Raw(4), std::string("II*\0", 4));
  // The next 4 bytes give the offset of the first image file directory, so the cursor jumps there.
  t.pos = t.U32();
  // The entry count has 16 bits. The read takes 4 bytes and keeps the low 2, and the step back
  // puts the cursor on the first 12-byte entry.
  const uint32_t entries = t.U32() & 0xFFFF;
  t.pos -= 2;
  uint32_t stripOffset = 0, stripBytes = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    // Each entry is a 16-bit tag and type, a 32-bit count and a 32-bit value, so the low half of
    // the first word is the tag.
    const uint32_t tagAndType = t.U32();
    t.U32();
    const uint32_t value = t.U32();
    // Tag 273 holds the strip offsets and tag 279 the strip byte counts. With one strip, each
    // value fits in the entry itself.
    if ((tagAndType & 0xFFFF) == 273) stripOffset = value;
    if ((tagAndType & 0xFFFF) == 279) stripBytes = value;
  }
  // A 1 × 1 RGB image has one strip of 3 bytes, one per sample.
  ASSERT_EQ(stripBytes, 3u);
  ASSERT_EQ(stripOffset + 3, tiff.size());
  EXPECT_EQ(tiff[stripOffset], 10);
  EXPECT_EQ(tiff[stripOffset + 2], 30);
}

TEST(KovexWriter, OverwriteChangesOnlyTheFieldLittleEndian) {
  for (bool dbl : {false, true}) {
    SCOPED_TRACE(dbl ? "double" : "single");
    FieldMap map;
    std::vector<uint8_t> bytes = Write(MakeBoxScene(kV220, dbl), &map);
    std::vector<uint8_t> expected = bytes;
    // Applies the expected bytes to the copy, so a single comparison at the end proves no byte
    // outside the patched fields changed.
    auto patch = [&](const std::string& field, std::vector<uint8_t> value) {
      const Field& f = FieldAt(map, field);
      // The patch must have exactly the width of its field, so a test value of the wrong width
      // fails at once.
      ASSERT_EQ(f.size, value.size()) << field;
      std::copy(value.begin(), value.end(), expected.begin() + std::ptrdiff_t(f.offset));
    };

    // -5 as a 32-bit two's complement value is 0xFFFFFFFB, stored low byte first.
    Overwrite(bytes, FieldAt(map, "trailer.pointCount").offset, int32_t(-5));
    patch("trailer.pointCount", {0xFB, 0xFF, 0xFF, 0xFF});
    Overwrite(bytes, FieldAt(map, "polygons[2].cornerCount").offset, 0x80000001u);
    patch("polygons[2].cornerCount", {0x01, 0x00, 0x00, 0x80});
    // 2.5 is 0x40200000 as a float and 0x4004000000000000 as a double, each written low byte
    // first. The field's size selects the width.
    OverwriteReal(bytes, FieldAt(map, "points[3].y"), 2.5);
    if (dbl) {
      patch("points[3].y", {0, 0, 0, 0, 0, 0, 0x04, 0x40});
    } else {
      patch("points[3].y", {0, 0, 0x20, 0x40});
    }
    // The 7-character view overwrites 7 bytes only, so the 8th magic byte keeps its zero.
    Overwrite(bytes, FieldAt(map, "header.magic").offset, std::string_view("KOVXBIM"));
    patch("header.magic", {'K', 'O', 'V', 'X', 'B', 'I', 'M', 0});
    OverwriteByte(bytes, FieldAt(map, "header.utf8").offset, 7);
    patch("header.utf8", {7});
    // Raw bytes may cover part of a field: here the first 2 of the 4 length bytes.
    Overwrite(bytes, FieldAt(map, "shaders[0].name.length").offset, std::vector<uint8_t>{9, 9});
    expected[FieldAt(map, "shaders[0].name.length").offset] = 9;
    expected[FieldAt(map, "shaders[0].name.length").offset + 1] = 9;
    EXPECT_EQ(bytes, expected);

    // Writes that do not fit throw and leave the bytes alone.
    EXPECT_THROW(Overwrite(bytes, bytes.size() - 3, int32_t(1)), std::out_of_range);
    EXPECT_THROW(Overwrite(bytes, bytes.size() - 7, 1.0), std::out_of_range);
    // A huge offset must be rejected rather than wrap around when the width is added.
    EXPECT_THROW(Overwrite(bytes, size_t(-2), 1.0f), std::out_of_range);
    EXPECT_THROW(Overwrite(bytes, bytes.size(), std::string_view("x")), std::out_of_range);
    // A field that is neither 4 nor 8 bytes wide is a different error, std::invalid_argument, not
    // std::out_of_range.
    EXPECT_THROW(OverwriteReal(bytes, Field{0, 2}, 1.0), std::invalid_argument);
    EXPECT_EQ(bytes, expected);
  }
}

TEST(KovexWriter, TruncateAndFieldLookup) {
  FieldMap map;
  std::vector<uint8_t> bytes = Write(MakeBoxScene(kV250, true), &map);
  const std::vector<uint8_t> original = bytes;
  // Cutting 3 bytes into a point leaves a partial Real at the end of the file.
  const size_t cut = FieldAt(map, "points[4]").offset + 3;  // inside a Real
  Truncate(bytes, cut);
  ASSERT_EQ(bytes.size(), cut);
  // The bytes that are kept equal the original prefix.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), original.begin()));
  // Truncate only shortens the file: a size above the current one throws.
  EXPECT_THROW(Truncate(bytes, cut + 1), std::out_of_range);
  Truncate(bytes, 0);
  EXPECT_TRUE(bytes.empty());

  try {
    // The box has 8 points, so index 8 is absent. The error text must name the field that was
    // missing.
    FieldAt(map, "points[8].x");
    ADD_FAILURE() << "a missing field was found";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("points[8].x"), std::string::npos);
  }
}

TEST(KovexWriter, BoxIsClosedAndFacesOutward) {
  const Scene s = MakeBoxScene(kV250, true);
  ASSERT_EQ(s.points.size(), 8u);
  ASSERT_EQ(s.polygons.size(), 6u);
  ASSERT_EQ(s.uvws.size(), 6u);
  // The directed edges of all faces. A multiset keeps duplicates, so an edge walked twice in the
  // same direction shows.
  std::multiset<std::pair<int32_t, int32_t>> edges;
  double volume6 = 0;  // six times the signed volume
  for (size_t i = 0; i < s.polygons.size(); ++i) {
    const std::vector<int32_t>& q = s.polygons[i].indices;
    ASSERT_EQ(q.size(), 4u);
    ASSERT_EQ(s.uvws[i].corners.size(), 4u);
    for (size_t k = 0; k < 4; ++k) edges.insert({q[k], q[(k + 1) % 4]});
    // Splits each quad into the triangles (0, 1, 2) and (0, 2, 3). The sum of the triple products
    // a · (b × c) over a closed surface is 6 times its signed volume.
    for (size_t k = 1; k + 1 < 4; ++k) {
      const Vec3 &a = s.points[q[0]], &b = s.points[q[k]], &c = s.points[q[k + 1]];
      volume6 += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                 a.z * (b.x * c.y - b.y * c.x);
    }
  }
  // Every edge is walked once each way: closed and consistently wound.
  for (const auto& [from, to] : edges) {
    // Each directed edge appears once and its reverse once, so each edge joins exactly two faces
    // with opposite winding.
    EXPECT_EQ(edges.count({from, to}), 1u);
    EXPECT_EQ(edges.count({to, from}), 1u);
  }
  // A unit box wound outward gives 6 × 1 = 6. Inward winding would give -6.
  EXPECT_DOUBLE_EQ(volume6, 6.0);
  EXPECT_EQ(s.bounds, (std::array<double, 6>{0, 0, 0, 1, 1, 1}));
}

TEST(KovexWriter, GridScene) {
  const Scene s = MakeGridScene(3, 4, kV250, true);
  ASSERT_EQ(s.elements.size(), 3u);
  // Each element has its own 2 × (4 + 1) = 10 points, and 3 elements give 30.
  ASSERT_EQ(s.points.size(), 3u * 2 * 5);
  ASSERT_EQ(s.polygons.size(), 12u);
  ASSERT_EQ(s.uvws.size(), 12u);
  for (size_t i = 0; i < s.polygons.size(); ++i) {
    const Polygon& p = s.polygons[i];
    // With 4 quads per element, polygon i belongs to element i / 4.
    const int32_t e = int32_t(i / 4);
    EXPECT_EQ(p.element, e);
    ASSERT_EQ(p.indices.size(), 4u);
    EXPECT_EQ(s.uvws[i].corners.size(), 4u);
    // An element's quads use its own points, and neighbouring quads share an edge.
    for (int32_t k : p.indices) {
      // Element e owns points e × 10 through e × 10 + 9.
      EXPECT_GE(k, e * 10);
      EXPECT_LT(k, e * 10 + 10);
    }
    if (i % 4) {
      // Checks one shared corner: a quad's first corner is the previous quad's second corner.
      EXPECT_EQ(p.indices[0], s.polygons[i - 1].indices[1]);
    }
  }
  FieldMap map;
  const std::vector<uint8_t> bytes = Write(s, &map);
  // From the element count the trailer reads elements 3, points 30, then UVW entries 12.
  Cursor c{bytes, FieldAt(map, "trailer.elementCount").offset};
  EXPECT_EQ(c.I32(), 3);
  EXPECT_EQ(c.I32(), 30);
  EXPECT_EQ(c.I32(), 12);
  EXPECT_EQ(FieldAt(map, "points[0].x").size, 8u);

  // Zero elements give a scene with no points, polygons or elements at all.
  const Scene empty = MakeGridScene(0, 5);
  EXPECT_TRUE(empty.points.empty() && empty.polygons.empty() && empty.elements.empty());
}

// Later tests build on this scene as a valid file: every index must stay within its block.
TEST(KovexWriter, EveryBlockSceneIsConsistent) {
  for (int32_t v : kAcceptedVersions) {
    SCOPED_TRACE(v);
    const Scene s = MakeEveryBlockScene(v, true);
    // Accepts i in [0, n), so it rejects negative indices and indices one past the end.
    auto within = [](int32_t i, size_t n) { return i >= 0 && size_t(i) < n; };
    std::set<size_t> corners;
    ASSERT_EQ(s.polygons.size(), s.uvws.size());
    for (size_t i = 0; i < s.polygons.size(); ++i) {
      const Polygon& p = s.polygons[i];
      EXPECT_TRUE(within(p.shader, s.shaders.size()));
      EXPECT_TRUE(within(p.element, s.elements.size()));
      EXPECT_EQ(p.indices.size(), s.uvws[i].corners.size());
      for (int32_t k : p.indices) EXPECT_TRUE(within(k, s.points.size()));
      corners.insert(p.indices.size());
    }
    // The scene must contain polygons with 3, 4, 5 and 6 corners.
    EXPECT_EQ(corners, (std::set<size_t>{3, 4, 5, 6}));
    for (const Element& e : s.elements) {
      EXPECT_TRUE(within(e.layerIndex, s.layers.size()));
      EXPECT_TRUE(within(e.classIndex, s.classes.size()));
      EXPECT_TRUE(within(e.storyIndex, s.stories.size()));
    }
    for (const Light& l : s.lights) {
      // -1 means the light is attached to no element.
      EXPECT_TRUE(l.elementIndex == -1 || within(l.elementIndex, s.elements.size()));
      // The point indices are checked in every version, even though they are written only before
      // 2.20.
      for (int32_t k : {l.positionPoint, l.colourPoint, l.targetPoint}) {
        EXPECT_TRUE(within(k, s.points.size()));
      }
    }
    for (const Camera& c : s.cameras) {
      EXPECT_TRUE(c.setIndex == -1 || within(c.setIndex, s.cameraSets.size()));
      EXPECT_TRUE(within(c.positionPoint, s.points.size()));
      EXPECT_TRUE(within(c.targetPoint, s.points.size()));
    }
    // Block i belongs to shader i, so there can be no more blocks than shaders.
    EXPECT_LE(s.c4dShaders.size(), s.shaders.size());
    std::set<int32_t> kinds, types;
    for (const Shader& sh : s.shaders) kinds.insert(sh.kind);
    for (const ParamBlock& b : s.c4dShaders) {
      for (const ParamEntry& p : b.entries) types.insert(p.valueType);
    }
    EXPECT_EQ(kinds, (std::set<int32_t>{0, 1, 2, 3}));
    // Together the parameter blocks must use all five value types, 0 to 4.
    EXPECT_EQ(types, (std::set<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(std::any_of(s.elements.begin(), s.elements.end(),
                            [](const Element& e) { return e.isInstance; }));
  }
}

}  // namespace
}  // namespace kovex_test
