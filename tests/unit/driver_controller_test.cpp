/*
 * Checks the import controller on a started module: how result codes map to message strings and
 * boxes, the timing report and view refresh after an import, and that refused files or cancelled
 * dialogs leave the document empty. Each Dialog call queues one dialog's answers in the host
 * script before Import runs, and the dialogs shown take them in order. Later cases read the origin
 * kept in the product tag and the run record when the import is moved to the origin or updates an
 * existing root.
 */
#include <gtest/gtest.h>

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_KovexTag.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "driver_fixture.h"
#include "host/resource.h"

namespace {

using namespace kovex_test;
using Kind = headless::TranscriptEntry::Kind;

class ControllerTest : public DriverTest {
 protected:
  // A null document means the active one; passing true hands over the given path directly, while
  // false with an empty name stands for a cancelled file dialog and returns 14001.
  Int32 Import(const std::string& path, BaseDocument* doc = nullptr) {
    return controller.Import(doc ? doc : GetActiveDocument(), true, Filename(path.c_str()));
  }
  // The options dialog gets these actions, then OK.
  void Dialog(std::vector<headless::DialogAction> actions) { script().dialogs.push_back(std::move(actions)); }

  // Shared by the test's imports; cases that need a controller with no earlier run build their own
  // cController.
  cController controller;
};

// Codes -1 to -8 map to 10800 plus (-1 - code), so -7 gives 10806; -100 and -102 to -105 continue
// from 10808, while -101 and every positive code come back unchanged.
TEST(ControllerCodes, FileErrorsMapToTheirStringsOtherCodesAreTheirOwn) {
  const struct { Int32 code, id; } cases[] = {
      {-1, 10800}, {-2, 10801}, {-3, 10802}, {-7, 10806}, {-8, 10807}, {-100, 10808}, {-101, -101},
      {-102, 10809}, {-103, 10810}, {-104, 10811}, {-105, 10812}, {10007, 10007}, {10059, 10059}, {14001, 14001},
  };
  for (const auto& c : cases) EXPECT_EQ(cController::MessageIdForCode(c.code), c.id) << c.code;
}

// The argument reads as milliseconds: 12345 gives "12.345", 1500 drops its trailing zeros to
// "1.5", and 0 prints with no point at all.
TEST(ControllerCodes, SecondsHaveAtMostThreeDecimals) {
  EXPECT_EQ(cController::SecondsText(0).ToUtf8(), "0");
  EXPECT_EQ(cController::SecondsText(1500).ToUtf8(), "1.5");
  EXPECT_EQ(cController::SecondsText(12345).ToUtf8(), "12.345");
}

// Covers the message range 10002 to 10043, the file-error strings 10800 to 10812 and the two
// standalone codes; an empty string would leave a box with no text.
TEST_F(ControllerTest, EveryResultCodeHasAText) {
  std::vector<Int32> ids;
  for (Int32 id = 10002; id <= 10043; ++id) ids.push_back(id);
  for (Int32 id = 10800; id <= 10812; ++id) ids.push_back(id);
  ids.insert(ids.end(), {10059, 14001});
  for (Int32 id : ids) EXPECT_FALSE(GeLoadString(id).IsEmpty()) << id;
}

TEST_F(ControllerTest, CodeMinus104ShowsTheFileEndTextInAWarningBox) {
  cController::ShowImportError(-104);
  const auto boxes = transcript().OfKind(Kind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text, GeLoadString(10811).ToUtf8());
  // The mask keeps only the icon bits of the box flags, so other flag bits do not affect the
  // check.
  EXPECT_EQ(boxes[0]->value & 0xF0, GEMB_ICONEXCLAMATION);
}

TEST_F(ControllerTest, ImportBuildsARootWithTheProductTagAndReportsTimes) {
  BaseDocument* doc = GetActiveDocument();
  ASSERT_EQ(Import(WriteScene(MakeBoxScene())), 0);
  BaseObject* root = doc->GetFirstObject();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName().ToUtf8(), "house");
  EXPECT_NE(root->GetTag(ID_TAG_KOVEX), nullptr);
  EXPECT_EQ(doc->GetDocumentName().ToUtf8(), "house");  // named after the file, suffix gone

  const auto lines = transcript().ConsoleLines();
  ASSERT_GE(lines.size(), 14u);
  const char* labels[] = {"File Load Time:         ", "Prepare File Time:      ", "Matrix Create Time:     ",
                          "Polygons Create Time:   ", "Objects Create Time:    ", "Lights Create Time:     ",
                          "Cameras Create Time:    ", "Hierarchy Clean Time:   ", "Optimizing Time:        ",
                          "Sort Time:              ", "Refresh Time:           ", "Total Run Time:         "};
  const size_t first = lines.size() - 13;
  EXPECT_EQ(lines[first - 1], "=====================================");
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(lines[first + i].rfind(labels[i], 0), 0u) << lines[first + i];
    EXPECT_TRUE(lines[first + i].ends_with(" seconds")) << lines[first + i];
  }
  EXPECT_EQ(lines.back(), "=====================================");
  // The refresh redraws the view the host reports as stale.
  int viewRedraws = 0, refreshCommands = 0;
  // Counts rather than presence, so a second redraw or a second refresh command would also fail
  // the test.
  for (const auto* e : transcript().OfKind(Kind::Redraw)) viewRedraws += e->text == "view";
  for (const auto* e : transcript().OfKind(Kind::Command)) refreshCommands += e->value == 12148;
  EXPECT_EQ(viewRedraws, 1);
  EXPECT_EQ(refreshCommands, 1);
}

// Each file is refused before anything is built: no UVWs give 10014, a newer header version gives
// 10007, and a changed magic or a wrong suffix both give 10008.
TEST_F(ControllerTest, FailuresBeforeBuildingAddNothing) {
  Scene noUvws = MakeBoxScene();
  noUvws.uvws.clear();
  Scene newer = MakeBoxScene();
  newer.header.version = 20600;
  Scene notKovex = MakeBoxScene();
  notKovex.header.magic = std::string("KOVXBIX\0", 8);
  const struct {
    const char* name;
    Scene scene;
    Int32 code;
  } cases[] = {
      {"no-uvw.kovex", noUvws, 10014},
      {"newer.kovex", newer, 10007},
      {"magic.kovex", notKovex, 10008},
      {"house.txt", MakeBoxScene(), 10008},
  };
  for (const auto& c : cases) {
    // A new controller for each case, so no state from an earlier refusal carries into the next.
    cController fresh;
    EXPECT_EQ(fresh.Import(GetActiveDocument(), true, Filename(WriteScene(c.scene, c.name).c_str())), c.code) << c.name;
    EXPECT_EQ(CountObjects(GetActiveDocument()), 0) << c.name;
  }
  // A file that does not exist returns the raw -1, which the code table maps to its own string.
  EXPECT_EQ(Import((home() / "missing.kovex").string()), -1);
}

TEST_F(ControllerTest, CancelAtTheOptionsDialogAddsNothing) {
  Dialog({{headless::DialogAction::Cancel}});
  EXPECT_EQ(Import(WriteScene(MakeBoxScene())), 14001);
  EXPECT_TRUE(HasLine("Binary file version: 2.50"));  // opened and identified before the dialog
  EXPECT_EQ(CountObjects(GetActiveDocument()), 0);
  // The cancelled import opens no extra document either.
  EXPECT_EQ(CountDocuments(), 1);
}

TEST_F(ControllerTest, CancelAtTheFileDialog) {
  EXPECT_EQ(controller.Import(GetActiveDocument(), false, Filename()), 14001);
  EXPECT_TRUE(transcript().ConsoleLines().empty());
  EXPECT_EQ(CountObjects(GetActiveDocument()), 0);
}

TEST_F(ControllerTest, OriginIsZeroUnlessMovedToOrigin) {
  Scene scene = MakeBoxScene();
  for (auto& p : scene.points) p = {p.x + 100, p.y + 50, p.z + 10};
  // Recomputed after moving the points so the header bounds match the shifted geometry.
  ComputeBounds(scene);
  const std::string path = WriteScene(scene);

  // Without the option the stored origin stays zero even though the scene lies away from zero.
  ASSERT_EQ(Import(path), 0);
  const BaseContainer* kept = GetActiveDocument()->GetFirstObject()->GetTag(ID_TAG_KOVEX)->GetDataInstance();
  EXPECT_EQ(kept->GetFloat(KTAG_ORIGIN_X), 0.0);
  EXPECT_EQ(kept->GetFloat(KTAG_ORIGIN_Z), 0.0);

  cController moved;
  // Setting control 12605 to 1 turns moveToOrigin on, as the check on Options confirms below.
  headless::DialogAction on{headless::DialogAction::Set, 12605};
  on.value = GeData(Int32(1));
  Dialog({on});
  ASSERT_EQ(moved.Import(GetActiveDocument(), true, Filename(path.c_str())), 0);
  const cImportRun& run = moved.Run();
  EXPECT_TRUE(moved.Options()->moveToOrigin);
  EXPECT_NE(run.origin, Vector());
  // The run's origin is the one the loader computed, and the tag on the new root stores that same
  // value.
  EXPECT_EQ(run.origin, moved.Loader()->origin);
  EXPECT_TRUE(run.shiftOrigin);  // the earlier origin of a new root is zero
  const BaseContainer* tag = GetActiveDocument()->GetFirstObject()->GetTag(ID_TAG_KOVEX)->GetDataInstance();
  EXPECT_EQ(tag->GetFloat(KTAG_ORIGIN_X), run.origin.x);
}

}  // namespace

namespace {

using namespace kovex_test;

TEST_F(ControllerTest, UpdateOnARootWithoutProductTagMakesOneAndTakesOriginZero) {
  BaseDocument* doc = GetActiveDocument();
  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetName(String("earlier"));
  ASSERT_NE(root->MakeTag(1024180), nullptr);  // another product's root mark
  doc->InsertObject(root, nullptr, nullptr);

  headless::DialogAction update{headless::DialogAction::Click, 11306};
  headless::DialogAction pick{headless::DialogAction::SelectRows, 11307};
  pick.rows = {0};
  headless::DialogAction moveToOrigin{headless::DialogAction::Set, 12605};
  moveToOrigin.value = GeData(Int32(1));
  // Clicking 11306 and then selecting row 0 of 11307 picks the first object as the root to update;
  // importMode 2 and importRoot confirm that path was taken.
  Dialog({update, pick, moveToOrigin});
  ASSERT_EQ(Import(WriteScene(MakeBoxScene())), 0);

  const cParameters& o = *controller.Options();
  ASSERT_EQ(o.importMode, 2);
  EXPECT_EQ(controller.Run().importRoot, root);
  // With no product tag there is no stored origin, so the earlier origin reads as zero, and the
  // foreign tag is replaced by the product tag.
  EXPECT_EQ(controller.Run().previousOrigin, Vector());
  EXPECT_EQ(root->GetTag(1024180), nullptr);
  EXPECT_NE(root->GetTag(ID_TAG_KOVEX), nullptr);
  EXPECT_EQ(CountObjects(doc), 1);  // no new root
  EXPECT_TRUE(HasLine("0 Object Deleted"));
}

}  // namespace
