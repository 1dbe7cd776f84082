/*
 * These tests drive a tree view gadget inside a headless modal dialog. The fixture writes a dialog
 * layout with a tree view and a user area into a temporary module and registers that module with
 * the host. It builds a small node tree and runs the dialog with scripted actions. Functions
 * answers the view's questions and logs every callback into a shared string list. The tests then
 * compare the view's rows, column widths, display list, host notes and that log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/dialog.h"
#include "host/headless.h"
#include "host/plugin.h"
#include "host/treeview.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using headless::DialogAction;
using Call = headless::DrawCall::Kind;
using Strings = std::vector<std::string>;

// The resource id under which the fixture writes kLayout, as res/dialogs/6000.dlg.
constexpr Int32 kDialog = 6000;
// The gadget id of the tree view in kLayout.
constexpr Int32 kTree = 10;
// The gadget id of the user area in kLayout. Clicks aimed at it must be refused, because it is no
// tree view.
constexpr Int32 kOther = 11;
constexpr Int32 kName = 0x6E616D65;   // 'name'
constexpr Int32 kCheck = 0x63686B30;  // 'chk0'

constexpr const char* kLayout = R"(title "Tree"
10 treeview width 200 height 100
11 userarea
1 button "OK"
2 button "Cancel"
)";

// A small tree of the test's own; the callbacks log what the view asks of them.
struct Node {
  explicit Node(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<Node*> children;
  Node* parent = nullptr;
  bool open = false;
  bool selected = false;
};

// Walks the Node tree through the void pointers the view passes around. Every callback that acts
// records a line in the shared log.
class Functions : public TreeViewFunctions {
 public:
  explicit Functions(Strings& log) : log_(log) {}

  void* GetFirst(void* root, void*) override { return Child(static_cast<Node*>(root), 0); }
  void* GetDown(void*, void*, void* obj) override { return Child(N(obj), 0); }
  // Looks up the node among its parent's children. This needs a parent, which every node reached
  // from the root has.
  void* GetNext(void*, void*, void* obj) override {
    Node* n = N(obj);
    const auto& siblings = n->parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), n);
    return it + 1 == siblings.end() ? nullptr : *(it + 1);
  }
  // Only the name column is measured, from the drawn text width. The check column answers 0 and
  // keeps the fixed width the test sets.
  Int32 GetColumnWidth(void*, void*, void* obj, Int32 column, GeUserArea* area) override {
    return column == kName ? area->DrawGetTextWidth(String(std::string_view(N(obj)->name))) : 0;
  }
  Int32 GetHeaderColumnWidth(void*, void*, Int32, GeUserArea*) override { return 30; }
  // Logs the cell rectangle and background value. The row-position tests read them from here, and
  // the click tests filter these lines out.
  void DrawCell(void*, void*, void* obj, Int32 column, DrawInfo* info, const GeData& background) override {
    log_.push_back("cell " + N(obj)->name + " " + std::to_string(info->x) + "," + std::to_string(info->y) + " " +
                   std::to_string(info->width) + "x" + std::to_string(info->height) + " bg " +
                   std::to_string(background.GetInt32()));
  }
  // Returning false for any other column leaves its caption and sort arrow to the host.
  Bool DrawHeaderCell(void*, void*, Int32 column, DrawInfo* info) override {
    if (column != kCheck) return false;
    info->area->DrawText(String("Check"), info->x, info->y);
    return true;
  }
  Bool IsSelected(void*, void*, void* obj) override { return N(obj)->selected; }
  void Select(void*, void*, void* obj, Int32 mode) override { log_.push_back("Select " + N(obj)->name + " " + std::to_string(mode)); }
  Bool IsOpened(void*, void*, void* obj) override { return N(obj)->open; }
  String GetName(void*, void*, void* obj) override { return String(std::string_view(N(obj)->name)); }
  // Removing expand-all leaves only collapse-all in the menu, which
  // RightClickKeepsWhatTheContextMenuLeft checks.
  void CreateContextMenu(void*, void*, void*, Int32, BaseContainer* menu) override { menu->RemoveData(TREEVIEW_MENU_EXPAND_ALL); }
  Int32 GetHeaderSortArrow(void*, void*, Int32 column) override { return column == kName ? arrow : 0; }
  // A left click on the check column posts special event 604 and reports it handled. The tests
  // then expect no Select call but a CoreMessage 604.
  Bool MouseDown(void*, void*, void* obj, Int32 column, MouseInfo* info, Bool right) override {
    log_.push_back("MouseDown " + N(obj)->name + (right ? " right" : " left"));
    if (column == kCheck && !right) SpecialEventAdd(604);
    return column == kCheck && !right;
  }
  Int32 DoubleClick(void*, void*, void* obj, Int32, MouseInfo* info) override {
    log_.push_back("DoubleClick " + N(obj)->name + (info->doubleClick ? " double" : ""));
    return 1;
  }
  Bool HeaderClick(void*, void*, Int32 column, Int32 channel, Bool doubleClick, Int32, Int32, GeUserArea*) override {
    log_.push_back("HeaderClick " + std::to_string(channel) + (doubleClick ? " double" : ""));
    return true;
  }

  Int32 arrow = 0;

 private:
  static Node* N(void* obj) { return static_cast<Node*>(obj); }
  // Returns null for a null node or an index past the end. The view uses that to know a level has
  // no children.
  static Node* Child(Node* n, size_t i) { return n && i < n->children.size() ? n->children[i] : nullptr; }
  Strings& log_;
};

// Loads the test layout and finds the tree view. InitValues runs the test's onInit hook so each
// test can set layout and root before the dialog starts.
class TreeDialog : public GeModalDialog {
 public:
  explicit TreeDialog(Strings& log) : log_(log) {}
  std::function<void(TreeDialog&)> onInit;
  TreeViewCustomGui* tree = nullptr;

  Bool CreateLayout() override {
    LoadDialogResource(kDialog);
    tree = static_cast<TreeViewCustomGui*>(FindCustomGui(kTree, CUSTOMGUI_TREEVIEW));
    // A missing tree view makes CreateLayout fail, and tree stays null. Run checks for that before
    // handing the tree to its look hook.
    return tree != nullptr;
  }
  Bool InitValues() override {
    if (onInit) onInit(*this);
    return true;
  }
  // Logs the id of each core message, so tests can see that an event posted by a callback reaches
  // the dialog.
  Bool CoreMessage(Int32 id, const BaseContainer&) override {
    log_.push_back("CoreMessage " + std::to_string(id));
    return true;
  }

 private:
  Strings& log_;
};

// Builds an action aimed at the tree view gadget, for the given row and column id.
DialogAction TreeAction(DialogAction::Kind kind, Int32 line, Int32 column) {
  return {.kind = kind, .gadget = kTree, .line = line, .column = column};
}

class TreeViewTest : public ::testing::Test {
 protected:
  // The layout file must exist under the module's res/dialogs before the module is added and made
  // the calling module, so that LoadDialogResource(kDialog) can find it.
  TreeViewTest() {
    fs::create_directories(module_.path() / "res" / "dialogs");
    std::ofstream(module_.path() / "res" / "dialogs" / "6000.dlg") << kLayout;
    host_.AddInProcessModule("trees", module_.path().string(), nullptr);
    host_.SetCallingModuleForTesting("trees");
    // root: a (open: a1, a2), b (closed: b1)
    for (Node* n : {&a, &b}) Adopt(&root, n);
    Adopt(&a, &a1);
    Adopt(&a, &a2);
    Adopt(&b, &b1);
    // Only a is open, so b1 stays hidden under the closed node b.
    a.open = true;
  }

  static void Adopt(Node* parent, Node* child) {
    parent->children.push_back(child);
    child->parent = parent;
  }

  // Runs the dialog with the tree laid out as name (tree) and check (user, 16 pixels).
  void Run(std::vector<DialogAction> actions, std::function<void(TreeViewCustomGui&)> look = nullptr) {
    // Queues the actions for the next dialog that opens. An empty list opens and closes the dialog
    // with no interaction.
    host_.script().dialogs.push_back(std::move(actions));
    TreeDialog dialog(log);
    dialog.onInit = [&](TreeDialog& d) {
      BaseContainer layout;
      layout.SetInt32(kName, TREEVIEW_COLUMN_TREE);
      layout.SetInt32(kCheck, TREEVIEW_COLUMN_USER);
      // The container maps each column id to its kind. SetLayout needs exactly the given count of
      // columns, here 2.
      ASSERT_TRUE(d.tree->SetLayout(2, layout));
      d.tree->SetColumnWidth(kCheck, 16);
      ASSERT_TRUE(d.tree->SetRoot(&root, &functions, nullptr));
      d.tree->Refresh();
    };
    dialog.Open();
    // The look hook runs after Open has returned, so it inspects the tree as the dialog left it.
    if (look && dialog.tree) look(*dialog.tree);
  }

  Strings Notes() {
    Strings notes;
    // Collects the host's notes, which are where refused or malformed actions are reported.
    for (const auto* e : host_.transcript().OfKind(headless::TranscriptEntry::Kind::Note)) notes.push_back(e->text);
    return notes;
  }

  kovex_test::TempDir module_;
  headless::Host host_;
  Strings log;
  // Declared after log, because members are built in declaration order and Functions keeps a
  // reference to log.
  Functions functions{log};
  Node root{"root"}, a{"a"}, a1{"a1"}, a2{"a2"}, b{"b"}, b1{"b1"};
};

TEST_F(TreeViewTest, WalksOpenNodesAndDrawsHeaderAndRows) {
  b.selected = true;
  functions.arrow = -1;
  Run({}, [&](TreeViewCustomGui& tree) {
    ASSERT_EQ(tree.Rows().size(), 4u);  // b1 lies below a closed node
    const std::vector<std::pair<void*, Int32>> expected{{&a, 0}, {&a1, 1}, {&a2, 1}, {&b, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(tree.Rows()[i].obj, expected[i].first) << i;
      EXPECT_EQ(tree.Rows()[i].level, expected[i].second) << i;
    }
    // Fixed width as set; the other column as wide as its widest answer (a1 indented: 12 + 14).
    EXPECT_EQ(tree.ColumnWidth(kCheck), 16);
    // Row texts show the layout: the header is 16 pixels high and each row is 12. So a is at y 16,
    // a1 at 28, a2 at 40 and b at 52. Children are indented 12 pixels.
    EXPECT_EQ(tree.ColumnWidth(kName), 30);

    Strings texts;
    for (const auto& c : tree.DisplayList())
      if (c.kind == Call::Text) texts.push_back(c.text.ToUtf8() + "@" + std::to_string(c.x1) + "," + std::to_string(c.y1));
    // Header: the host's caption for 'name' with the descending arrow, the module's own for 'chk0'.
    EXPECT_EQ(texts, (Strings{"name@2,0", "v@22,0", "Check@30,0", "a@0,16", "a1@12,28", "a2@12,40", "b@0,52"}));
  });
  // Every check cell starts at x 30, after the 30-pixel name column, and measures 16x12. The
  // selected row b gets a different background value from the others.
  EXPECT_EQ(log, (Strings{"cell a 30,16 16x12 bg 1129", "cell a1 30,28 16x12 bg 1129", "cell a2 30,40 16x12 bg 1129",
                          "cell b 30,52 16x12 bg 1130"}));
}

TEST_F(TreeViewTest, LayoutMustNameEveryColumnWithAKnownKind) {
  Run({}, [this](TreeViewCustomGui& tree) {
    BaseContainer layout;
    layout.SetInt32(kName, TREEVIEW_COLUMN_TREE);
    // The layout names one column where two are declared, so it is refused. Kind 77 is then
    // refused as unknown.
    EXPECT_FALSE(tree.SetLayout(2, layout));
    layout.SetInt32(kCheck, 77);
    EXPECT_FALSE(tree.SetLayout(2, layout));
    EXPECT_EQ(tree.Columns().size(), 2u);  // unchanged
    // A root without callbacks is refused.
    EXPECT_FALSE(tree.SetRoot(&root, nullptr, nullptr));
  });
}

TEST_F(TreeViewTest, APersonClicksCellsHeadersAndSelectsRows) {
  struct Case {
    const char* what;
    DialogAction action;
    Strings expected;
  };
  DialogAction right = TreeAction(DialogAction::TreeClick, 3, kName);
  right.rightButton = true;
  DialogAction headerDouble = TreeAction(DialogAction::TreeHeaderClick, 0, kName);
  headerDouble.doubleClick = true;
  DialogAction headerRight = TreeAction(DialogAction::TreeHeaderClick, 0, kCheck);
  headerRight.rightButton = true;
  DialogAction add = TreeAction(DialogAction::TreeSelect, 1, 0);
  add.mode = TREEVIEW_SELECT_ADD;
  const Case cases[] = {
      // Unhandled left click: the row alone is selected.
      {"left click, not handled", TreeAction(DialogAction::TreeClick, 2, kName), {"MouseDown a2 left", "Select a2 0"}},
      // Handled: no selection; the event it posts reaches the dialog before the next action.
      {"left click, handled", TreeAction(DialogAction::TreeClick, 0, kCheck), {"MouseDown a left", "CoreMessage 604"}},
      {"right click", right, {"MouseDown b right"}},
      {"double click", TreeAction(DialogAction::TreeDoubleClick, 1, kCheck), {"DoubleClick a1 double"}},
      {"header click", TreeAction(DialogAction::TreeHeaderClick, 0, kName), {"HeaderClick 1"}},
      {"header double click", headerDouble, {"HeaderClick 1 double"}},
      {"header right click", headerRight, {"HeaderClick 2"}},
      {"select, add", add, {"Select a1 1"}},
  };
  // Each case opens a fresh dialog with a single action, with the log cleared first so only that
  // action's callbacks remain.
  for (const Case& c : cases) {
    log.clear();
    Run({c.action}, [&](TreeViewCustomGui&) {});
    // The drawing calls DrawCell: leave those out.
    Strings acted;
    for (const auto& line : log)
      if (!line.starts_with("cell ")) acted.push_back(line);
    EXPECT_EQ(acted, c.expected) << c.what;
  }
  // No case may produce a note, because every action names an existing row, column and gadget.
  EXPECT_TRUE(Notes().empty());
}

TEST_F(TreeViewTest, RightClickKeepsWhatTheContextMenuLeft) {
  DialogAction right = TreeAction(DialogAction::TreeClick, 0, kName);
  right.rightButton = true;
  Run({right}, [](TreeViewCustomGui& tree) {
    EXPECT_EQ(tree.LastContextMenu().GetCount(), 1);
    EXPECT_EQ(tree.LastContextMenu().GetIndexId(0), TREEVIEW_MENU_COLLAPSE_ALL);
  });
}

TEST_F(TreeViewTest, EveryActionRedrawsAndMissingRowsOrColumnsAreRefused) {
  Int32 before = 0;
  // Row 4 does not exist, since only four rows are shown. 0x78787878 is no column of the layout,
  // and kOther is the user area. Each of these is refused with a note, and the script goes on.
  Run({TreeAction(DialogAction::TreeClick, 4, kName), TreeAction(DialogAction::TreeClick, 0, 0x78787878),
       TreeAction(DialogAction::TreeHeaderClick, 0, 0x78787878),
       {.kind = DialogAction::TreeClick, .gadget = kOther, .line = 0, .column = kName},
       {.kind = DialogAction::Inspect,
        .inspect = [&](const GeDialog& d) { before = static_cast<const TreeDialog&>(d).tree->DrawCount(); }},
       TreeAction(DialogAction::TreeSelect, 0, 0)},
      [&](TreeViewCustomGui& tree) { EXPECT_EQ(tree.DrawCount(), before + 1); });
  const Strings notes = Notes();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_NE(notes[0].find("shows no line 4"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("no column 'xxxx'"), std::string::npos) << notes[1];
  EXPECT_NE(notes[2].find("no column 'xxxx'"), std::string::npos) << notes[2];
  EXPECT_NE(notes[3].find("is no tree view"), std::string::npos) << notes[3];
}

TEST_F(TreeViewTest, ADialogTakesTheScriptListOfItsResourceFirst) {
  // The list keyed by the resource id is taken before the general list. Its Cancel makes Open
  // return false.
  host_.script().dialogsByResource[kDialog].push_back({TreeAction(DialogAction::TreeSelect, 0, 0), {.kind = DialogAction::Cancel}});
  host_.script().dialogs.push_back({});  // stays for the next dialog
  TreeDialog dialog(log);
  dialog.onInit = [&](TreeDialog& d) {
    BaseContainer layout;
    layout.SetInt32(kName, TREEVIEW_COLUMN_TREE);
    d.tree->SetLayout(1, layout);
    d.tree->SetRoot(&root, &functions, nullptr);
  };
  EXPECT_FALSE(dialog.Open());
  EXPECT_EQ(log, (Strings{"Select a 0"}));
  // The general list is left for the next dialog, while the resource's list has been used up.
  EXPECT_EQ(host_.script().dialogs.size(), 1u);
  EXPECT_TRUE(host_.script().dialogsByResource[kDialog].empty());
}

}  // namespace
