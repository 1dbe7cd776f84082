// Index tables: polygon lists of elements and shaders, counts per story and class, the
// instance entries with their update-mode pre-marks, and the instance table.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_Results.h"
#include "c4d_symbols.h"
#include "host/resource.h"
#include "host/scene.h"
#include "loader_fixture.h"

namespace kovex_test {
namespace {

// The file-error code cast to Int32 so it compares directly with the result codes of the table
// builders.
constexpr Int32 kWrongValue = static_cast<Int32>(FILEERROR::WRONG_VALUE);

// Records for the tables: shaders, classes and stories, one layer, and four points that every
// polygon may use (the tables only look at indices).
Scene TableScene(int shaders, int classes, int stories) {
  Scene s = NewScene();
  for (int i = 0; i < shaders; ++i) s.shaders.push_back({"S" + std::to_string(i), 0, 0, {}});
  for (int i = 0; i < classes; ++i) s.classes.push_back({0, "C" + std::to_string(i)});
  for (int i = 0; i < stories; ++i) s.stories.push_back({i, "F" + std::to_string(i), 0, 3});
  s.layers.push_back({"L"});
  // Four points so that the quad {0, 1, 2, 3} and the fan below index valid points.
  s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  return s;
}

// Adds an element in story 0 with the given class, flags it as an instance of baseName and returns
// its index for AddQuad.
int32_t AddInstance(Scene& s, const std::string& baseName, int32_t cls = 0) {
  const int32_t e = AddElement(s, 0, cls, 0);
  s.elements[e].isInstance = true;
  s.elements[e].baseName = baseName;
  return e;
}

void AddQuad(Scene& s, int32_t element, int32_t shader = 0) { AddPolygon(s, shader, element, {0, 1, 2, 3}); }

// A null row becomes an empty vector, so a missing row can be compared without dereferencing it.
std::vector<Int32> Row(const Int32* row, Int32 count) {
  return row ? std::vector<Int32>(row, row + count) : std::vector<Int32>{};
}

struct EntryRow {
  std::string baseName;
  Int32 classIndex, useCount;
  bool asObject, asInstance, updateLocked;
};

// Flattens the instance entries into comparable rows in table order.
std::vector<EntryRow> Entries(const cMemory& m) {
  std::vector<EntryRow> rows;
  for (Int32 i = 0; i < m.instanceEntryCount; ++i) {
    const InstanceEntry& e = m.instanceEntries[i];
    rows.push_back({Text(e.baseName), e.classIndex, e.useCount, e.asObject, e.asInstance, e.updateLocked});
  }
  return rows;
}

void ExpectEntries(const cMemory& m, const std::vector<EntryRow>& expected) {
  const std::vector<EntryRow> got = Entries(m);
  // Asserting the size first keeps the loop from indexing past either vector.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + " '" + expected[i].baseName + "'");
    EXPECT_EQ(got[i].baseName, expected[i].baseName);
    EXPECT_EQ(got[i].classIndex, expected[i].classIndex);
    EXPECT_EQ(got[i].useCount, expected[i].useCount);
    EXPECT_EQ(got[i].asObject, expected[i].asObject);
    EXPECT_EQ(got[i].asInstance, expected[i].asInstance);
    EXPECT_EQ(got[i].updateLocked, expected[i].updateLocked);
  }
}

class MemoryTest : public LoaderTest {
 protected:
  void SetUp() override { ASSERT_TRUE(StartKovexModule()); }
  // cMemory is built with a raw pointer to the object maker, so it is released before the maker.
  ~MemoryTest() override {
    memory.reset();
    objects.reset();
  }

  // Drops the previous cMemory and maker before Load replaces the loader's records; the returned
  // reference is valid only until the next Make.
  cMemory& Make(const Scene& scene) {
    memory.reset();
    objects.reset();
    EXPECT_EQ(Load(Write(scene)), RESULT_OK);
    objects = std::make_unique<cObjectMaker>(loader.get(), &options, &run);
    memory = std::make_unique<cMemory>(loader.get(), &options, &run, objects.get());
    return *memory;
  }

  // A document with a root null, as an earlier import leaves it, for update mode.
  BaseObject* MakeRoot() {
    BaseDocument* doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    // The tables read the earlier import's groups through these run fields: the target document
    // and the roots set below.
    run.targetDocument = doc;
    BaseObject* root = BaseObject::Alloc(Onull);
    root->SetName(String("scene"));
    doc->InsertObject(root, nullptr, nullptr);
    run.buildRoot = root;
    run.earlierRoot = root;  // an update reads the instance groups of the earlier import
    return root;
  }

  // Appends as the last child, so sibling order follows call order.
  static BaseObject* AddChild(BaseObject* parent, const String& name, Int32 type = Onull) {
    BaseObject* op = BaseObject::Alloc(type);
    op->SetName(name);
    op->InsertUnderLast(parent);
    return op;
  }

  std::unique_ptr<cObjectMaker> objects;
  std::unique_ptr<cMemory> memory;
};

// ---- polygon lists and counts ------------------------------------------------------------

TEST_F(MemoryTest, ListsFollowFileOrderAndCountsCoverEveryStoryAndClass) {
  Scene s = TableScene(3, 3, 3);
  const int32_t e0 = AddElement(s, 0, 0, 2);
  AddElement(s, 0, 2, 0);  // no polygons
  const int32_t e2 = AddElement(s, 0, 0, 2);
  AddQuad(s, e0, 0);                              // 0
  AddPolygon(s, 2, e0, {0, 1, 2});                // 1
  AddQuad(s, e2, 0);                              // 2
  AddQuad(s, e0, 2);                              // 3
  // The five-index polygon becomes three triangles in a fan, taking polygon slots 4, 5 and 6.
  AddPolygon(s, 0, e2, {0, 1, 2, 3, 0});          // 4, 5, 6: a fan of three
  cMemory& m = Make(s);

  ASSERT_EQ(m.BuildElementPolygons(), RESULT_OK);
  ASSERT_EQ(m.BuildShaderPolygons(), RESULT_OK);
  ASSERT_EQ(m.CountStoryShaderPolygons(), RESULT_OK);
  ASSERT_EQ(m.CountClassShaderPolygons(), RESULT_OK);

  // Element rows list polygon indices in file order: e0 owns 0, 1 and 3, e2 owns 2 and the fan.
  // Element 1 has no polygons and so no row.
  const struct {
    const char* table;
    Int32** rows;
    Int32 slot;
    Int32 length;
    std::vector<Int32> expected;  // empty: no row at all
  } lists[] = {
      {"element", m.elementPolygons, 0, 3, {0, 1, 3}},
      {"element", m.elementPolygons, 1, 0, {}},
      {"element", m.elementPolygons, 2, 4, {2, 4, 5, 6}},
      {"shader", m.shaderPolygons, 0, 5, {0, 2, 4, 5, 6}},
      {"shader", m.shaderPolygons, 1, 0, {}},
      {"shader", m.shaderPolygons, 2, 2, {1, 3}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(std::string(l.table) + " " + std::to_string(l.slot));
    if (l.expected.empty()) {
      EXPECT_EQ(l.rows[l.slot], nullptr);
    } else {
      EXPECT_EQ(Row(l.rows[l.slot], l.length), l.expected);
    }
  }

  // Every story and class gets a row, including all-zero ones. Both polygon-bearing elements sit
  // in story 2 and class 0. Shader 0 holds quads 0 and 2 plus the fan (5) and shader 2 holds
  // polygons 1 and 3 (2), so story 2 and class 0 match.
  const struct {
    const char* table;
    Int32** rows;
    Int32 slot;
    std::vector<Int32> expected;
  } counts[] = {
      {"story", m.storyShaderCounts, 0, {0, 0, 0}}, {"story", m.storyShaderCounts, 1, {0, 0, 0}},
      {"story", m.storyShaderCounts, 2, {5, 0, 2}}, {"class", m.classShaderCounts, 0, {5, 0, 2}},
      {"class", m.classShaderCounts, 1, {0, 0, 0}}, {"class", m.classShaderCounts, 2, {0, 0, 0}},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.slot));
    // Asserted non-null because Row reads three values through the pointer.
    ASSERT_NE(c.rows[c.slot], nullptr);
    EXPECT_EQ(Row(c.rows[c.slot], 3), c.expected);
  }
}

TEST_F(MemoryTest, RecordsThatDisagreeAreRefusedWithoutReadingOutOfRange) {
  // Bit flags naming which of the four operations each case must refuse.
  enum : unsigned { kElements = 1, kShaders = 2, kStories = 4, kClasses = 8 };
  const struct {
    const char* name;
    std::function<void(cLoader&)> change;
    unsigned failing;  // operations expected to refuse
  } cases[] = {
      {"polygon element index past the end", [](cLoader& l) { l.polygons[1].elementIndex = l.elementCount; },
       kElements | kStories | kClasses},
      {"negative polygon element index", [](cLoader& l) { l.polygons[0].elementIndex = -1; },
       kElements | kStories | kClasses},
      {"polygon shader index past the end", [](cLoader& l) { l.polygons[2].shaderIndex = l.shaderCount; },
       kShaders | kStories | kClasses},
      {"an element counts one polygon too few", [](cLoader& l) { --l.elements[0].polygonCount; }, kElements},
      {"an element counts one polygon too many", [](cLoader& l) { ++l.elements[0].polygonCount; }, kElements},
      {"a count moved to another element",
       [](cLoader& l) {
         --l.elements[0].polygonCount;
         ++l.elements[1].polygonCount;
       },
       kElements},
      {"negative shader count", [](cLoader& l) { l.shaders[0].polygonCount = -2; }, kShaders},
      {"element story index past the end", [](cLoader& l) { l.elements[2].storyIndex = 99; }, kStories},
      {"negative element class index", [](cLoader& l) { l.elements[0].classIndex = -5; }, kClasses},
      {"no records but polygons", [](cLoader& l) { l.storyCount = 0; }, kStories},
  };
  // e0 is in class 1 and story 1, e2 in class 0 and story 0, and the middle element has no
  // polygons; quads 0 and 2 belong to e0, quad 1 to e2.
  Scene s = TableScene(2, 2, 2);
  const int32_t e0 = AddElement(s, 0, 1, 1);
  AddElement(s);
  const int32_t e2 = AddElement(s, 0, 0, 0);
  AddQuad(s, e0, 0);
  AddQuad(s, e2, 1);
  AddQuad(s, e0, 1);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cMemory& m = Make(s);
    // The records are corrupted after cMemory is built, so only the table builders see the bad
    // values.
    c.change(*loader);
    transcript().Clear();
    // A braced list evaluates left to right, so each table pointer is read right after its own
    // builder has run.
    const struct {
      unsigned bit;
      Int32 code;
      Int32** table;
    } results[] = {
        {kElements, m.BuildElementPolygons(), m.elementPolygons},
        {kShaders, m.BuildShaderPolygons(), m.shaderPolygons},
        {kStories, m.CountStoryShaderPolygons(), m.storyShaderCounts},
        {kClasses, m.CountClassShaderPolygons(), m.classShaderCounts},
    };
    for (const auto& r : results) {
      SCOPED_TRACE(r.bit);
      const bool fails = (c.failing & r.bit) != 0;
      EXPECT_EQ(r.code, fails ? kWrongValue : RESULT_OK);
      // A refused operation must also leave its table null, not half built.
      EXPECT_EQ(r.table == nullptr, fails);
    }
    const auto errors = ErrorLines();
    ASSERT_FALSE(errors.empty());
    // Each case logs at least one error, and the first one carries the "index tables" prefix.
    EXPECT_EQ(errors.front().rfind("Error: index tables: ", 0), 0u) << errors.front();
  }
}

TEST_F(MemoryTest, EveryFailedAllocationAnswersNoMemory) {
  Scene s = TableScene(2, 2, 2);
  // Three instances of "A" and one of "B" in class 1 with alternating shaders, plus one plain
  // element.
  for (int i = 0; i < 4; ++i) AddQuad(s, AddInstance(s, i < 3 ? "A" : "B", 1), i % 2);
  AddQuad(s, AddElement(s, 0, 0, 1), 1);
  int failures = 0;
  // Each pass fails host allocations at a later point, so the failure lands in successively later
  // steps of the chain.
  for (Int64 n = 1; n < 40; ++n) {
    SCOPED_TRACE(n);
    cMemory& m = Make(s);
    host().FailAllocationAfter(n, headless::Host::Allocations::HostAllocatorOnly);
    Int32 code = m.BuildElementPolygons();
    if (code == RESULT_OK) code = m.BuildShaderPolygons();
    if (code == RESULT_OK) code = m.CountStoryShaderPolygons();
    if (code == RESULT_OK) code = m.CountClassShaderPolygons();
    if (code == RESULT_OK) code = m.CollectInstances();
    if (code == RESULT_OK) {
      // Every entry is chosen as an instance so that BuildInstanceTable has tables to allocate.
      for (Int32 i = 0; i < m.instanceEntryCount; ++i) m.instanceEntries[i].asInstance = true;
      m.chosenCount = m.instanceEntryCount;
      code = m.BuildInstanceTable();
    }
    if (code == RESULT_OK) code = m.ResetSelection(5);
    host().FailAllocationAfter(0);
    // A failure anywhere must surface as the no-memory code and never as another error.
    EXPECT_TRUE(code == RESULT_OK || code == RESULT_ERR_NO_MEMORY) << code;
    if (code == RESULT_ERR_NO_MEMORY) ++failures;
  }
  // More than ten failing passes shows the sweep reached well beyond the first builder.
  EXPECT_GT(failures, 10);
}

// Every table holds its bytes against the loader's allowance while it lives, the tables of the
// elements first from what the reader held for them; all of it goes back with the tables,
// also when an allocation on the way failed.
TEST_F(MemoryTest, TablesHoldTheirBytesWhileTheyLive) {
  Scene s = TableScene(40, 30, 20);
  for (int i = 0; i < 4; ++i) AddQuad(s, AddInstance(s, i < 3 ? "Chair" : "Table", 1), i % 2);
  AddQuad(s, AddElement(s, 0, 0, 1), 1);
  for (const Int64 failAfter : {0, 1, 2, 3, 5, 8, 13, 21}) {  // 0: nothing fails
    SCOPED_TRACE(failAfter);
    cMemory& m = Make(s);
    cAllowance& allowance = loader->allowance;
    const Int64 loaded = allowance.Held();
    // What stays held once the tables are gone: the loaded total minus the per-element bytes the
    // reader held for the element tables.
    const Int64 records = loaded - loader->elementCount * cMemory::BytesPerElement();
    host().FailAllocationAfter(failAfter, headless::Host::Allocations::HostAllocatorOnly);
    Int32 code = m.CollectInstances();
    if (code == RESULT_OK) {
      for (Int32 i = 0; i < m.instanceEntryCount; ++i) m.instanceEntries[i].asInstance = true;
      m.chosenCount = m.instanceEntryCount;
      code = m.BuildInstanceTable();
    }
    if (code == RESULT_OK) code = m.BuildElementPolygons();
    if (code == RESULT_OK) code = m.BuildShaderPolygons();
    if (code == RESULT_OK) code = m.CountStoryShaderPolygons();
    if (code == RESULT_OK) code = m.CountClassShaderPolygons();
    if (code == RESULT_OK) code = m.ResetSelection(1000);
    host().FailAllocationAfter(0);
    if (failAfter == 0) {
      ASSERT_EQ(code, RESULT_OK);
      // A lower bound: (20 stories + 30 classes) × 40 shaders × 4 bytes of count rows, plus 1000 ×
      // 4 bytes of selection.
      EXPECT_GE(allowance.Held() - loaded, (20 + 30) * 40 * 4 + 1000 * 4);
    }
    memory.reset();
    allowance.Unreserve();
    // After the tables are freed and the reservation dropped, the allowance returns to the records
    // alone, even when a failure cut the chain short.
    EXPECT_EQ(allowance.Held(), records);
  }
}

// ---- instance entries ----------------------------------------------------------------------

TEST_F(MemoryTest, EntriesCountExactBaseNamesAndTakeTheFirstClass) {
  Scene s = TableScene(1, 3, 1);
  AddInstance(s, "Chair", 1);
  AddElement(s);  // not an instance
  AddInstance(s, "Chair", 2);
  // Base names match exactly, so "chair" and "Chair " become entries of their own.
  AddInstance(s, "chair", 0);
  AddInstance(s, "Chair ", 0);
  // The third "Chair" raises its entry's use count to 3, but the entry keeps class 1 from the
  // first record.
  AddInstance(s, "Chair", 0);
  AddInstance(s, "Table", 2);
  cMemory& m = Make(s);
  // Outside update mode the groups of an earlier import give no marks.
  BaseObject* root = MakeRoot();
  AddChild(AddChild(root, GeLoadString(IDS_GROUP_INSTANCE_BASES)), String("Chair"));
  AddChild(AddChild(root, GeLoadString(IDS_GROUP_OBJECTS)), String("Table"));
  // Mode 1, unlike the 2 of the update-mode tests, so the groups built above are never read.
  options.importMode = 1;

  ASSERT_EQ(m.CollectInstances(), RESULT_OK);
  ExpectEntries(m, {{"Chair", 1, 3, false, false, false},
                    {"chair", 0, 1, false, false, false},
                    {"Chair ", 0, 1, false, false, false},
                    {"Table", 2, 1, false, false, false}});
  EXPECT_FALSE(m.baseGroupLooked);
}

TEST_F(MemoryTest, UpdateModePreMarksFromTheGroupsOfTheEarlierImport) {
  Scene s = TableScene(1, 1, 1);
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) AddInstance(s, name);
  cMemory& m = Make(s);
  BaseObject* root = MakeRoot();
  const String bases = GeLoadString(IDS_GROUP_INSTANCE_BASES);
  const String objects = GeLoadString(IDS_GROUP_OBJECTS);
  // The first child with the group's name is a polygon object and is passed over for the next one.
  AddChild(root, bases, Opolygon);  // not a null: passed over
  BaseObject* baseGroup = AddChild(root, bases);
  ASSERT_NE(AddChild(baseGroup, String("A"))->MakeTag(ID_TAG_UPDATE), nullptr);
  AddChild(baseGroup, String("B"));
  AddChild(baseGroup, String("C"), Opolygon);  // not a null: C stays an object
  AddChild(baseGroup, String("F"));
  // A second base group is ignored, so E gets no mark.
  AddChild(AddChild(root, bases), String("E"));  // only the first group counts
  BaseObject* objectGroup = AddChild(root, objects);
  for (const char* name : {"A", "B", "C", "D"}) AddChild(objectGroup, String(name));
  // The first null of a name decides the lock.
  ASSERT_NE(AddChild(baseGroup, String("B"))->MakeTag(ID_TAG_UPDATE), nullptr);
  options.importMode = 2;

  ASSERT_EQ(m.CollectInstances(), RESULT_OK);
  // A and B, found in both groups, come out as instances only, so the base group takes precedence.
  // C and D are found only among objects, and only A's first null carries the lock.
  ExpectEntries(m, {{"A", 0, 1, false, true, true},
                    {"B", 0, 1, false, true, false},
                    {"C", 0, 1, true, false, false},
                    {"D", 0, 1, true, false, false},
                    {"E", 0, 1, false, false, false},
                    {"F", 0, 1, false, true, false}});
  EXPECT_TRUE(m.baseGroupLooked);
  EXPECT_TRUE(m.objectGroupLooked);
  EXPECT_EQ(m.baseGroupNull, baseGroup);
  EXPECT_EQ(m.objectGroupNull, objectGroup);
}

TEST_F(MemoryTest, UpdateModeWithoutGroupsMarksNothing) {
  Scene s = TableScene(1, 1, 1);
  AddInstance(s, "A");
  AddInstance(s, "B");
  cMemory& m = Make(s);
  MakeRoot();
  options.importMode = 2;
  ASSERT_EQ(m.CollectInstances(), RESULT_OK);
  ExpectEntries(m, {{"A", 0, 1, false, false, false}, {"B", 0, 1, false, false, false}});
  // Both groups were searched even though neither exists, so the null pointers record their
  // absence.
  EXPECT_TRUE(m.baseGroupLooked && m.objectGroupLooked);
  EXPECT_EQ(m.baseGroupNull, nullptr);
  EXPECT_EQ(m.objectGroupNull, nullptr);
}

// ---- instance table ------------------------------------------------------------------------

// Elements 0, 2, 4 share "A", 1 is "B", 3 is "C", 5 is no instance; polygons 1, 2, 1, 1, 1, 1.
// Lights sit on elements 2 and 3 and on none.
Scene InstanceScene() {
  // Element b gets two quads, making the polygon counts 1, 2, 1, 1, 1, 1 plus one for the plain
  // element.
  Scene s = TableScene(1, 2, 1);
  const int32_t a0 = AddInstance(s, "A", 1);
  const int32_t b = AddInstance(s, "B");
  const int32_t a1 = AddInstance(s, "A");
  const int32_t c = AddInstance(s, "C");
  const int32_t a2 = AddInstance(s, "A");
  const int32_t plain = AddElement(s);
  for (int32_t e : {a0, b, b, a1, c, a2, plain}) AddQuad(s, e);
  for (int32_t e : {a1, c, -1}) {
    Light light;
    light.elementIndex = e;
    light.name = "Lamp";
    s.lights.push_back(light);
  }
  return s;
}

struct GroupRow {
  std::string baseName;
  Int32 kind;
  bool updateLocked;
  std::vector<Int32> elements;
};

void ExpectGroups(const cMemory& m, const std::vector<GroupRow>& expected) {
  // Groups are compared only up to chosenCount, which must match the expected number.
  ASSERT_EQ(m.chosenCount, static_cast<Int32>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("group " + std::to_string(i));
    const InstanceGroup& g = m.instanceGroups[i];
    EXPECT_EQ(Text(g.baseName), expected[i].baseName);
    EXPECT_EQ(g.kind, expected[i].kind);
    EXPECT_EQ(g.updateLocked, expected[i].updateLocked);
    EXPECT_EQ(g.filledCount, g.elementCount);
    EXPECT_EQ(Row(g.elements, g.filledCount), expected[i].elements);
  }
}

TEST_F(MemoryTest, ChosenEntriesBecomeGroupsThatListTheirElementsAndLights) {
  cMemory& m = Make(InstanceScene());
  ASSERT_EQ(m.CollectInstances(), RESULT_OK);
  ASSERT_EQ(m.instanceEntryCount, 3);
  // As the dialog leaves them: A both marks and locked, B an object with a stray lock, C not chosen.
  m.instanceEntries[0].asObject = m.instanceEntries[0].asInstance = m.instanceEntries[0].updateLocked = true;
  m.instanceEntries[1].asObject = m.instanceEntries[1].updateLocked = true;
  m.chosenCount = 2;

  ASSERT_EQ(m.BuildInstanceTable(), RESULT_OK);
  // A keeps its lock as an instance group. B becomes an object group, and its lock does not carry
  // over.
  ExpectGroups(m, {{"A", INSTANCE_KIND_INSTANCES, true, {0, 2, 4}}, {"B", INSTANCE_KIND_OBJECTS, false, {1}}});
  EXPECT_EQ(m.instanceGroupCount, 1);
  EXPECT_EQ(m.objectGroupCount, 1);
  // 5 = A's three one-quad elements plus B's two quads; the total spans groups of both kinds.
  EXPECT_EQ(m.instancePolygonTotal, 5);
  // Elements 0, 2 and 4 join group 0 and element 1 joins group 1; C is unchosen and element 5 is
  // not an instance.
  const std::vector<Int32> elementGroups = {0, 1, 0, -1, 0, -1};
  for (Int32 l = 0; l < loader->elementCount; ++l) EXPECT_EQ(loader->elements[l].instanceGroup, elementGroups[l]) << l;
  // Light 0 sits on element 2, in group 0. Light 1 is on unchosen C and light 2 on no element, so
  // both get -1.
  const std::vector<Int32> lightGroups = {0, -1, -1};
  for (Int32 i = 0; i < loader->lightCount; ++i) EXPECT_EQ(loader->lights[i].instanceGroup, lightGroups[i]) << i;
}

TEST_F(MemoryTest, InstanceTableCountsThatDisagreeAreRefused) {
  const struct {
    const char* name;
    std::function<void(cMemory&, cLoader&)> change;  // after A and B were chosen
  } cases[] = {
      {"a plain element with a chosen base name", [](cMemory&, cLoader& l) { l.elements[5].baseName = String("A"); }},
      {"fewer chosen than marked", [](cMemory& m, cLoader&) { m.chosenCount = 1; }},
      {"more chosen than marked", [](cMemory& m, cLoader&) { m.chosenCount = 3; }},
      {"nothing chosen but marked", [](cMemory& m, cLoader&) { m.chosenCount = 0; }},
      {"negative chosen count", [](cMemory& m, cLoader&) { m.chosenCount = -1; }},
      {"use count too low", [](cMemory& m, cLoader&) { m.instanceEntries[0].useCount = 2; }},
      {"use count too high", [](cMemory& m, cLoader&) { m.instanceEntries[0].useCount = 4; }},
      {"negative use count", [](cMemory& m, cLoader&) { m.instanceEntries[1].useCount = -1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cMemory& m = Make(InstanceScene());
    ASSERT_EQ(m.CollectInstances(), RESULT_OK);
    // A valid baseline: A chosen as instance, B as object, two chosen; each case then breaks one
    // count.
    m.instanceEntries[0].asInstance = true;
    m.instanceEntries[1].asObject = true;
    m.chosenCount = 2;
    c.change(m, *loader);
    EXPECT_EQ(m.BuildInstanceTable(), RESULT_ERR_INSTANCE_COUNTS);
  }
}

TEST_F(MemoryTest, AnElementJoinsEveryRecordOfItsNameInRecordOrder) {
  cMemory& m = Make(InstanceScene());
  ASSERT_EQ(m.CollectInstances(), RESULT_OK);
  // Entries are distinct by construction; two records of one name can only come from an edit.
  m.instanceEntries[1].baseName = String("A");
  m.instanceEntries[1].useCount = 3;
  m.instanceEntries[0].asObject = m.instanceEntries[1].asInstance = true;
  m.instanceEntries[2].asObject = true;
  m.chosenCount = 3;
  ASSERT_EQ(m.BuildInstanceTable(), RESULT_OK);
  ExpectGroups(m, {{"A", INSTANCE_KIND_OBJECTS, false, {0, 2, 4}},
                   {"A", INSTANCE_KIND_INSTANCES, false, {0, 2, 4}},
                   {"C", INSTANCE_KIND_OBJECTS, false, {3}}});
  // No chosen record is named "B" any more, so element 1 stays ungrouped.
  EXPECT_EQ(loader->elements[1].instanceGroup, -1);
  // Each group writes its index into its elements in record order, so group 1 overwrites group 0.
  EXPECT_EQ(loader->elements[0].instanceGroup, 1);  // the last record written wins
  EXPECT_EQ(loader->lights[0].instanceGroup, 1);
}

TEST_F(MemoryTest, RebuildingTheInstanceTableForgetsTheEarlierGroups) {
  cMemory& m = Make(InstanceScene());
  ASSERT_EQ(m.CollectInstances(), RESULT_OK);
  m.instanceEntries[0].asInstance = true;
  m.chosenCount = 1;
  ASSERT_EQ(m.BuildInstanceTable(), RESULT_OK);
  // Only C is marked for the rebuild, and chosenCount stays 1 to match.
  m.instanceEntries[0].asInstance = false;
  m.instanceEntries[2].asObject = true;
  ASSERT_EQ(m.BuildInstanceTable(), RESULT_OK);
  ExpectGroups(m, {{"C", INSTANCE_KIND_OBJECTS, false, {3}}});
  // The rebuild clears earlier assignments: element 2 and its light fall back to -1, and C's light
  // takes group 0.
  EXPECT_EQ(loader->elements[2].instanceGroup, -1);
  EXPECT_EQ(loader->lights[0].instanceGroup, -1);
  EXPECT_EQ(loader->lights[1].instanceGroup, 0);
}

// ---- selection -----------------------------------------------------------------------------

TEST_F(MemoryTest, SelectionTakesNoMoreThanItsCapacityAndKeepsItsBlock) {
  cMemory& m = Make(TableScene(1, 1, 1));
  ASSERT_EQ(m.ResetSelection(3), RESULT_OK);
  for (Int32 i : {7, 8, 9}) EXPECT_TRUE(m.Select(i));
  // A full selection refuses further indices rather than growing.
  EXPECT_FALSE(m.Select(10));
  EXPECT_EQ(Row(m.selection, m.selectionCount), (std::vector<Int32>{7, 8, 9}));
  Int32* block = m.selection;

  ASSERT_EQ(m.ResetSelection(2), RESULT_OK);
  // A smaller capacity reuses the existing block and only empties it.
  EXPECT_EQ(m.selection, block);
  EXPECT_EQ(m.selectionCount, 0);
  EXPECT_TRUE(m.Select(1) && m.Select(2));
  EXPECT_FALSE(m.Select(3));

  ASSERT_EQ(m.FreeSelection(), RESULT_OK);
  EXPECT_EQ(m.selectionCount, 0);
  EXPECT_FALSE(m.Select(1));
  ASSERT_EQ(m.ResetSelection(1000), RESULT_OK);
  for (Int32 i = 0; i < 1000; ++i) ASSERT_TRUE(m.Select(i));
  // A negative capacity is refused as no memory and leaves no usable selection behind.
  EXPECT_EQ(m.ResetSelection(-1), RESULT_ERR_NO_MEMORY);
  EXPECT_FALSE(m.Select(1));
}

}  // namespace
}  // namespace kovex_test
