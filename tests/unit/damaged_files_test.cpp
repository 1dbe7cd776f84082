// Whole imports of damaged and hostile files: a Real that is not a number, records that would
// cost far more memory than the file's bytes, a body that ends before its trailer. Each row
// gives the import's result, the console line that says why, the document left behind, and
// every import stays within 8 x the file's size + 64 MB of the host allocator's memory.
#include <filesystem>
#include <functional>
#include <limits>

#include "KOVEX_import_c4d_Results.h"
#include "hierarchy_fixture.h"
#include "host/memory.h"
#include "object_tree.h"

namespace kovex_test {
namespace {

constexpr Int32 kWrongValue = -100;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Int64 kMegabyte = 1024 * 1024;

struct Damaged {
  const char* what;
  std::function<std::vector<uint8_t>()> file;
  Int32 code;
  std::string line;   // the start of a console line the import prints
  const char* shape;  // the document's objects afterwards (Shape); null: not compared
  std::vector<std::string> absent;  // names that must not be in the document
  Switches grouping{};
};

bool HasObject(const BaseObject* op, const std::string& name) {
  for (; op; op = op->GetNext())
    if (op->GetName().ToUtf8() == name || HasObject(op->GetDown(), name)) return true;
  return false;
}

std::vector<uint8_t> Patched(const Scene& scene, const std::function<void(std::vector<uint8_t>&, const FieldMap&)>& patch) {
  FieldMap fields;
  std::vector<uint8_t> bytes = Write(scene, &fields);
  patch(bytes, fields);
  return bytes;
}

// The first `kept` bytes of a file, then 60 zero bytes: the trailer of a file cut short that
// happens to read as zero counts.
std::vector<uint8_t> CutWithZeroCounts(const std::vector<uint8_t>& whole, size_t kept) {
  std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
  bytes.resize(kept + kLongTrailerSize, 0);
  return bytes;
}

// A light whose parameter table holds two million Reals: 8 MB of file.
std::vector<uint8_t> BigTableFile() {
  Scene s = NewScene(kV250, false);
  Light light;
  light.name = "Lamp";
  light.params.entries = {ParamEntry::Table("C4D_T_T", 2000000, 0, std::vector<double>(2000000, 0.5))};
  s.lights = {light};
  return Write(s);
}

// 200,000 shaders with an empty C4D shader block each, in material mode 3: under 6 MB of file.
std::vector<uint8_t> EmptyC4dBlocksFile() {
  Scene s = NewScene(kV250, false);
  s.materialMode = 3;
  s.shaders.resize(200000);
  s.c4dShaders.resize(200000);
  return Write(s);
}

// One UVW entry of four million corners in single precision: 32 MB of file that the reader
// splits into a fan of triangles.
std::vector<uint8_t> UvwFanFile() {
  Scene s = NewScene(kV250, false);
  s.uvws = {UvwEntry{std::vector<Uv>(4000000, Uv{0.5, 0.5})}};
  return Write(s);
}

// A triangle's UVW entry, then 2,500,000 entries of no corners: 10 MB of file.
std::vector<uint8_t> EmptyUvwEntriesFile() {
  Scene s = NewScene(kV250, false);
  s.uvws.resize(2500001);
  s.uvws[0].corners = {Uv{0, 0}, Uv{1, 0}, Uv{1, 1}};
  return Write(s);
}

// A single-precision scene of that many empty shader, class, story and layer records.
Scene EmptyRecords(int32_t version, size_t shaders, size_t classes, size_t stories, size_t layers) {
  Scene s = NewScene(version, false);
  s.shaders.resize(shaders);
  s.classes.resize(classes);
  s.stories.resize(stories);
  s.layers.resize(layers);
  return s;
}

// 20,000 stories and 20,000 shaders in 1 MB of file, one triangle: grouping by story under
// shader counts the polygons of each pair.
std::vector<uint8_t> ManyStoriesAndShadersFile() {
  Scene s = EmptyRecords(kV250, 20000, 1, 20000, 1);
  const int32_t element = AddElement(s);
  s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  AddPolygon(s, 0, element, {0, 1, 2});
  return Write(s);
}

// 560,000 elements of 13 bytes each, without polygons: 7 MB of file.
std::vector<uint8_t> EmptyElementsFile() {
  Scene s = EmptyRecords(kV210, 0, 1, 1, 1);
  s.elements.resize(560000);
  return Write(s);
}

std::vector<Damaged> DamagedFiles() {
  const Scene every = MakeEveryBlockScene(kV250);
  FieldMap fields;
  const std::vector<uint8_t> whole = Write(every, &fields);
  // The counts of the cut file are zero: the body ends after the material mode.
  const size_t cut = FieldAt(fields, "shaders[3]").offset;
  const size_t bodyEnd = FieldAt(fields, "materialMode").offset + 4;
  Scene lowered = every;
  lowered.counts.cameras = 1;
  const size_t lastCamera = FieldAt(fields, "cameras[1]").size;

  return {
      {"NaN in the bounding box, moved to the origin",
       [=] { return Patched(every, [](auto& b, const FieldMap& f) { OverwriteReal(b, FieldAt(f, "bounds[1]"), kNaN); }); },
       kWrongValue, "Error: Bounding box block: minimum y is not a finite number", "", {}},
      {"infinite light value",
       [=] { return Patched(every, [](auto& b, const FieldMap& f) { OverwriteReal(b, FieldAt(f, "lights[2].valueA"), -kInf); }); },
       kWrongValue, "Error: Light block, record 2: light value A is not a finite number", "", {}},
      {"NaN camera position",
       [=] { return Patched(every, [](auto& b, const FieldMap& f) { OverwriteReal(b, FieldAt(f, "cameras[0].position.x"), kNaN); }); },
       kWrongValue, "Error: Camera block, record 0: position x is not a finite number", "", {}},
      {"cut short where the last 60 bytes are zero", [=] { return CutWithZeroCounts(whole, cut); }, RESULT_OK,
       "Warning: " + std::to_string(cut - bodyEnd) + " bytes before the count trailer were not read", "house", {}},
      {"camera count lowered by one", [=] { return Write(lowered); }, RESULT_OK,
       "Warning: " + std::to_string(lastCamera) + " bytes before the count trailer were not read", nullptr, {"Loose"}},
      {"a parameter table of two million cells", BigTableFile, RESULT_OK, "Process light: 0", nullptr, {}},
      {"200,000 empty C4D shader blocks", EmptyC4dBlocksFile, RESULT_OK,
       "Error: The C4D shader blocks would take 416000000 bytes in the material library's layout", "house", {}},
      {"a UVW entry of four million corners", UvwFanFile, kWrongValue,
       "Error: Uvw block, record 0: the records would take", "", {}},
      {"2,500,000 UVW entries of no corners after a triangle", EmptyUvwEntriesFile, kWrongValue,
       "Error: Uvw block, record 0: the records would take", "", {}},
      {"560,000 empty elements", EmptyElementsFile, kWrongValue, "Error: Element block: the records would take", "", {}},
      {"20,000 stories by 20,000 shaders", ManyStoriesAndShadersFile, kWrongValue,
       "Error: index tables: 20000 story and 20000 shader records would take", "house", {}, Switches{.shader = true, .story = true}},
  };
}

class DamagedFileImport : public HierarchyImportTest {
 protected:
  // The companion library in the module's folder, so that material mode 3 hands it the blocks.
  void SetUp() override {
    HierarchyImportTest::SetUp();
    std::filesystem::copy_file(KOVEX_MELANGE_LIBRARY, moduleFolder() / "melange" / "KOVEX_melange_v22.so",
                               std::filesystem::copy_options::overwrite_existing);
  }

  Int32 ImportBytes(const std::vector<uint8_t>& bytes, const Switches& grouping) {
    const std::string path = (home() / "house.kovex").string();
    EXPECT_TRUE(WriteFile(path, bytes));
    script().dialogs.push_back(OptionActions(grouping, {SetOption(OPT_MOVE_TO_ORIGIN, true)}));
    cController controller;
    return controller.Import(GetActiveDocument(), true, Filename(path.c_str()));
  }

  bool HasLineStarting(const std::string& start) {
    for (const std::string& l : transcript().ConsoleLines())
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
};

// One test a file, so that the files run side by side.
class EachDamagedFile : public DamagedFileImport, public testing::WithParamInterface<size_t> {};

TEST_P(EachDamagedFile, ImportGivesItsResultLineAndDocumentWithinTheMemoryAllowance) {
  {
    const Damaged row = DamagedFiles()[GetParam()];
    SCOPED_TRACE(row.what);
    const std::vector<uint8_t> bytes = row.file();
    BaseDocument* doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    transcript().Clear();

    const Int64 before = HostAllocatedBytes();
    HostResetPeakAllocatedBytes();
    EXPECT_EQ(ImportBytes(bytes, row.grouping), row.code);
    const Int64 peak = HostPeakAllocatedBytes() - before;

    const Int64 allowance = 8 * static_cast<Int64>(bytes.size()) + 64 * kMegabyte;
    EXPECT_LE(peak, allowance) << "file of " << bytes.size() << " bytes";
    EXPECT_TRUE(HasLineStarting(row.line)) << row.line;
    if (row.shape) {
      EXPECT_EQ(Shape(doc), row.shape);
    }
    for (const std::string& name : row.absent) EXPECT_FALSE(HasObject(doc->GetFirstObject(), name)) << name;
    EXPECT_EQ(CheckScene(doc), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EachDamagedFile, testing::Range<size_t>(0, DamagedFiles().size()));

}  // namespace
}  // namespace kovex_test
