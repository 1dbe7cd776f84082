/*
 * Checks the object sorter on a headless document: the fixture builds null-object trees, runs
 * cSorter on a subtree or the sorter command on the selected objects, and compares the tree's
 * Shape string with the expected order. Looped cases free their parent so each one starts from an
 * empty document.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_Sorter.h"
#include "KOVEX_import_c4d_Tags.h"
#include "driver_fixture.h"
#include "host/plugin.h"
#include "host/resource.h"
#include "object_tree.h"

namespace {

using namespace kovex_test;
using Kind = headless::TranscriptEntry::Kind;

class SorterTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    doc = GetActiveDocument();
  }

  // Adds a null object under parent, or at the top level for nullptr, with the tags whose ids are
  // listed.
  BaseObject* Add(BaseObject* parent, const char* name, std::initializer_list<Int32> tags = {}) {
    return AddObject(doc, parent, Onull, name, tags);
  }
  // BIT_ACTIVE makes the sorter command count the object as selected.
  BaseObject* Selected(BaseObject* parent, const char* name, std::initializer_list<Int32> tags = {}) {
    BaseObject* op = Add(parent, name, tags);
    op->SetBit(BIT_ACTIVE);
    return op;
  }
  // op must carry an ID_TAG_SORT tag, because the tag is used without a check.
  static void SetNoSortChildren(BaseObject* op, Bool on) {
    op->GetTag(ID_TAG_SORT)->GetDataInstance()->SetBool(NOSORT_CHILDREN, on);
  }

  // Each message box as icon and text.
  std::vector<std::pair<Int64, std::string>> Boxes() {
    std::vector<std::pair<Int64, std::string>> boxes;
    // Masking with 0xF0 keeps the icon bits, which is the part compared with the GEMB_ICON
    // constants.
    for (const auto* e : transcript().OfKind(Kind::MessageBox)) boxes.emplace_back(e->value & 0xF0, e->text);
    return boxes;
  }
  std::string Text(Int32 id) {
    // Strings resolve only for the calling module, so its name is set for the lookup and cleared
    // afterwards.
    host().SetCallingModuleForTesting(kModuleName);
    const std::string text = GeLoadString(id).ToUtf8();
    host().SetCallingModuleForTesting("");
    return text;
  }

  BaseDocument* doc = nullptr;
};

TEST_F(SorterTest, NamesSortByCharacterCodeWithEmptyNamesFirst) {
  const struct {
    std::vector<const char*> in;
    const char* out;
  } cases[] = {
      {{"wall", "Window", "Wall"}, "P(Wall,Window,wall)"},
      {{"Level 1", "Level"}, "P(Level,Level 1)"},
      {{"b", "", "a", ""}, "P(,,a,b)"},
      {{"Floor 2", "a", "Floor 10", "B"}, "P(B,Floor 10,Floor 2,a)"},
      {{"\xC3\x9C" "ber", "Zaun"}, "P(Zaun,\xC3\x9C" "ber)"},  // code points, not signed bytes
  };
  // Each case sorts one parent's children: "Floor 10" comes before "Floor 2" since '1' is below
  // '2', and "Wall" comes before "wall" since uppercase codes are lower.
  for (const auto& c : cases) {
    BaseObject* parent = Add(nullptr, "P");
    for (const char* name : c.in) Add(parent, name);
    cSorter sorter(doc, false);
    EXPECT_EQ(sorter.SortChildren(parent), RESULT_OK);
    EXPECT_EQ(Shape(doc), c.out);
    BaseObject::Free(parent);
  }

  // Equal names compare false both ways, and an empty name is less than any other.
  const SortEntry same{String("Wall")}, empty{String()};
  EXPECT_FALSE(CompareSortEntryNames(same, same));
  EXPECT_FALSE(CompareSortEntryNames(empty, empty));
  EXPECT_TRUE(CompareSortEntryNames(empty, same));
  EXPECT_FALSE(CompareSortEntryNames(same, empty));
}

TEST_F(SorterTest, IneligibleChildrenStayInFrontInTheirOrder) {
  enum ParentTag { kNone, kKeepChildren, kSortChildren };
  const struct {
    const char* what;
    ParentTag parentTag;
    Bool onlyNewNulls;
    const char* out;
  } cases[] = {
      {"NoSort children stay whatever their Bool", kNone, false, "P(z,y,a,b,c,old)"},
      {"the parent's NoSort with Bool on keeps its children", kKeepChildren, false, "P(c,z,b,y,old,a)"},
      {"the parent's NoSort with Bool off does not", kSortChildren, false, "P(z,y,a,b,c,old)"},
      {"only new nulls: older objects stay in front", kNone, true, "P(z,y,old,a,b,c)"},
  };
  // z and y carry sort tags and stay in front in their order while a, b, c and old sort after
  // them; with onlyNewNulls the untagged old stays in front too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // kKeepChildren leaves the parent's Bool at its default, which the unchanged order shows to be
    // on.
    BaseObject* parent = Add(nullptr, "P", c.parentTag == kNone ? std::initializer_list<Int32>{}
                                                                : std::initializer_list<Int32>{ID_TAG_SORT});
    if (c.parentTag == kSortChildren) SetNoSortChildren(parent, false);
    Add(parent, "c", {ID_TAG_NEWNULL});
    SetNoSortChildren(Add(parent, "z", {ID_TAG_NEWNULL, ID_TAG_SORT}), false);
    Add(parent, "b", {ID_TAG_NEWNULL});
    Add(parent, "y", {ID_TAG_NEWNULL, ID_TAG_SORT});
    Add(parent, "old");
    Add(parent, "a", {ID_TAG_NEWNULL});

    cSorter sorter(doc, c.onlyNewNulls);
    EXPECT_EQ(sorter.SortChildren(parent), RESULT_OK);
    EXPECT_EQ(Shape(doc), c.out);
    BaseObject::Free(parent);
  }
}

TEST_F(SorterTest, HierarchySortsEveryLevelBelowTheStart) {
  BaseObject* root = Add(nullptr, "Root");
  BaseObject* b = Add(root, "b");
  Add(Add(b, "z"), "deep2");
  Add(b->GetDown(), "deep1");
  Add(b, "y");
  Add(root, "a");
  BaseObject* keep = Add(root, "k", {ID_TAG_SORT});
  Add(keep, "q");
  Add(keep, "p");
  BaseObject* sortBelow = Add(root, "m", {ID_TAG_SORT});
  SetNoSortChildren(sortBelow, false);
  Add(sortBelow, "s");
  Add(sortBelow, "r");
  BaseObject* solo = Add(root, "Solo");
  Add(solo, "x", {ID_TAG_SORT});
  Add(solo, "w");  // the only eligible child: nothing moves

  // At the root, k and m stay in front because of their tags, then Solo, a and b follow, 'S' being
  // below 'a'; k's children keep their order while m's children and both of b's levels sort.
  cSorter sorter(doc, false);
  EXPECT_EQ(sorter.SortHierarchy(root), RESULT_OK);
  EXPECT_EQ(Shape(doc), "Root(k(q,p),m(r,s),Solo(x,w),a,b(y,z(deep1,deep2)))");
}

TEST_F(SorterTest, FailedEntryArrayMovesNothing) {
  BaseObject* parent = Add(nullptr, "P");
  Add(parent, "b");
  Add(parent, "a");
  cSorter sorter(doc, false);
  // The sort's entry array cannot be allocated, and the error is returned before any child moves.
  host().FailAllocationAfter(1, headless::Host::Allocations::HostAllocatorOnly);
  EXPECT_EQ(sorter.SortHierarchy(parent), RESULT_ERR_NO_MEMORY);
  EXPECT_EQ(Shape(doc), "P(b,a)");
}

TEST_F(SorterTest, CommandOnSelectionsUnderDifferentParentsSortsBelowThemAndWarns) {
  BaseObject* s1 = Selected(Add(nullptr, "P1"), "S1");
  Add(s1, "b");
  Add(s1, "a");
  Add(s1->GetUp(), "A1");  // after S1: S1 must not move
  BaseObject* s2 = Selected(Add(nullptr, "P2"), "S2");
  Add(s2, "d");
  Add(s2, "c");
  Add(s2->GetUp(), "A2");

  // Neither selection moves among its siblings, so A1 and A2 stay after S1 and S2, and one
  // exclamation box warns.
  CallCommand(ID_COMMAND_SORTER);
  EXPECT_EQ(Shape(doc), "P1(S1(a,b),A1),P2(S2(c,d),A2)");
  EXPECT_EQ(Boxes(), (std::vector<std::pair<Int64, std::string>>{{GEMB_ICONEXCLAMATION, Text(IDS_ERR_SORT_PARENTS)}}));
  EXPECT_TRUE(transcript().ConsoleLines().empty());
}

TEST_F(SorterTest, CommandSortsSelectedSiblingsAmongThemselvesAndUndoesInOneStep) {
  const struct {
    const char* what;
    Bool firstHasNoSort;
    const char* out;
  } cases[] = {
      {"two eligible siblings", false, "P(x,S(c,d),T(a,b))"},
      {"one with a NoSort tag: the other goes to the end", true, "P(T(a,b),x,S(c,d))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* parent = Add(nullptr, "P");
    BaseObject* t = Selected(parent, "T", c.firstHasNoSort ? std::initializer_list<Int32>{ID_TAG_SORT}
                                                           : std::initializer_list<Int32>{});
    if (c.firstHasNoSort) SetNoSortChildren(t, false);
    Add(t, "b");
    Add(t, "a");
    Add(parent, "x");
    BaseObject* s = Selected(parent, "S");
    Add(s, "d");
    Add(s, "c");
    const std::string before = Shape(doc);

    // In the first case the unselected x ends up first and S and T follow in name order; with T
    // tagged, T keeps the front and S takes the end.
    CallCommand(ID_COMMAND_SORTER);
    EXPECT_EQ(Shape(doc), c.out);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_GE(headless::DeliverEvents(host().state()), 1);

    // One DoUndo restores the captured shape, so the command forms a single undo step.
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(Shape(doc), before);
    BaseObject::Free(parent);
  }
}

TEST_F(SorterTest, CommandOnTopLevelObjectsAndOnAParentWithItsChild) {
  Selected(nullptr, "z");
  Add(nullptr, "m");
  BaseObject* parent = Selected(nullptr, "a");
  Add(parent, "c");
  Selected(parent, "b");  // below a selected object: sorted with it, not on its own

  // The top-level selections z and a sort among themselves after the unselected m, and b's
  // different parent raises no warning.
  CallCommand(ID_COMMAND_SORTER);
  EXPECT_EQ(Shape(doc), "m,a(b,c),z");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SorterTest, CommandNeedsASelectedObject) {
  BaseObject* parent = Add(nullptr, "P");
  Add(parent, "b");
  Add(parent, "a");
  cCommandSorter command;
  // With nothing selected the state is 0 and Execute changes nothing: it returns true for a
  // document and false for nullptr, and opens no undo group.
  EXPECT_EQ(command.GetState(doc, nullptr), 0);
  EXPECT_TRUE(command.Execute(doc, nullptr));
  EXPECT_FALSE(command.Execute(nullptr, nullptr));
  EXPECT_EQ(Shape(doc), "P(b,a)");
  EXPECT_EQ(doc->GetUndoGroupCount(), 0);
  parent->GetDown()->SetBit(BIT_ACTIVE);
  EXPECT_EQ(command.GetState(doc, nullptr), CMD_ENABLED);
}

TEST(SorterRegistration, MissingHelpTextFailsBeforeRegistering) {
  headless::Host host;  // no module calling: every resource string is missing
  // A bare Host has no calling module, so the first string loaded, the status text, is missing and
  // registration stops with one console line.
  EXPECT_FALSE(RegisterSorterCommand());
  EXPECT_EQ(host.transcript().ConsoleLines(), std::vector<std::string>{"Kovex failed to load str: IDS_SORTERSTATUS"});
  EXPECT_EQ(FindPlugin(ID_COMMAND_SORTER, PLUGINTYPE::ANY), nullptr);
}

}  // namespace
