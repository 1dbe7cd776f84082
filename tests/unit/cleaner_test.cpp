/*
 * Tests cCleaner and the cleaner command through the headless host. The cases cover removing empty
 * nulls and polygon objects in the import's and the command's modes, finding the import mark, and
 * stripping import tags. They also check the command's console report, its update message and
 * single undo step, an update import that deletes an earlier import's marked objects, and
 * registration order and failure.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "KOVEX_import_c4d_Cleaner.h"
#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "driver_fixture.h"
#include "host/plugin.h"
#include "object_tree.h"

namespace {

using namespace kovex_test;
using Kind = headless::TranscriptEntry::Kind;

class CleanerTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Reads the active document only once the base set-up has run.
    doc = GetActiveDocument();
  }

  BaseObject* Add(BaseObject* parent, Int32 type, const char* name, std::initializer_list<Int32> tags = {}) {
    return AddObject(doc, parent, type, name, tags);
  }

  int MessagesWithId(Int32 id) {
    int n = 0;
    // Counts message entries in the transcript whose value equals the id.
    for (const auto* e : transcript().OfKind(Kind::Message)) n += e->value == id;
    return n;
  }

  BaseDocument* doc = nullptr;
};

// In import mode only tagged nulls go: Chain, Inner and Leaf make 3. UserNull lacks the tag and
// Hollow is kept as a polygon object, so 3 polygon objects remain. In command mode UserNull goes
// too (4) and Hollow goes (1 removed), leaving 2. Kept survives both ways because it still holds
// polygon objects, and Lamp, Cam and Inst are never removed.
TEST_F(CleanerTest, EmptyObjectPassForTheImportAndForTheCommand) {
  const struct {
    const char* what;
    Bool onlyNewNull, withPolygons;
    const char* shape;
    Int32 removedNulls, removedPolygons, keptPolygons;
  } cases[] = {
      {"import: only new nulls, polygon objects kept", true, false,
       "Root(Kept(PointsOnly,PolysOnly,Hollow),Lamp,Cam,Inst,UserNull)", 3, 0, 3},
      {"command: every null, empty polygon objects too", false, true, "Root(Kept(PointsOnly,PolysOnly),Lamp,Cam,Inst)",
       4, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* root = Add(nullptr, Onull, "Root");
    BaseObject* chain = Add(root, Onull, "Chain", {ID_TAG_NEWNULL});
    Add(Add(chain, Onull, "Inner", {ID_TAG_NEWNULL}), Onull, "Leaf", {ID_TAG_NEWNULL});
    BaseObject* kept = Add(root, Onull, "Kept", {ID_TAG_NEWNULL});
    AddPolygon(doc, kept, "PointsOnly", 3, 0, {ID_TAG_NEWNULL});
    AddPolygon(doc, kept, "PolysOnly", 0, 1, {ID_TAG_NEWNULL});
    AddPolygon(doc, kept, "Hollow", 0, 0, {ID_TAG_NEWNULL});
    Add(root, Olight, "Lamp");
    Add(root, Ocamera, "Cam");
    Add(root, Oinstance, "Inst");
    Add(root, Onull, "UserNull");

    cCleaner cleaner(doc);
    cleaner.RemoveEmptyObjects(root, c.onlyNewNull, c.withPolygons, false);
    EXPECT_EQ(Shape(doc), c.shape);
    EXPECT_EQ(cleaner.removedNulls, c.removedNulls);
    EXPECT_EQ(cleaner.removedPolygons, c.removedPolygons);
    EXPECT_EQ(cleaner.keptPolygons, c.keptPolygons);
    // Freeing the root frees its whole subtree, so the next case builds on an empty document.
    BaseObject::Free(root);
  }
}

// Whether a document carries the import's mark decides how an update tells the user's objects
// from the import's: the walk must reach every level and never look beyond the start.
TEST_F(CleanerTest, TheImportMarkIsFoundAtAnyDepthBelowTheStartOnly) {
  const struct {
    const char* marked;  // the one object that carries the mark; empty: none
    Bool found;
  } cases[] = {{"", false}, {"A", true}, {"A2", true}, {"B", true}, {"B3", true}, {"Root", false}, {"After", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marked);
    BaseObject* root = Add(nullptr, Onull, "Root");
    BaseObject* a = Add(root, Onull, "A");
    Add(Add(a, Onull, "A1"), Ocamera, "A2");
    Add(Add(Add(root, Olight, "B"), Onull, "B1"), Onull, "B2");
    // B3 goes under B1, the first child of root's last child B.
    Add(root->GetDownLast()->GetDown(), Onull, "B3");
    Add(nullptr, Onull, "After");
    for (BaseObject* op : {root, a, a->GetDown(), a->GetDown()->GetDown(), root->GetDownLast(),
                           root->GetDownLast()->GetDown()->GetDownLast(), root->GetNext()})
      if (op->GetName() == String(c.marked)) MarkAsImported(op);
    EXPECT_EQ(HasMarkedObjectBelow(root), c.found) << Shape(doc);
    // Empties the document so each case builds its own tree.
    while (BaseObject* op = doc->GetFirstObject()) {
      op->Remove();
      BaseObject::Free(op);
    }
  }
}

TEST_F(CleanerTest, ImportTagsGoFromEveryLevelAndOtherTagsStay) {
  BaseObject* root = Add(nullptr, Onull, "Root");
  // ID_TAG_SORT is not an import tag, so it must survive the pass.
  BaseObject* a = Add(root, Onull, "A", {ID_TAG_NEWNULL, ID_TAG_SORT});
  BaseObject* b = Add(a, Opolygon, "B", {ID_TAG_NEWNULL});
  BaseObject* c = Add(b, Onull, "C", {ID_TAG_NEWNULL});

  cCleaner cleaner(doc);
  cleaner.RemoveImportTags(root);
  for (BaseObject* op : {a, b, c}) EXPECT_EQ(op->GetTag(ID_TAG_NEWNULL), nullptr) << op->GetName().ToUtf8();
  EXPECT_NE(a->GetTag(ID_TAG_SORT), nullptr);
}

// Empty, Sub and Deeper are the 3 nulls reported. Deeper goes with the selected Group's subtree,
// and Group stays because Lamp is left in it. Hollow and the selected Hollow2 also go but are not
// counted in that line. The unselected Other is untouched.
TEST_F(CleanerTest, CommandCleansTheSelectionItselfReportsNullsAndUndoesInOneStep) {
  Add(nullptr, Onull, "Empty")->SetBit(BIT_ACTIVE);
  BaseObject* group = Add(nullptr, Onull, "Group");
  group->SetBit(BIT_ACTIVE);
  Add(Add(group, Onull, "Sub"), Onull, "Deeper")->SetBit(BIT_ACTIVE);  // below a selected one
  AddPolygon(doc, group, "Hollow", 0, 0);
  Add(group, Olight, "Lamp");
  Add(nullptr, Onull, "Other");
  AddPolygon(doc, nullptr, "Hollow2", 0, 0)->SetBit(BIT_ACTIVE);
  const std::string before = Shape(doc);
  const Int32 groups = doc->GetUndoGroupCount();

  CallCommand(ID_COMMAND_CLEANER);
  EXPECT_EQ(Shape(doc), "Group(Lamp),Other");
  EXPECT_EQ(transcript().ConsoleLines(),
            (std::vector<std::string>{"=====================================", "Removed empty Null Objects:   3",
                                      "====================================="}));
  EXPECT_EQ(MessagesWithId(MSG_UPDATE), 1);
  // All removals form one undo group, so a single DoUndo restores the whole tree.
  EXPECT_EQ(doc->GetUndoGroupCount(), groups + 1);

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Shape(doc), before);
}

// The report still prints 0, but with nothing changed no update message is sent.
TEST_F(CleanerTest, CommandWithNothingToRemoveStillReportsZero) {
  Add(Add(nullptr, Onull, "Group"), Olight, "Lamp");
  doc->GetFirstObject()->SetBit(BIT_ACTIVE);

  CallCommand(ID_COMMAND_CLEANER);
  EXPECT_EQ(Shape(doc), "Group(Lamp)");
  EXPECT_EQ(transcript().ConsoleLines(),
            (std::vector<std::string>{"=====================================", "Removed empty Null Objects:   0",
                                      "====================================="}));
  EXPECT_EQ(MessagesWithId(MSG_UPDATE), 0);
}

// Without a selected object the command is disabled, and Execute leaves the document, console and
// undo list untouched. It returns true for a document and false for none.
TEST_F(CleanerTest, CommandWithoutSelectionOrDocumentDoesNothing) {
  Add(nullptr, Onull, "Empty");
  cCommandCleaner command;
  EXPECT_EQ(command.GetState(doc, nullptr), 0);
  EXPECT_TRUE(command.Execute(doc, nullptr));
  EXPECT_FALSE(command.Execute(nullptr, nullptr));
  EXPECT_EQ(Shape(doc), "Empty");
  EXPECT_TRUE(transcript().ConsoleLines().empty());
  EXPECT_EQ(doc->GetUndoGroupCount(), 0);

  // A selected object anywhere, also below an unselected one, enables the command.
  Add(doc->GetFirstObject(), Onull, "Child")->SetBit(BIT_ACTIVE);
  EXPECT_EQ(command.GetState(doc, nullptr), CMD_ENABLED);
}

// Counts tags of that type in the subtree.
int TagsBelow(const BaseObject* op, Int32 type) {
  int n = 0;
  // Sums over op and each following sibling, recursing into children, so a call on the first
  // object covers the whole document.
  for (; op; op = op->GetNext()) n += (op->GetTag(type) != nullptr) + TagsBelow(op->GetDown(), type);
  return n;
}

// OldLamp carries the mark and no update tag, so it is the one deleted object. Locked has
// ID_TAG_UPDATE and stays together with its marked child. Mine was never marked, so it stays
// although empty.
TEST_F(CleanerTest, UpdateImportClearsTheEarlierObjectsAndLeavesNoMarkerTags) {
  BaseObject* root = Add(nullptr, Onull, "earlier", {1024180});  // another product's root mark
  MarkAsImported(Add(root, Olight, "OldLamp"));
  BaseObject* locked = Add(root, Onull, "Locked", {ID_TAG_UPDATE});
  MarkAsImported(locked);
  MarkAsImported(Add(locked, Olight, "KeptLamp"));
  Add(root, Onull, "Mine");  // empty, but not made by an import

  headless::DialogAction update{headless::DialogAction::Click, 11306};
  headless::DialogAction pick{headless::DialogAction::SelectRows, 11307};
  pick.rows = {0};
  // Scripted dialog actions: a click on one gadget, then the first row of a list selected.
  script().dialogs.push_back({update, pick});
  cController controller;
  ASSERT_EQ(controller.Import(doc, true, Filename(WriteScene(MakeBoxScene()).c_str())), 0);

  EXPECT_TRUE(HasLine("1 Object Deleted"));
  const std::string shape = Shape(doc);
  EXPECT_EQ(shape.find("OldLamp"), std::string::npos) << shape;
  EXPECT_NE(shape.find("Locked(KeptLamp)"), std::string::npos) << shape;
  EXPECT_NE(shape.find("Mine"), std::string::npos) << shape;
  // After the import no ID_TAG_NEWNULL tag remains anywhere in the document.
  EXPECT_EQ(TagsBelow(doc->GetFirstObject(), ID_TAG_NEWNULL), 0);
}

TEST_F(CleanerTest, SortAndCleanCommandsRegisterAfterTheImportCommands) {
  std::vector<Int32> ids;
  for (const auto& p : headless::ListPlugins(host().state())) ids.push_back(p.id);
  // A missing id gives ids.size(), so the ASSERT_LT below checks that the cleaner is registered at
  // all.
  const auto at = [&](Int32 id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  ASSERT_LT(at(ID_COMMAND_CLEANER), static_cast<long>(ids.size()));
  // The sorter registers right after the hidden import command and the cleaner right after the
  // sorter; both are hidden from the plugin menu.
  EXPECT_EQ(at(ID_COMMAND_SORTER), at(ID_COMMAND_IMPORT_HIDDEN) + 1);
  EXPECT_EQ(at(ID_COMMAND_CLEANER), at(ID_COMMAND_SORTER) + 1);
  EXPECT_EQ(FindPlugin(ID_COMMAND_CLEANER, PLUGINTYPE::COMMAND)->GetInfo(), PLUGINFLAG_HIDEPLUGINMENU);
  EXPECT_EQ(FindPlugin(ID_COMMAND_SORTER, PLUGINTYPE::COMMAND)->GetInfo(), PLUGINFLAG_HIDEPLUGINMENU);
}

TEST(CleanerRegistration, MissingHelpTextFailsBeforeRegistering) {
  headless::Host host;  // no module calling: every resource string is missing
  EXPECT_FALSE(RegisterCleanerCommand());
  // Registration stops at the first missing string, prints its name, and registers no plugin.
  EXPECT_EQ(host.transcript().ConsoleLines(), std::vector<std::string>{"Kovex failed to load str: IDS_CLEANERSTATUS"});
  EXPECT_EQ(FindPlugin(ID_COMMAND_CLEANER, PLUGINTYPE::ANY), nullptr);
}

}  // namespace
