// Files that cannot be trusted: bad indices, counts and sizes, texts past their limits,
// truncated bodies, a cancel by the user and failed allocations.
#include <functional>
#include <limits>

#include "KOVEX_import_c4d_Results.h"
#include "host/ui.h"
#include "loader_fixture.h"

namespace kovex_test {
namespace {

// The result codes the reader and host return for a wrong value, for an early end of the file, and
// for a failed read.
constexpr Int32 kWrongValue = -100;
constexpr Int32 kFileEnd = -104;
constexpr Int32 kReadError = -3;
// The largest Int32, used to push byte-size products past 32 bits.
constexpr int32_t kMax = 2147483647;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using LoaderErrors = LoaderTest;

// One row of the table. edit changes the scene, Write records each field's offset, and patch
// changes the bytes found there. code is the expected result, and errorLine is the expected start
// of the only error line.
struct Malformed {
  const char* what;
  int32_t version;
  std::function<void(Scene&)> edit;  // on the scene before writing
  std::function<void(std::vector<uint8_t>&, const FieldMap&)> patch;  // on the written bytes
  Int32 code;
  const char* errorLine;  // the one "Error: " line expected, or null for none
};

// Writes a 32-bit integer over the field named, at the offset Write recorded.
void SetI32(std::vector<uint8_t>& bytes, const FieldMap& fields, const std::string& name, int32_t value) {
  Overwrite(bytes, FieldAt(fields, name).offset, value);
}

std::vector<Malformed> MalformedFiles() {
  // Captures the field name and value by copy, so the lambda outlives the call that built it.
  auto patch = [](std::string field, int32_t value) {
    return [field, value](std::vector<uint8_t>& b, const FieldMap& f) { SetI32(b, f, field, value); };
  };
  // Replaces light 0's parameters with one table of the given size and no cells, leaving the size
  // checks to the reader.
  auto table = [](int32_t rows, int32_t cols) {
    return [rows, cols](Scene& s) { s.lights[0].params.entries = {ParamEntry::Table("C4D_T_T", rows, cols, {})}; };
  };
  // Writes a Real into the named field; it passes the whole Field, not just its offset as SetI32
  // does.
  auto real = [](std::string field, double value) {
    return [field, value](std::vector<uint8_t>& b, const FieldMap& f) { OverwriteReal(b, FieldAt(f, field), value); };
  };
  // single makes a single-precision file. same leaves the scene as built, and none leaves the
  // bytes as written.
  auto single = [](Scene& s) { s.header.doublePrecision = false; };
  auto same = [](Scene&) {};
  auto none = [](std::vector<uint8_t>&, const FieldMap&) {};
  // The expected lines are matched as prefixes. The byte figures follow from record sizes: 1000000
  // points at 24 bytes, 100000000 UVW corners at 16, and 2147483647 polygon corners at 4, giving
  // 8589934588, past Int32. A 65536 by 65536 table has 2^32 cells, also past Int32.
  return {
      // Indices of polygons, elements, lights and cameras.
      {"polygon shader index", kV250, same, patch("polygons[0].shader", 5), kWrongValue,
       "Error: Polygon block, record 0: shader index 5 is out of range (5 records)"},
      {"polygon element index", kV250, same, patch("polygons[2].element", -1), kWrongValue,
       "Error: Polygon block, record 2: element index -1 is out of range (4 records)"},
      {"polygon point index", kV250, same, patch("polygons[7].indices[3]", 43), kWrongValue,
       "Error: Polygon block, record 7: point index 43 is out of range (43 records)"},
      {"element layer index", kV250, same, patch("elements[1].layerIndex", 2), kWrongValue,
       "Error: Element block, record 1: layer index 2 is out of range (2 records)"},
      {"element class index", kV212, same, patch("elements[0].classIndex", -1), kWrongValue,
       "Error: Element block, record 0: class index -1 is out of range (3 records)"},
      {"instance story index", kV220, same, patch("elements[2].storyIndex", 9), kWrongValue,
       "Error: Element block, record 2: story index 9 is out of range (2 records)"},
      {"light element index", kV220, same, patch("lights[0].elementIndex", 4), kWrongValue,
       "Error: Light block, record 0: element index 4 is out of range (4 records)"},
      {"light element index below -1", kV250, same, patch("lights[1].elementIndex", -2), kWrongValue,
       "Error: Light block, record 1: element index -2 is out of range (4 records)"},
      {"light position point", kV210, same, patch("lights[1].positionPoint", -1), kWrongValue,
       "Error: Light block, record 1: position point index -1 is out of range (43 records)"},
      {"light colour point", kV211, same, patch("lights[0].colourPoint", 1000000), kWrongValue,
       "Error: Light block, record 0: colour point index 1000000 is out of range (43 records)"},
      {"light target point", kV213, same, patch("lights[2].targetPoint", 43), kWrongValue,
       "Error: Light block, record 2: target point index 43 is out of range (43 records)"},
      {"camera set index", kV250, same, patch("cameras[1].setIndex", 2), kWrongValue,
       "Error: Camera block, record 1: camera set index 2 is out of range (2 records)"},
      {"camera target point", kV212, same, patch("cameras[0].targetPoint", 43), kWrongValue,
       "Error: Camera block, record 0: target point index 43 is out of range (43 records)"},
      {"more C4D shaders than shaders", kV220, [](Scene& s) { s.c4dShaders.resize(6); }, none, kWrongValue,
       "Error: C4D shader block: 6 C4D shaders for 5 shaders"},
      // Counts and sizes.
      {"negative point count", kV250, [](Scene& s) { s.counts.points = -1; }, none, kWrongValue,
       "Error: Point block: negative count -1"},
      {"negative shader count", kV210, [](Scene& s) { s.counts.shaders = -5; }, none, kWrongValue,
       "Error: Shader block: negative count -5"},
      {"point count beyond the file", kV250, [](Scene& s) { s.counts.points = 1000000; }, none, kFileEnd,
       "Error: Point block: 1000000 records need at least 24000000 bytes, the file has"},
      {"largest element count", kV250, [](Scene& s) { s.counts.elements = kMax; }, none, kFileEnd,
       "Error: Element block: 2147483647 records need at least"},
      {"largest camera set count", kV220, [](Scene& s) { s.counts.cameraSets = kMax; }, none, kFileEnd,
       "Error: Camera set block: 2147483647 records need at least"},
      {"negative UVW corner count", kV250, same, patch("uvws[3].cornerCount", -3), kWrongValue,
       "Error: Uvw block, record 3: negative corner count -3"},
      {"UVW corner count beyond the file", kV250, same, patch("uvws[3].cornerCount", 100000000), kFileEnd,
       "Error: Uvw block, record 3: 100000000 corners need 1600000000 bytes"},
      {"negative polygon corner count", kV250, same, patch("polygons[4].cornerCount", -4), kWrongValue,
       "Error: Polygon block, record 4: negative corner count -4"},
      {"largest polygon corner count", kV250, same, patch("polygons[4].cornerCount", kMax), kFileEnd,
       "Error: Polygon block, record 4: 2147483647 corners need 8589934588 bytes"},
      {"texture data beyond the file", kV250, same,
       [](std::vector<uint8_t>& b, const FieldMap& f) {
         // The size is written unsigned, and the message shows 4294967280, not a negative number.
         // This case returns the read error rather than kFileEnd.
         Overwrite(b, FieldAt(f, "textures[0].dataSize").offset, uint32_t{0xFFFFFFF0u});
       },
       kReadError, "Error: Texture block, record 0: texture data of 4294967280 bytes, the file has"},
      // Texts past their limits.
      {"String over 1024 bytes", kV250, same, patch("layers[1].name.length", 1025), kWrongValue,
       "Error: Layer block, record 1: text of 1025 bytes, at most 1024 allowed"},
      {"String over 256 bytes without the UTF-8 flag", kV250,
       [](Scene& s) {
         // Without the UTF-8 flag, 256 characters take 257 bytes, one over the limit; 255
         // characters are accepted in loader_body_test.
         s.header.utf8 = false;
         s.classes[2].name = std::string(256, 'c');
       },
       none, kWrongValue, "Error: Class block, record 2: text of 257 bytes, at most 256 allowed"},
      {"negative String length", kV250, same, patch("stories[1].name.length", -1), kWrongValue,
       "Error: Story block, record 1: text of -1 bytes, at most 1024 allowed"},
      {"CText over 256 bytes", kV250, same, patch("lights[0].params.entries[1].name.length", 257), kWrongValue,
       "Error: Light block, record 0: text of 257 bytes, at most 256 allowed"},
      {"negative CText length", kV250, same, patch("c4dShaders[0].entries[2].text.length", -9), kWrongValue,
       "Error: C4D shader block, record 0: text of -9 bytes, at most 256 allowed"},
      // Parameter blocks.
      {"negative entry count", kV250, same, patch("lights[2].params.count", -1), kWrongValue,
       "Error: Light block, record 2: parameter block with a negative entry count -1"},
      {"entry count beyond the file", kV250, same, patch("c4dShaders[1].count", 100000000), kFileEnd,
       "Error: C4D shader block, record 1: parameter block of 100000000 entries"},
      {"table of 0 rows", kV250, table(0, 0), none, kWrongValue,
       "Error: Light block, record 0: parameter table of 0 rows and 0 columns"},
      {"table of negative rows", kV250, table(-2, 3), none, kWrongValue,
       "Error: Light block, record 0: parameter table of -2 rows and 3 columns"},
      {"table whose cell count overflows", kV250, table(65536, 65536), none, kWrongValue,
       "Error: Light block, record 0: parameter table of 65536 rows and 65536 columns"},
      {"table beyond the file", kV250, table(1000000, 1), none, kFileEnd,
       "Error: Light block, record 0: parameter table of 1000000 cells"},
      // Reals that are not finite numbers, after scaling.
      {"NaN unit factor", kV250, same, real("header.unitFactor", kNaN), RESULT_ERR_HEADER,
       "Error: Header block: unit factor is not a finite number"},
      {"infinite bounding box", kV210, same, real("bounds[4]", kInf), kWrongValue,
       "Error: Bounding box block: maximum y is not a finite number"},
      {"bounding box whose centre overflows", kV250, same,
       [](std::vector<uint8_t>& b, const FieldMap& f) {
         // Each maximum is finite, but 1.7e308 + 1.7e308 exceeds the largest double. The x centre
         // becomes infinite, which the check after scaling catches.
         OverwriteReal(b, FieldAt(f, "bounds[0]"), 1.7e308);
         OverwriteReal(b, FieldAt(f, "bounds[3]"), 1.7e308);
       },
       kWrongValue, "Error: Bounding box block: centre x is not a finite number"},
      {"NaN shader colour", kV250, same, real("shaders[2].colour.z", kNaN), kWrongValue,
       "Error: Shader block, record 2: colour z is not a finite number"},
      {"infinite texture angle", kV211, same, real("internalShaders[0].textureAngle", -kInf), kWrongValue,
       "Error: Internal shader block, record 0: texture angle is not a finite number"},
      {"NaN surface value", kV250, same, real("internalShaders[2].surfaceValues[4]", kNaN), kWrongValue,
       "Error: Internal shader block, record 2: surface values is not a finite number"},
      {"NaN story level", kV212, same, real("stories[1].level", kNaN), kWrongValue,
       "Error: Story block, record 1: level is not a finite number"},
      {"NaN instance position", kV220, same, real("elements[2].position.y", kNaN), kWrongValue,
       "Error: Element block, record 2: position y is not a finite number"},
      {"infinite instance base height", kV250, same, real("elements[2].baseHeight", kInf), kWrongValue,
       "Error: Element block, record 2: base height is not a finite number"},
      {"NaN point in a single-precision file", kV250, single, real("points[5].y", kNaN), kWrongValue,
       "Error: Point block, record 5: point y is not a finite number"},
      {"NaN texture coordinate", kV250, same, real("uvws[1].corners[2].v", kNaN), kWrongValue,
       "Error: Uvw block, record 1: v is not a finite number"},
      {"infinite texture coordinate in a single-precision file", kV250, single, real("uvws[0].corners[0].u", kInf),
       kWrongValue, "Error: Uvw block, record 0: u is not a finite number"},
      {"infinite light brightness", kV213, same, real("lights[1].brightness", kInf), kWrongValue,
       "Error: Light block, record 1: brightness is not a finite number"},
      {"NaN light target", kV250, same, real("lights[0].target.z", kNaN), kWrongValue,
       "Error: Light block, record 0: target z is not a finite number"},
      {"infinite light falloff", kV220, single, real("lights[1].valueC", -kInf), kWrongValue,
       "Error: Light block, record 1: light value C is not a finite number"},
      {"NaN camera field of view", kV210, same, real("cameras[1].fieldOfView", kNaN), kWrongValue,
       "Error: Camera block, record 1: field of view is not a finite number"},
      {"infinite camera roll", kV250, same, real("cameras[0].roll", kInf), kWrongValue,
       "Error: Camera block, record 0: roll is not a finite number"},
      // Normals are not used, and parameter tables are mapped value by value.
      {"NaN normal", kV250, same, real("normals[0].x", kNaN), RESULT_OK, nullptr},
      {"NaN in a light parameter table", kV250, same, real("lights[0].params.entries[0].cells[1]", kNaN), RESULT_OK,
       nullptr},
      // Memory: records that would take more than 8 x the file's size + 64 MB.
      {"half a million internal shaders of 2 bytes", kV250,
       [](Scene& s) { s.internalShaders.resize(500000); }, none, kWrongValue,
       "Error: Internal shader block: the records would take"},
      // Entries the reader neither stores nor follows.
      {"two-corner polygon with wild indices", kV250,
       [](Scene& s) { AddPolygon(s, 99, -7, {1000000, -5}); }, none, RESULT_OK, nullptr},
      {"unknown light and shader kinds", kV250,
       [](Scene& s) {
         // Light type 17 and shader kind -3 load without error; ExpectScene maps type 17 to light
         // type 0.
         s.lights[0].type = 17;
         s.shaders[0].kind = -3;
       },
       none, RESULT_OK, nullptr},
  };
}

TEST_F(LoaderErrors, MalformedFiles) {
  for (const Malformed& row : MalformedFiles()) {
    SCOPED_TRACE(row.what);
    // Each row starts from the every-block scene of its version at the default Real width.
    Scene scene = MakeEveryBlockScene(row.version);
    row.edit(scene);
    FieldMap fields;
    std::vector<uint8_t> bytes = Write(scene, &fields);
    row.patch(bytes, fields);
    // Cleared before each load so that ErrorLines holds this row's lines only.
    transcript().Clear();
    EXPECT_EQ(Load(bytes), row.code);
    const std::vector<std::string> errors = ErrorLines();
    if (row.errorLine) {
      ASSERT_EQ(errors.size(), 1u);
      // rfind with position 0 finds a match only at the start, so this tests for a prefix.
      EXPECT_EQ(errors[0].rfind(row.errorLine, 0), 0u) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

// A body that runs into the trailer: the progress check after the last block sees it.
TEST_F(LoaderErrors, BodyRunningIntoTheTrailer) {
  Scene scene = MakeEveryBlockScene(kV210);
  FieldMap fields;
  std::vector<uint8_t> bytes = Write(scene, &fields);
  // The last camera's name takes 36 bytes more: its other fields come from the trailer.
  const Field& name = FieldAt(fields, "cameras[1].name.length");
  // 6 + 36 makes the name read 36 bytes past its own. Every read still succeeds, and only the
  // check after the last block finds the position wrong, without writing an error line.
  Overwrite(bytes, name.offset, int32_t{6 + 36});
  EXPECT_EQ(Load(bytes), kFileEnd);
  EXPECT_TRUE(ErrorLines().empty());
  // Both cameras were read before the position check refused the file.
  EXPECT_EQ(loader->cameraCount, 2);
}

// Reads past the end of the file record the host's read error; the next check returns it,
// not a result of the reader's own.
TEST_F(LoaderErrors, TruncatedBodyReturnsTheHostError) {
  Scene scene = MakeEveryBlockScene(kV210);
  FieldMap fields;
  std::vector<uint8_t> bytes = Write(scene, &fields);
  // The name of the last camera swallows the rest of the file but 2 bytes, so its point
  // indices are cut off by the end of the file.
  const Field length = FieldAt(fields, "cameras[1].name.length");
  // The name now ends 2 bytes before the file's end, so the next 4-byte read fails in the host and
  // its code is returned.
  Overwrite(bytes, length.offset, static_cast<int32_t>(bytes.size() - (length.offset + 4) - 2));
  EXPECT_EQ(Load(bytes), kReadError);
  EXPECT_TRUE(ErrorLines().empty());

  // A text that the end of the file cuts short is marked as a wrong value.
  bytes = Write(scene, &fields);
  // This time the text itself runs 10 bytes past the end, which the reader reports as a wrong
  // value.
  Overwrite(bytes, length.offset, static_cast<int32_t>(bytes.size() - (length.offset + 4) + 10));
  EXPECT_EQ(Load(bytes), kWrongValue);
  EXPECT_TRUE(ErrorLines().empty());
}

// Whatever the point at which a file ends, the reader refuses it with a code of its own or
// of the host, and holds nothing outside its arrays (the sanitizer build checks that).
TEST_F(LoaderErrors, CutAnywhere) {
  for (const Int32 version : {kV210, kV250}) {
    const std::vector<uint8_t> whole = Write(MakeEveryBlockScene(version, false));
    // Cuts every 37 bytes from 0 up to, but not including, the whole file, in a single-precision
    // file of each version.
    for (size_t size = 0; size < whole.size(); size += 37) {
      SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(size));
      std::vector<uint8_t> bytes = whole;
      Truncate(bytes, size);
      EXPECT_NE(Load(bytes), RESULT_OK);
    }
  }
}

TEST_F(LoaderErrors, CountsThatCannotBeRead) {
  // Without ReadInfo the loader takes the short trailer, which a file of 20 bytes cannot hold.
  Open(std::vector<uint8_t>(20, 'x'));
  EXPECT_EQ(loader->LoadFile(), RESULT_ERR_COUNTS);
  // A file with no bytes at all gets its own result.
  Open({});
  EXPECT_EQ(loader->LoadFile(), RESULT_ERR_EMPTY_FILE);
}

TEST_F(LoaderErrors, UnknownVersionInTheBody) {
  // ReadInfo saw 2.50; the body's second reading of the header does not.
  Scene scene = MakeEveryBlockScene(kV250);
  FieldMap fields;
  std::vector<uint8_t> bytes = Write(scene, &fields);
  Open(bytes);
  // ReadInfo succeeds on the 2.50 header before the version is changed in the bytes.
  ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
  Close();
  // LoadFile reads the header again and refuses the version written here.
  Overwrite(bytes, FieldAt(fields, "header.version").offset, int32_t{20006});
  Open(bytes);
  EXPECT_EQ(loader->LoadFile(), RESULT_ERR_VERSION_UNKNOWN);
}

TEST_F(LoaderErrors, EscapeConfirmedDuringThePoints) {
  const Scene scene = MakeGridScene(10, 400, kV250);  // 8020 points
  // Other keys pass the checks of the bounding box, the eight blocks before the points and
  // point 0; the Escape arrives at point 1000.
  for (int i = 0; i < 10; ++i) script().keyEvents.push_back('a');
  script().keyEvents.push_back(KEY_ESC);
  // Yes confirms the cancel, which gives -8.
  script().boxAnswers.push_back(GEMB_R_YES);
  EXPECT_EQ(Load(Write(scene)), -8);
  // Points 0 to 999 were read before the cancel, and the UVW block was never reached.
  EXPECT_EQ(loader->pointCount, 1000);
  EXPECT_EQ(loader->uvwCount, 0);
  const std::vector<std::string> lines = ConsoleLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CANCELED"), lines.end());
}

TEST_F(LoaderErrors, EscapeAnsweredNoReadsOn) {
  const Scene scene = MakeGridScene(10, 400, kV250);
  // The Escape is met at the first check; answered No, the load reads everything.
  script().keyEvents.push_back(KEY_ESC);
  script().boxAnswers.push_back(GEMB_R_NO);
  EXPECT_EQ(Load(Write(scene)), RESULT_OK);
  EXPECT_EQ(loader->polygonCount, 4000);
}

// Each allocation in turn fails: the load ends with the host's out-of-memory error or copes
// without the allocation, and frees what it has.
TEST_F(LoaderErrors, EveryFailedAllocation) {
  const std::vector<uint8_t> bytes = Write(MakeEveryBlockScene(kV250));
  Int32 failures = 0;
  // Fails the n-th host allocation for every n from 1 to 159, each time on a freshly opened file
  // that passed ReadInfo.
  for (Int64 n = 1; n < 160; ++n) {
    SCOPED_TRACE(n);
    Open(bytes);
    ASSERT_EQ(loader->ReadInfo(), RESULT_OK);
    host().FailAllocationAfter(n, headless::Host::Allocations::HostAllocatorOnly);
    const Int32 code = loader->LoadFile();
    // Set back with 0 right after the load, so the checks and the next Open are not affected.
    host().FailAllocationAfter(0);
    // Every outcome must be either success without the allocation or the host's out-of-memory code
    // -7.
    EXPECT_TRUE(code == RESULT_OK || code == -7) << code;
    if (code == -7) ++failures;
  }
  // More than ten of the n values must reach an allocation whose failure ends the load.
  EXPECT_GT(failures, 10);
}

}  // namespace
}  // namespace kovex_test
