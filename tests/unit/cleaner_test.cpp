#include <gtest/gtest.h>

#include <algorithm>

#include "KOVEX_import_c4d_Cleaner.h"
#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Ids.h"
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
    doc = GetActiveDocument();
  }

  BaseObject* Add(BaseObject* parent, Int32 type, const char* name, std::initializer_list<Int32> tags = {}) {
    return AddObject(doc, parent, type, name, tags);
  }

  int MessagesWithId(Int32 id) {
    int n = 0;
    for (const auto* e : transcript().OfKind(Kind::Message)) n += e->value == id;
    return n;
  }

  BaseDocument* doc = nullptr;
};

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
    EXPECT_EQ(cleaner.deletedObjects + cleaner.emptiedPolygons, 0);
    BaseObject::Free(root);
  }
}

TEST_F(CleanerTest, EmptyPolygonPassRemovesBelowTheStartOnly) {
  BaseObject* start = AddPolygon(doc, nullptr, "Start", 0, 0);
  BaseObject* group = Add(start, Onull, "Group");
  AddPolygon(doc, group, "Deep", 0, 0);
  AddPolygon(doc, start, "Near", 0, 0);
  AddPolygon(doc, start, "Full", 3, 1);

  cCleaner cleaner(doc);
  cleaner.RemoveEmptyPolygons(start);
  EXPECT_EQ(Shape(doc), "Start(Group,Full)");
  EXPECT_EQ(cleaner.removedPolygons, 2);
}

TEST_F(CleanerTest, ReimportPassEmptiesPolygonsDeletesOthersAndOneUndoBringsThemBack) {
  BaseObject* root = Add(nullptr, Onull, "Root", {ID_TAG_UPDATE});  // protects nothing on the root
  BaseObject* wall = AddPolygon(doc, root, "Wall", 4, 1);
  BaseObject* group = Add(root, Onull, "Group");
  Add(group, Olight, "Lamp");
  BaseObject* locked = Add(group, Onull, "Locked", {ID_TAG_UPDATE});
  Add(locked, Olight, "LockedLamp");
  AddPolygon(doc, locked, "LockedPoly", 3, 1);
  Add(root, Ocamera, "Cam");
  BaseObject* frozen = AddPolygon(doc, root, "Frozen", 3, 1, {ID_TAG_UPDATE});
  const std::string before = Shape(doc);

  cCleaner cleaner(doc);
  doc->StartUndo();
  cleaner.RemoveUnmarkedObjects(root, true, true);
  doc->EndUndo();

  EXPECT_EQ(Shape(doc), "Root(Wall,Group(Locked(LockedLamp,LockedPoly)),Frozen)");
  EXPECT_EQ(cleaner.deletedObjects, 2);
  EXPECT_EQ(cleaner.emptiedPolygons, 1);
  EXPECT_EQ(wall->GetTagDataCount(Tpoint) + wall->GetTagDataCount(Tpolygon), 0);
  EXPECT_EQ(frozen->GetTagDataCount(Tpoint), 3);
  EXPECT_EQ(MessagesWithId(MSG_POINTS_CHANGED), 1);

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Shape(doc), before);
}

// A locked object the user put inside a light, a camera or an instance leaves the object with
// its world placement (under mirrored, turned, scaled parents too) and comes back with one undo.
TEST_F(CleanerTest, ReimportPassKeepsLockedObjectsFromInsideRemovedOnes) {
  BaseObject* root = Add(nullptr, Onull, "Root");
  BaseObject* instance = Add(root, Oinstance, "Chair :: 1");
  instance->SetRelPos(Vector(3, 0, 1));
  instance->SetRelRot(Vector(0.7, 0, 0));
  instance->SetRelScale(Vector(-2, 2, 2));  // a non-uniform one would shear the turned child
  BaseObject* lamp = Add(instance, Olight, "Lamp");  // the user's, not locked: goes
  lamp->SetRelPos(Vector(0, 2, 0));
  lamp->SetRelRot(Vector(0, 0.3, 0.2));
  BaseObject* locked = Add(lamp, Onull, "Mine", {ID_TAG_UPDATE});
  locked->SetRelPos(Vector(1, 2, 3));
  locked->SetRelRot(Vector(0.4, -0.5, 0.6));
  locked->SetRelScale(Vector(1, 3, 0.5));
  Add(locked, Olight, "Inside");  // shielded by the lock
  const Matrix world = locked->GetMg();
  const std::string before = Shape(doc);

  cCleaner cleaner(doc);
  doc->StartUndo();
  cleaner.RemoveUnmarkedObjects(root, true, true);
  doc->EndUndo();

  EXPECT_EQ(Shape(doc), "Root(Mine(Inside))");
  EXPECT_EQ(cleaner.deletedObjects, 2);
  const Matrix now = locked->GetMg();
  for (const auto& [a, b] : {std::pair{now.off, world.off}, {now.v1, world.v1}, {now.v2, world.v2}, {now.v3, world.v3}})
    EXPECT_NEAR((a - b).GetLength(), 0.0, 1e-9);
  const auto lines = transcript().ConsoleLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Locked object kept: Mine"), 2) << "out of the light, then of the instance";

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Shape(doc), before);
}

TEST_F(CleanerTest, ImportTagsGoFromEveryLevelAndOtherTagsStay) {
  BaseObject* root = Add(nullptr, Onull, "Root");
  BaseObject* a = Add(root, Onull, "A", {ID_TAG_NEWNULL, ID_TAG_SORT});
  BaseObject* b = Add(a, Opolygon, "B", {ID_TAG_NEWNULL});
  BaseObject* c = Add(b, Onull, "C", {ID_TAG_NEWNULL});

  cCleaner cleaner(doc);
  cleaner.RemoveImportTags(root);
  for (BaseObject* op : {a, b, c}) EXPECT_EQ(op->GetTag(ID_TAG_NEWNULL), nullptr) << op->GetName().ToUtf8();
  EXPECT_NE(a->GetTag(ID_TAG_SORT), nullptr);
}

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
  EXPECT_EQ(doc->GetUndoGroupCount(), groups + 1);

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Shape(doc), before);
}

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
  for (; op; op = op->GetNext()) n += (op->GetTag(type) != nullptr) + TagsBelow(op->GetDown(), type);
  return n;
}

TEST_F(CleanerTest, UpdateImportClearsTheEarlierObjectsAndLeavesNoMarkerTags) {
  BaseObject* root = Add(nullptr, Onull, "earlier", {1024180});  // another product's root mark
  Add(root, Olight, "OldLamp");
  BaseObject* locked = Add(root, Onull, "Locked", {ID_TAG_UPDATE});
  Add(locked, Olight, "KeptLamp");
  Add(root, Onull, "Mine");  // empty, but not made by an import

  headless::DialogAction update{headless::DialogAction::Click, 11306};
  headless::DialogAction pick{headless::DialogAction::SelectRows, 11307};
  pick.rows = {0};
  script().dialogs.push_back({update, pick});
  cController controller;
  ASSERT_EQ(controller.Import(doc, true, Filename(WriteScene(MakeBoxScene()).c_str())), 0);

  EXPECT_TRUE(HasLine("1 Object Deleted"));
  const std::string shape = Shape(doc);
  EXPECT_EQ(shape.find("OldLamp"), std::string::npos) << shape;
  EXPECT_NE(shape.find("Locked(KeptLamp)"), std::string::npos) << shape;
  EXPECT_NE(shape.find("Mine"), std::string::npos) << shape;
  EXPECT_EQ(TagsBelow(doc->GetFirstObject(), ID_TAG_NEWNULL), 0);
}

TEST_F(CleanerTest, SortAndCleanCommandsRegisterAfterTheImportCommands) {
  std::vector<Int32> ids;
  for (const auto& p : headless::ListPlugins(host().state())) ids.push_back(p.id);
  const auto at = [&](Int32 id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  ASSERT_LT(at(ID_COMMAND_CLEANER), static_cast<long>(ids.size()));
  EXPECT_EQ(at(ID_COMMAND_SORTER), at(ID_COMMAND_IMPORT_HIDDEN) + 1);
  EXPECT_EQ(at(ID_COMMAND_CLEANER), at(ID_COMMAND_SORTER) + 1);
  EXPECT_EQ(FindPlugin(ID_COMMAND_CLEANER, PLUGINTYPE::COMMAND)->GetInfo(), PLUGINFLAG_HIDEPLUGINMENU);
  EXPECT_EQ(FindPlugin(ID_COMMAND_SORTER, PLUGINTYPE::COMMAND)->GetInfo(), PLUGINFLAG_HIDEPLUGINMENU);
}

TEST(CleanerRegistration, MissingHelpTextFailsBeforeRegistering) {
  headless::Host host;  // no module calling: every resource string is missing
  EXPECT_FALSE(RegisterCleanerCommand());
  EXPECT_EQ(host.transcript().ConsoleLines(), std::vector<std::string>{"Kovex failed to load str: IDS_CLEANERSTATUS"});
  EXPECT_EQ(FindPlugin(ID_COMMAND_CLEANER, PLUGINTYPE::ANY), nullptr);
}

}  // namespace
