// The memory allowance seen from outside: the runner's peak memory (its peak resident set,
// measured by a small helper whose child it is) while it imports files built to make the
// import's tables as large as they can be, under every grouping of the options dialog. Each
// import stays within 8 x the file's size + 64 MB plus the document's geometry, or is refused
// with the allowance's message. The tables the counts per story and class fill are large
// blocks that the host backs with huge pages, so a few triangles spread over them make them
// resident whole, as a real file's many polygons would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;
using kovex_test::Scene;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int32_t kSpreadTriangles = 64;
const std::string kRefusal = "bytes allowed for this file (8 x its size + 64 MB)";

struct Grouping {
  bool shader = false, story = false, cls = false, element = false;
};

std::string Name(const Grouping& g) {
  std::string name;
  for (const auto& [on, part] : {std::pair{g.shader, "shader"}, {g.story, "story"}, {g.cls, "class"}, {g.element, "element name"}})
    if (on) name += (name.empty() ? "" : " + ") + std::string(part);
  return name.empty() ? "no grouping" : name;
}

// Every combination of the four switches, with grouping by layer off.
std::vector<Grouping> EveryGrouping() {
  std::vector<Grouping> all;
  for (int bits = 0; bits < 16; ++bits) all.push_back({bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8)});
  return all;
}

std::vector<std::string> Flags(const Grouping& g) {
  auto set = [](int id, bool on) { return std::to_string(id) + (on ? "=1" : "=0"); };
  return {"--set", set(12104, g.shader), "--set", set(12101, g.story), "--set", set(12102, g.cls),
          "--set", set(12110, g.element), "--set", set(12103, false)};
}

// `n` shaders, stories and classes (single precision, short names), and 64 elements of one
// triangle each, element k on story and class k x n / 64 and shader k x n / 64: each 2 MB of
// the shader x story and shader x class count tables holds a count.
Scene SpreadRecords(int32_t n) {
  Scene s = kovex_test::NewScene(kovex_test::kV250, false);
  for (int32_t i = 0; i < n; ++i) {
    s.shaders.push_back({"S" + std::to_string(i), 0, 0, {0.5, 0.5, 0.5}});
    s.stories.push_back({i, "T" + std::to_string(i), 0, 3});
    s.classes.push_back({0, "C" + std::to_string(i)});
  }
  s.layers.push_back({"Layer"});
  s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int32_t k = 0; k < kSpreadTriangles; ++k) {
    const int32_t at = static_cast<int32_t>(int64_t{k} * n / kSpreadTriangles);
    const int32_t element = kovex_test::AddElement(s, 0, at, at);
    s.elements[size_t(element)].name = "E" + std::to_string(k);
    kovex_test::AddPolygon(s, at, element, {0, 1, 2}, {{0, 0}, {1, 0}, {0, 1}});
  }
  kovex_test::ComputeBounds(s);
  return s;
}

// The spread records whose shader x story table alone takes all of the allowance but 13 MB:
// about the most an allowance that left out the host the import runs in would admit, and
// more than the import may hold with it.
Scene TableNearTheAllowance() {
  for (int32_t n = 3000;; n += 8) {
    Scene s = SpreadRecords(n);
    const int64_t allowance = 8 * int64_t(kovex_test::Write(s).size()) + 64 * kMiB;
    if (4 * int64_t{n} * n + 13 * kMiB >= allowance) return s;
  }
}

// 200,000 elements, one of them with a triangle: the index tables of the elements.
Scene ManyElements() {
  Scene s = kovex_test::NewScene(kovex_test::kV250, false);
  s.shaders.push_back({"Shader", 0, 0, {0.5, 0.5, 0.5}});
  s.stories.push_back({0, "Story", 0, 3});
  s.classes.push_back({0, "Class"});
  s.layers.push_back({"Layer"});
  s.elements.resize(200000);
  s.elements[0].name = "Wall";
  s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  kovex_test::AddPolygon(s, 0, 0, {0, 1, 2}, {{0, 0}, {1, 0}, {0, 1}});
  kovex_test::ComputeBounds(s);
  return s;
}

// The box scene with a light whose parameter block holds `count` Reals (at most 8,999,999),
// each with an index of its own, so that each is filed into a group of its own: 30 bytes of
// file each. Written from one entry's bytes, as a scene of that many entries would take the
// test gigabytes.
std::vector<uint8_t> LightOfManyGroups(int32_t count) {
  Scene s = kovex_test::MakeBoxScene(kovex_test::kV250, false);
  kovex_test::Light light;
  light.name = "Lamp";
  const std::string first = "C4D_GEN_X_1000000";
  light.params.entries = {kovex_test::ParamEntry::Real(first, 0.5)};
  s.lights = {light};
  kovex_test::FieldMap fields;
  const std::vector<uint8_t> one = kovex_test::Write(s, &fields);
  const kovex_test::Field& entry = kovex_test::FieldAt(fields, "lights[0].params.entries[0]");
  const size_t digits = kovex_test::FieldAt(fields, "lights[0].params.entries[0].name.bytes").offset + first.size() - 7;
  std::vector<uint8_t> bytes(one.begin(), one.begin() + std::ptrdiff_t(entry.offset));
  bytes.reserve(one.size() + size_t(count) * entry.size);
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), one.begin() + std::ptrdiff_t(entry.offset), one.begin() + std::ptrdiff_t(entry.offset + entry.size));
    kovex_test::Overwrite(bytes, at + digits - entry.offset, std::to_string(1000000 + i));
  }
  bytes.insert(bytes.end(), one.begin() + std::ptrdiff_t(entry.offset + entry.size), one.end());
  kovex_test::Overwrite(bytes, kovex_test::FieldAt(fields, "lights[0].params.count").offset, count);
  return bytes;
}

// What the document's geometry may hold: every corner a point of its own.
int64_t Geometry(const Scene& s) {
  int64_t corners = 0;
  for (const kovex_test::Polygon& p : s.polygons) corners += int64_t(p.indices.size());
  return corners * 24 + int64_t(s.polygons.size()) * 112;
}

class MemoryAllowanceTest : public ::testing::Test {
 protected:
  struct Import {
    ProcessResult result;
    int64_t peakBytes = -1;
  };

  Import Open(const std::string& file, const std::vector<std::string>& flags) {
    const std::string peak = (dir_.path() / "peak").string();
    std::vector<std::string> args{KOVEX_PEAK_MEMORY, peak, KOVEX_RUNNER, "--home", (dir_.path() / "home").string(),
                                  "--plugins", KOVEX_PLUGINS_DIR, "open", file};
    args.insert(args.end(), flags.begin(), flags.end());
    Import import;
    import.result = kovex_test::RunProcess(args);
    std::ifstream in(peak);
    int64_t kib = -1;
    if (in >> kib) import.peakBytes = kib * 1024;
    return import;
  }

  // Imports the scene under each grouping and checks the outcome and the peak of each.
  void ExpectWithinTheAllowance(const Scene& scene, const std::vector<Grouping>& groupings) {
    ExpectWithinTheAllowance(kovex_test::Write(scene), Geometry(scene), groupings);
  }
  void ExpectWithinTheAllowance(const std::vector<uint8_t>& bytes, int64_t geometry,
                                const std::vector<Grouping>& groupings) {
    const std::string file = (dir_.path() / "stress.kovex").string();
    ASSERT_TRUE(kovex_test::WriteFile(file, bytes));
    [[maybe_unused]] const int64_t bound = 8 * int64_t(bytes.size()) + 64 * kMiB + geometry;
    for (const Grouping& grouping : groupings) {
      SCOPED_TRACE(Name(grouping));
      const Import import = Open(file, Flags(grouping));
      const bool refused = import.result.out.find(kRefusal) != std::string::npos;
      const std::string& out = import.result.out;
      EXPECT_EQ(import.result.exitCode, refused ? 1 : 0)
          << out.substr(out.size() - std::min<size_t>(out.size(), 2000)) << import.result.err;
#if !defined(__SANITIZE_ADDRESS__)
      // Under the sanitizers the runner's own memory is the sanitizers' to decide.
      ASSERT_GT(import.peakBytes, 0);
      EXPECT_LE(import.peakBytes, bound) << "peak " << import.peakBytes / kMiB << " MiB, file of " << bytes.size()
                                         << " bytes" << (refused ? ", refused" : "");
#endif
    }
  }

  kovex_test::TempDir dir_;
};

TEST_F(MemoryAllowanceTest, CountsPerStoryAndClassForThousandsOfShaders) {
  ExpectWithinTheAllowance(SpreadRecords(3200), EveryGrouping());
}

TEST_F(MemoryAllowanceTest, ATableNearTheAllowanceCountsTheHostAroundTheImport) {
  ExpectWithinTheAllowance(TableNearTheAllowance(), {{.shader = true, .story = true}, {.shader = true, .cls = true}});
}

TEST_F(MemoryAllowanceTest, TheTablesOfTwoHundredThousandElements) {
  ExpectWithinTheAllowance(ManyElements(), EveryGrouping());
}

TEST_F(MemoryAllowanceTest, ALightWhoseEntriesEachMakeAGroup) {
  ExpectWithinTheAllowance(LightOfManyGroups(1500000), Geometry(kovex_test::MakeBoxScene()), {{.shader = true}});
}

}  // namespace
