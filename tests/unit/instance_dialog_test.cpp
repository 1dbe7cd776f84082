/*
 * Tests cDlgInstance, the dialog that lists the instance entries held in cMemory so each can be
 * marked as object, as instance or locked, and tests the import step that shows it. Helpers build
 * DialogAction scripts of tree clicks, header clicks, selections, popup choices, OK, Cancel and
 * Inspect callbacks, which the headless host plays against dialogs in the order they open.
 * InstanceDialogTest fills memory's entry array and runs the dialog. It reads rows back through
 * RowStates, ShownNames and Shown, and reads saved choices through Marks and chosenCount. In rows
 * the object and instance cells show 1 for clear and 3 for set, while saved marks are 0 or 1.
 * InstanceStepTest runs whole imports through cController.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Controller.h"
#include "KOVEX_import_c4d_DlgInstance.h"
#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_InstanceTree.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "driver_fixture.h"
#include "host/bitmap.h"
#include "host/dialog.h"
#include "host/memory.h"
#include "host/treeview.h"

namespace {

using headless::DialogAction;
using kovex_test::DriverTest;
using Strings = std::vector<std::string>;

// An entry as CollectInstances leaves it.
struct Entry {
  const char* name;
  Int32 classIndex = 0;
  Int32 useCount = 1;
  bool asObject = false, asInstance = false, locked = false;
};

// Every tree action aims at the instance tree gadget; line and column say which cell.
DialogAction Tree(DialogAction::Kind kind, Int32 line, Int32 column) {
  return {.kind = kind, .gadget = IDC_INSTANCE_TREE, .line = line, .column = column};
}
DialogAction Click(Int32 line, Int32 column) { return Tree(DialogAction::TreeClick, line, column); }
DialogAction RightClick(Int32 line, Int32 column) {
  DialogAction a = Click(line, column);
  a.rightButton = true;
  return a;
}
DialogAction DoubleClick(Int32 line) { return Tree(DialogAction::TreeDoubleClick, line, COLUMN_NAME); }
DialogAction Header(Int32 column, bool doubleClick = false) {
  DialogAction a = Tree(DialogAction::TreeHeaderClick, 0, column);
  a.doubleClick = doubleClick;
  return a;
}
DialogAction Select(Int32 line, Int32 mode) {
  DialogAction a = Tree(DialogAction::TreeSelect, line, 0);
  // mode is a tree view selection mode: NEW replaces the selection and ADD extends it, as the
  // cases below rely on.
  a.mode = mode;
  return a;
}
// entry is the popup item chosen, such as POPUP_SET_ALL, passed as GeData.
DialogAction Popup(Int32 id, Int32 entry) { return {.kind = DialogAction::Choose, .gadget = id, .value = GeData(entry)}; }
DialogAction Ok() { return {.kind = DialogAction::Ok}; }
DialogAction Cancel() { return {.kind = DialogAction::Cancel}; }
// The host hands over the open dialog as a GeDialog, so the check casts it back to reach the
// instance dialog's tree members.
DialogAction Look(std::function<void(const cDlgInstance&)> look) {
  return {.kind = DialogAction::Inspect,
          .inspect = [look](const GeDialog& d) { look(static_cast<const cDlgInstance&>(d)); }};
}

// The rows as "name obj/ins/lock", with "*" for a selected row.
Strings RowStates(const cDlgInstance& d) {
  Strings rows;
  // Walks rootNode's children in list order and gives an empty list before rootNode exists; a
  // selected object row prints as 'Table 3/1/0*'.
  for (GeListNode* row = d.rootNode ? d.rootNode->GetDown() : nullptr; row; row = row->GetNext())
    rows.push_back(GetRowName(row).ToUtf8() + " " + std::to_string(GetRowValue(row, ROW_OBJECT)) + "/" +
                   std::to_string(GetRowValue(row, ROW_INSTANCE)) + "/" + std::to_string(GetRowValue(row, ROW_LOCK)) +
                   (row->GetNBit(NBIT::TL1_SELECT) ? "*" : ""));
  return rows;
}

// The names the tree view shows, top to bottom.
Strings ShownNames(const cDlgInstance& d) {
  Strings names;
  // Reads the tree view's own rows, so a test can compare the order the user sees against the row
  // list.
  for (const auto& row : d.treeView->Rows()) names.push_back(static_cast<AcObjNode*>(row.obj)->name.ToUtf8());
  return names;
}

class InstanceDialogTest : public kovex_test::HostFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(StartKovexModule()); }

  void SetEntries(const std::vector<Entry>& entries) {
    const Int32 n = static_cast<Int32>(entries.size());
    // HostAlloc gives raw storage for n entries; a failed ASSERT here returns from this helper
    // only.
    memory->instanceEntries = static_cast<InstanceEntry*>(HostAlloc(n * static_cast<Int>(sizeof(InstanceEntry))));
    ASSERT_NE(memory->instanceEntries, nullptr);
    for (Int32 i = 0; i < n; ++i) {
      const Entry& e = entries[static_cast<size_t>(i)];
      // Placement new constructs each entry, since the raw storage holds no live String yet to
      // assign baseName to.
      InstanceEntry* entry = ::new (static_cast<void*>(&memory->instanceEntries[i])) InstanceEntry();
      entry->baseName = String(e.name);
      entry->classIndex = e.classIndex;
      entry->useCount = e.useCount;
      entry->asObject = e.asObject;
      entry->asInstance = e.asInstance;
      entry->updateLocked = e.locked;
    }
    // Capacity and count both equal n, so the array is exactly full.
    memory->instanceEntryCapacity = n;
    memory->instanceEntryCount = n;
  }

  // The three marks of each entry as "obj/ins/lock" with 1 for set.
  Strings Marks() {
    Strings marks;
    for (Int32 i = 0; i < memory->instanceEntryCount; ++i) {
      const InstanceEntry& e = memory->instanceEntries[i];
      // A locked instance prints as 0/1/1, a plain object as 1/0/0.
      marks.push_back(std::to_string(e.asObject) + "/" + std::to_string(e.asInstance) + "/" + std::to_string(e.updateLocked));
    }
    return marks;
  }

  bool Run(std::vector<DialogAction> actions) {
    // Queues the actions for the next dialog opened, then opens it. The tests expect true after OK
    // or when the actions run out, and false after Cancel or Close.
    script().dialogs.push_back(std::move(actions));
    cDlgInstance dialog(memory.get());
    return dialog.Open(-1, -1, 0, 0);
  }

  Strings Notes() {
    Strings notes;
    // Note entries of the host transcript; most tests expect none, and the allocation test prints
    // them on a mismatch.
    for (const auto* e : transcript().OfKind(headless::TranscriptEntry::Kind::Note)) notes.push_back(e->text);
    return notes;
  }

  // Gives each case of a loop a new cMemory, so entries and chosenCount from the previous case do
  // not carry over.
  void Fresh() { memory = std::make_unique<cMemory>(nullptr, nullptr, nullptr, nullptr); }

  std::unique_ptr<cMemory> memory = std::make_unique<cMemory>(nullptr, nullptr, nullptr, nullptr);
};

// Field order is name, classIndex, useCount, asObject, asInstance, locked. The four presets are an
// object, a locked instance, an unlocked instance and an entry with no mark.
constexpr Entry kObject{"A", 0, 1, true};
constexpr Entry kLockedInstance{"A", 0, 1, false, true, true};
constexpr Entry kInstance{"B", 0, 1, false, true};
constexpr Entry kNeither{"C"};

// Copies a preset under another name so rows can share a state yet be told apart.
Entry Named(Entry e, const char* name) {
  e.name = name;
  return e;
}

TEST_F(InstanceDialogTest, ShowsOneRowPerEntryWithColumnsIconsAndCounts) {
  // Chair is a locked instance, Table an object with classIndex 6 used 12 times, and Lamp has no
  // mark.
  SetEntries({Named(kLockedInstance, "Chair"), {"Table", 6, 12, true}, {"Lamp", 2, 3}});
  Run({Select(1, TREEVIEW_SELECT_NEW), Look([](const cDlgInstance& d) {
         ASSERT_NE(d.treeView, nullptr);
         const Int32 ids[] = {COLUMN_OBJECT, COLUMN_INSTANCE, COLUMN_LOCK, COLUMN_NAME, COLUMN_TYPE, COLUMN_COUNT};
         const Int32 widths[] = {20, 20, 20, 170, 20, 50};
         ASSERT_EQ(d.treeView->Columns().size(), 6u);
         for (size_t i = 0; i < 6; ++i) {
           EXPECT_EQ(d.treeView->Columns()[i].id, ids[i]) << i;
           // Only the name column is drawn as the tree; the other five are user columns.
           EXPECT_EQ(d.treeView->Columns()[i].kind, ids[i] == COLUMN_NAME ? TREEVIEW_COLUMN_TREE : TREEVIEW_COLUMN_USER);
           EXPECT_EQ(d.treeView->ColumnWidth(ids[i]), widths[i]) << i;
         }
         EXPECT_EQ(GetRowName(d.rootNode).ToUtf8(), "Root");
         EXPECT_EQ(GetRowValue(d.rootNode, ROW_KIND), ROW_KIND_ROOT);
         // The root's count is the number of entries, 3.
         EXPECT_EQ(GetRowValue(d.rootNode, ROW_COUNT), 3);
         // Chair shows all three cells of a locked instance, Table is the row Select(1) picked,
         // and Lamp has both marks clear with lock 0.
         EXPECT_EQ(RowStates(d), (Strings{"Chair 1/3/3", "Table 3/1/0*", "Lamp 1/1/0"}));
         EXPECT_EQ(ShownNames(d), (Strings{"Chair", "Table", "Lamp"}));
         EXPECT_EQ(d.nodeArray.GetCount(), 3);

         // The cells of the 'Table' row (line 1, from y 16 + 12): object on, instance and lock
         // dimmed, the left type icon, the count in the selected row's colour.
         IconData null, instance, lock, left;
         ASSERT_TRUE(GetIcon(ID_ICON_HOST_NULL, &null) && GetIcon(ID_ICON_HOST_INSTANCE, &instance) &&
                     GetIcon(ID_ICON_NOUPDATE, &lock) && GetIcon(ID_ICON_TYPE_LEFT, &left));
         std::vector<std::pair<const BaseBitmap*, Int32>> bitmaps;
         Strings texts;
         Int32 countColour = 0;
         for (const auto& c : d.treeView->DisplayList()) {
           if (c.kind == headless::DrawCall::Kind::Bitmap && c.y1 == 28) bitmaps.emplace_back(c.bitmap, c.mode);
           // Remembers the last text colour set, which is the colour the next text is drawn in.
           if (c.kind == headless::DrawCall::Kind::SetTextColor) countColour = c.color.GetInt32();
           if (c.kind == headless::DrawCall::Kind::Text && c.y1 == 28) {
             texts.push_back(c.text.ToUtf8());
             if (c.text == String("12")) {
               EXPECT_EQ(countColour, 1157);
             }
           }
         }
         // The modes of the null and instance icons follow the null icon's colour profile flag,
         // while the modes of the lock and type icons are fixed.
         const Int32 profile = (null.flags & ICONDATAFLAGS::APPLYCOLORPROFILE) ? 769 : 257;
         EXPECT_EQ(bitmaps, (std::vector<std::pair<const BaseBitmap*, Int32>>{
                                {null.bmp, profile}, {instance.bmp, profile + 3}, {lock.bmp, 257 + 3}, {left.bmp, 257}}));
         EXPECT_EQ(texts, (Strings{"Table", "12"}));
       })});
  EXPECT_TRUE(Notes().empty());
}

// Clicks in the check columns, with other rows selected first.
TEST_F(InstanceDialogTest, ClicksApplyToTheClickedRowAndEverySelectedRow) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<DialogAction> actions;
    Strings rows;
  };
  // These cases show the rules. Setting object clears instance and lock, so A goes from 1/3/3 to
  // 3/1/0. Clicking a set cell clears that mark, and selected rows without it stay as they are.
  // Setting instance takes the clicked row's lock, or 1. Clearing instance sets every lock to 0.
  // Each change also reaches the selected rows where it applies.
  const Case cases[] = {
      {"cobj on a locked instance, B and C selected",
       {kLockedInstance, kInstance, kNeither},
       {Select(1, TREEVIEW_SELECT_NEW), Select(2, TREEVIEW_SELECT_ADD), Click(0, COLUMN_OBJECT)},
       {"A 3/1/0", "B 3/1/0", "C 3/1/0"}},
      {"cobj on an object row turns only the object state off",
       {kObject, kInstance, kNeither},
       {Select(1, TREEVIEW_SELECT_NEW), Click(0, COLUMN_OBJECT)},
       {"A 1/1/0", "B 1/3/1", "C 1/1/0"}},
      {"cins on an object row, B and C selected",
       {kObject, Named(kObject, "B"), kNeither},
       {Select(1, TREEVIEW_SELECT_NEW), Select(2, TREEVIEW_SELECT_ADD), Click(0, COLUMN_INSTANCE)},
       {"A 1/3/1", "B 1/3/1", "C 1/3/1"}},
      {"cins keeps a lock of 3 and hands it on",
       {kLockedInstance, kNeither},
       {Popup(IDC_OBJECT_POPUP, POPUP_SET_ALL), Select(1, TREEVIEW_SELECT_NEW), Click(0, COLUMN_INSTANCE)},
       {"A 1/3/3", "C 1/3/3"}},
      {"cins turned off clears the locks",
       {kLockedInstance, kInstance},
       {Select(1, TREEVIEW_SELECT_NEW), Click(0, COLUMN_INSTANCE)},
       {"A 1/1/0", "B 1/1/0"}},
      {"cupd on a row that is no instance still locks the selected instances",
       {kNeither, kInstance, Named(kObject, "D")},
       {Select(1, TREEVIEW_SELECT_NEW), Select(2, TREEVIEW_SELECT_ADD), Click(0, COLUMN_LOCK)},
       {"C 1/1/0", "B 1/3/3", "D 3/1/0"}},
      {"cupd unlocks a locked instance", {kLockedInstance}, {Click(0, COLUMN_LOCK)}, {"A 1/3/1"}},
      {"right clicks and the other columns are left to the host",
       {kInstance, kNeither, kObject},
       {RightClick(0, COLUMN_OBJECT), Click(2, COLUMN_TYPE), Click(2, COLUMN_COUNT), Click(1, COLUMN_NAME)},
       {"B 1/3/1", "C 1/1/0*", "A 3/1/0"}},
      {"a double click swaps object and instance, locking the new instance",
       {kLockedInstance, kNeither},
       {DoubleClick(0), DoubleClick(1)},
       {"A 3/1/0", "C 1/3/3"}},
      {"a second double click makes a locked instance again",
       {kInstance},
       {DoubleClick(0), DoubleClick(0)},
       {"B 1/3/3"}},
  };
  for (const Case& c : cases) {
    Fresh();
    SetEntries(c.entries);
    std::vector<DialogAction> actions = c.actions;
    // Checked inside the dialog just before Cancel, on both the row list and the tree view's rows.
    actions.push_back(Look([&](const cDlgInstance& d) {
      EXPECT_EQ(RowStates(d), c.rows) << c.what;
      EXPECT_EQ(ShownNames(d).size(), c.rows.size()) << c.what;
    }));
    actions.push_back(Cancel());
    EXPECT_FALSE(Run(actions)) << c.what;
  }
  EXPECT_TRUE(Notes().empty());
}

TEST_F(InstanceDialogTest, HeaderClicksSortTheRowsAndTheyStaySortedWhileEdited) {
  // Three rows tie at count 2; Chair alone is an instance, with count 5.
  SetEntries({{"Wall 10", 0, 2}, {"Chair", 0, 5, false, true}, {"Door 2", 0, 2}, {"Door 10", 0, 2}});
  struct Step {
    DialogAction action;
    Strings names;
    Int32 arrowColumn, arrow;
  };
  // The fourth step double-clicks the count header, which leaves the order and the arrow as they
  // were.
  const Step steps[] = {
      // Ascending by count; equal counts by name (digit runs by value).
      {Header(COLUMN_COUNT), {"Door 2", "Door 10", "Wall 10", "Chair"}, COLUMN_COUNT, SORT_ASCENDING},
      // Another header keeps the direction.
      {Header(COLUMN_NAME), {"Chair", "Door 2", "Door 10", "Wall 10"}, COLUMN_NAME, SORT_ASCENDING},
      // The same header reverses it; descending names compare by code point.
      {Header(COLUMN_NAME), {"Wall 10", "Door 2", "Door 10", "Chair"}, COLUMN_NAME, SORT_DESCENDING},
      {Header(COLUMN_COUNT, true), {"Wall 10", "Door 2", "Door 10", "Chair"}, COLUMN_NAME, SORT_DESCENDING},
      // Descending counts, ties still by name ascending.
      {Header(COLUMN_COUNT), {"Chair", "Door 2", "Door 10", "Wall 10"}, COLUMN_COUNT, SORT_DESCENDING},
      {Header(COLUMN_INSTANCE), {"Chair", "Door 2", "Door 10", "Wall 10"}, COLUMN_INSTANCE, SORT_DESCENDING},
      // A click re-sorts: 'Wall 10' becomes an instance, and so does 'Door 10', selected
      // before any sorting (the selection moved with its row).
      {Click(3, COLUMN_INSTANCE), {"Chair", "Door 10", "Wall 10", "Door 2"}, COLUMN_INSTANCE, SORT_DESCENDING},
  };
  std::vector<DialogAction> actions{Select(3, TREEVIEW_SELECT_NEW)};  // 'Door 10' selected
  for (const Step& s : steps) {
    actions.push_back(s.action);
    actions.push_back(Look([&s](const cDlgInstance& d) {
      Strings names;
      for (GeListNode* row = d.rootNode->GetDown(); row; row = row->GetNext()) names.push_back(GetRowName(row).ToUtf8());
      EXPECT_EQ(names, s.names);
      EXPECT_EQ(ShownNames(d), s.names);  // the tree nodes follow their rows
      // Only the current sort column reports an arrow; every other column reports 0.
      for (Int32 column : {COLUMN_COUNT, COLUMN_NAME, COLUMN_INSTANCE})
        EXPECT_EQ(InstanceTreeFunctions().GetHeaderSortArrow(const_cast<AcObjNode*>(&d.rootTreeNode), nullptr, column),
                  column == s.arrowColumn ? s.arrow : 0);
    }));
  }
  // Values and the selection travel with the names.
  actions.push_back(Look([](const cDlgInstance& d) {
    EXPECT_EQ(RowStates(d), (Strings{"Chair 1/3/1", "Door 10 1/3/1", "Wall 10 1/3/1", "Door 2 1/1/0"}));
    for (GeListNode* row = d.rootNode->GetDown(); row; row = row->GetNext())
      EXPECT_EQ(GetRowValue(row, ROW_COUNT), GetRowName(row) == String("Chair") ? 5 : 2);
  }));
  actions.push_back(Ok());
  EXPECT_TRUE(Run(actions));
  // Each row still writes its own entry.
  EXPECT_EQ(Marks(), (Strings{"0/1/0", "0/1/0", "0/0/0", "0/1/0"}));
  // chosenCount counts the three entries saved with instance set: Wall 10, Chair and Door 10.
  EXPECT_EQ(memory->chosenCount, 3);
}

// What a row shows and writes: its values, its name on the row and on its tree node, and its
// selection.
struct ShownRow {
  // name comes from the row and treeName from the tree node at the same position; entry is the
  // row's ROW_ENTRY value.
  String name, treeName;
  Int32 entry, object, instance, lock, type, count;
  bool selected;
  // Compares every field, so a sort passes only if values, names, tree nodes and selection move
  // together.
  bool operator==(const ShownRow& o) const {
    return name == o.name && treeName == o.treeName && entry == o.entry && object == o.object &&
           instance == o.instance && lock == o.lock && type == o.type && count == o.count && selected == o.selected;
  }
};

std::vector<ShownRow> Shown(const cDlgInstance& d) {
  std::vector<ShownRow> rows;
  const Strings treeNames = ShownNames(d);
  for (GeListNode* row = d.rootNode->GetDown(); row; row = row->GetNext()) {
    // Pairs the i-th row with the i-th tree node, so the tree must show as many rows as the list
    // holds.
    rows.push_back({GetRowName(row), String(treeNames[rows.size()].c_str()), GetRowValue(row, ROW_ENTRY),
                    GetRowValue(row, ROW_OBJECT), GetRowValue(row, ROW_INSTANCE), GetRowValue(row, ROW_LOCK),
                    GetRowValue(row, ROW_TYPE), GetRowValue(row, ROW_COUNT), row->GetNBit(NBIT::TL1_SELECT)});
  }
  return rows;
}

// The exchange sort of neighbouring rows that the dialog's sort must agree with: a pass swaps
// every pair whose next row belongs above the current one, until a pass swaps nothing.
void ExchangeSort(std::vector<ShownRow>& rows, Int32 column, Int32 direction) {
  // Any column not listed, count included, sorts by count; the name column is handled before value
  // is called.
  auto value = [column](const ShownRow& r) {
    switch (column) {
      case COLUMN_OBJECT: return r.object;
      case COLUMN_INSTANCE: return r.instance;
      case COLUMN_LOCK: return r.lock;
      case COLUMN_TYPE: return r.type;
      default: return r.count;
    }
  };
  // Numeric comparison orders digit runs by value, so 'Door 2' comes before 'Door 10'.
  auto nameBefore = [](const ShownRow& a, const ShownRow& b) {
    return a.name.ComparePart(b.name, STRINGCOMPARISON::UNICODE_NUMBERS) < 0;
  };
  auto swap = [&](const ShownRow& current, const ShownRow& next) {
    // Descending names use plain Compare instead: '2' is above '1' by code point, so 'Door 2' goes
    // above 'Door 10'.
    if (column == COLUMN_NAME)
      return direction == SORT_ASCENDING ? nameBefore(next, current) : current.name.Compare(next.name) < 0;
    const Int32 a = value(current), b = value(next);
    if (a != b) return direction == SORT_ASCENDING ? a > b : a < b;
    // Equal values fall back to ascending names in both directions.
    return nameBefore(next, current);
  };
  // Each pass settles the last row of the range, so the range shrinks by one, and a pass without a
  // swap ends the sort. Only strictly misordered neighbours swap, so ties keep the order they had
  // before the click.
  for (size_t last = rows.size(); last > 1; --last) {
    bool swapped = false;
    for (size_t i = 0; i + 1 < last; ++i) {
      if (!swap(rows[i], rows[i + 1])) continue;
      std::swap(rows[i], rows[i + 1]);
      swapped = true;
    }
    if (!swapped) break;
  }
}

// Random tables with many ties (equal names, equal values, names that differ only in case or
// in leading zeros): every header click gives the rows the exchange sort gives, row for row.
TEST_F(InstanceDialogTest, SortingGivesTheRowsOfTheExchangeSortOnRandomTablesWithTies) {
  // Duplicates, and names that differ only in case, leading zeros or length, give the ties.
  const char* const names[] = {"Door 2", "Door 10", "Door 02", "door 2", "Wall", "Wall", "Chair 1", "Chair 01", "Ch", ""};
  const Int32 clicks[] = {COLUMN_COUNT, COLUMN_COUNT,    COLUMN_NAME,     COLUMN_NAME,  COLUMN_TYPE,
                          COLUMN_LOCK,  COLUMN_INSTANCE, COLUMN_INSTANCE, COLUMN_OBJECT, COLUMN_NAME};
  // A fixed seed gives every run the same tables and clicks.
  std::mt19937 random(15);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (const int rowCount : {2, 3, 7, 25, 64, 150}) {
    SCOPED_TRACE(rowCount);
    std::vector<Entry> entries;
    for (int i = 0; i < rowCount; ++i)
      entries.push_back({names[pick(std::size(names))], pick(2) ? 6 : 0, 1 + pick(3), pick(3) == 0, pick(2) == 0, pick(2) == 0});
    Fresh();
    SetEntries(entries);
    std::vector<DialogAction> actions;
    for (int i = 0; i < rowCount; ++i)
      if (pick(4) == 0) actions.push_back(Select(i, TREEVIEW_SELECT_ADD));
    std::vector<ShownRow> before;
    int compared = 0;
    for (const Int32 column : clicks) {
      // before is taken just ahead of each click, since ties keep the order they had a moment
      // before.
      actions.push_back(Look([&](const cDlgInstance& d) { before = Shown(d); }));
      actions.push_back(Header(column));
      actions.push_back(Look([&, column](const cDlgInstance& d) {
        const NodeList& state = d.rootTreeNode.children;
        ASSERT_EQ(state.sortColumn, column);
        std::vector<ShownRow> expected = before;
        // The direction is read from the dialog, as repeated clicks on one header flip it.
        ExchangeSort(expected, column, state.sortDirection);
        EXPECT_TRUE(Shown(d) == expected) << "column " << column << ", direction " << state.sortDirection;
        ++compared;
      }));
    }
    actions.push_back(Cancel());
    Run(actions);
    // Every Look must have run, so a dialog that closed early fails here.
    EXPECT_EQ(compared, static_cast<int>(std::size(clicks)));
  }
  EXPECT_TRUE(Notes().empty());
}

TEST_F(InstanceDialogTest, PopupEntriesActOnEveryRowOfTheirColumn) {
  // Rows as shown, then the marks OK saves: the lock state is never touched, so a row saves
  // as locked only when its lock state was 3 already.
  struct Case {
    Int32 popup, entry;
    Strings rows, marks;
  };
  // For example, SET_ALL on objects leaves B's lock state at 3 and D's at 1, so B saves as 1/0/1
  // and D as 1/0/0.
  const Case cases[] = {
      {IDC_OBJECT_POPUP, POPUP_SET_ALL, {"A 3/1/0", "B 3/1/3", "C 3/1/0", "D 3/1/1"}, {"1/0/0", "1/0/1", "1/0/0", "1/0/0"}},
      {IDC_OBJECT_POPUP, POPUP_CLEAR_ALL, {"A 1/1/0", "B 1/3/3", "C 1/1/0", "D 1/3/1"}, {"0/0/0", "0/1/1", "0/0/0", "0/1/0"}},
      {IDC_OBJECT_POPUP, POPUP_INVERT, {"A 1/1/0", "B 3/1/3", "C 3/1/0", "D 3/1/1"}, {"0/0/0", "1/0/1", "1/0/0", "1/0/0"}},
      {IDC_INSTANCE_POPUP, POPUP_SET_ALL, {"A 1/3/0", "B 1/3/3", "C 1/3/0", "D 1/3/1"}, {"0/1/0", "0/1/1", "0/1/0", "0/1/0"}},
      {IDC_INSTANCE_POPUP, POPUP_CLEAR_ALL, {"A 3/1/0", "B 1/1/3", "C 1/1/0", "D 1/1/1"}, {"1/0/0", "0/0/1", "0/0/0", "0/0/0"}},
      {IDC_INSTANCE_POPUP, POPUP_INVERT, {"A 1/3/0", "B 1/1/3", "C 1/3/0", "D 1/1/1"}, {"0/1/0", "0/0/1", "0/1/0", "0/0/0"}},
  };
  for (const Case& c : cases) {
    Fresh();
    // Rows A to D: an object, a locked instance, no mark, an unlocked instance.
    SetEntries({kObject, Named(kLockedInstance, "B"), kNeither, Named(kInstance, "D")});
    // The script has no OK: the dialog is confirmed once the actions run out, so the marks are
    // saved.
    EXPECT_TRUE(Run({Popup(c.popup, c.entry), Look([&c](const cDlgInstance& d) {
                       EXPECT_EQ(RowStates(d), c.rows) << c.popup << " entry " << c.entry;
                     })}));
    EXPECT_EQ(Marks(), c.marks) << c.popup << " entry " << c.entry;
  }
  EXPECT_TRUE(Notes().empty());
}

TEST_F(InstanceDialogTest, OkWritesAndCountsTheChoicesCancelLeavesTheEntries) {
  const std::vector<Entry> entries{kObject, Named(kLockedInstance, "B"), kNeither};
  SetEntries(entries);
  // As initialised: the marked entries count, the unmarked one does not.
  EXPECT_TRUE(Run({}));
  EXPECT_EQ(Marks(), (Strings{"1/0/0", "0/1/1", "0/0/0"}));
  // The two counted marks are A's object mark and B's instance mark.
  EXPECT_EQ(memory->chosenCount, 2);

  memory->chosenCount = 0;
  // C becomes an instance and A loses its object mark, so the count is again 2.
  EXPECT_TRUE(Run({Click(2, COLUMN_INSTANCE), Click(0, COLUMN_OBJECT), Ok()}));
  EXPECT_EQ(Marks(), (Strings{"0/0/0", "0/1/1", "0/1/0"}));
  EXPECT_EQ(memory->chosenCount, 2);

  memory->chosenCount = 0;
  // Cancel and Close both drop the popup and lock changes, so the marks saved by the last OK stay
  // and nothing is counted.
  for (DialogAction close : {Cancel(), DialogAction{.kind = DialogAction::Close}}) {
    EXPECT_FALSE(Run({Popup(IDC_INSTANCE_POPUP, POPUP_INVERT), Click(0, COLUMN_LOCK), close}));
    EXPECT_EQ(Marks(), (Strings{"0/0/0", "0/1/1", "0/1/0"}));
    EXPECT_EQ(memory->chosenCount, 0);
  }
}

// Whichever allocation of the dialog fails, it opens fully or not at all, and frees what it made.
TEST_F(InstanceDialogTest, AFailedAllocationLeavesTheDialogUnopenedAndTheEntriesAsTheyWere) {
  bool failedOnce = false;
  // Failing the n-th host allocation for n from 1 to 40 lets runs fail at different allocations of
  // the dialog.
  for (Int64 n = 1; n <= 40; ++n) {
    Fresh();
    SetEntries({kObject, Named(kInstance, "B"), kNeither});
    host().FailAllocationAfter(n, headless::Host::Allocations::HostAllocatorOnly);
    const bool confirmed = Run({Click(2, COLUMN_INSTANCE), Ok()});
    // Called with 0 right after the run, before the checks.
    host().FailAllocationAfter(0);
    failedOnce = failedOnce || !confirmed;
    // A confirmed run saves C's new instance mark; an unopened dialog leaves all three entries as
    // SetEntries wrote them.
    const Strings expected = confirmed ? Strings{"1/0/0", "0/1/0", "0/1/0"} : Strings{"1/0/0", "0/1/0", "0/0/0"};
    EXPECT_EQ(Marks(), expected) << n << ::testing::PrintToString(Notes());
    EXPECT_EQ(memory->chosenCount, confirmed ? 3 : 0) << n;
  }
  // At least one run must have failed, or no allocation was hit.
  EXPECT_TRUE(failedOnce);
}

// Step 11 of the import: the dialog over the file's instance entries.
class InstanceStepTest : public DriverTest {
 protected:
  // Three boxes: two instances named "Chair", one "Table", and one ordinary element.
  std::string WriteInstanceScene() {
    // Elements 0 to 2 get the instance flag and the base names below, and the fourth element stays
    // ordinary, so the dialog lists two entries, Chair and Table.
    kovex_test::Scene s = kovex_test::MakeBoxScene();
    kovex_test::AddBox(s, {2, 0, 0}, {3, 1, 1});
    kovex_test::AddBox(s, {4, 0, 0}, {5, 1, 1});
    kovex_test::AddBox(s, {6, 0, 0}, {7, 1, 1});
    const char* names[] = {"Chair", "Chair", "Table"};
    for (size_t i = 0; i < 3; ++i) {
      s.elements[i].isInstance = true;
      s.elements[i].baseName = names[i];
    }
    return WriteScene(s);
  }

  // The options dialog is confirmed as it is; the instance dialog gets `actions`.
  Int32 Import(std::vector<DialogAction> actions) {
    script().dialogs.push_back({});
    script().dialogs.push_back(std::move(actions));
    return controller.Import(GetActiveDocument(), true, Filename(WriteInstanceScene().c_str()));
  }

  size_t InstanceDialogsShown() {
    size_t n = 0;
    // Counts closed dialogs built from the DLG_INSTANCES resource; the bool adds 0 or 1.
    for (const auto& closed : headless::ClosedDialogs(host().state())) n += closed.layout.resourceId == DLG_INSTANCES;
    return n;
  }

  // Kept in the fixture so the tests can read Options and Loader after Import.
  cController controller;
};

TEST_F(InstanceStepTest, CancelledOrNothingChosenTurnsInstancesOffAndTheImportGoesOn) {
  struct Case {
    const char* what;
    std::vector<DialogAction> actions;
  };
  const Case cases[] = {{"cancelled", {Cancel()}}, {"nothing chosen", {Ok()}}};
  for (const Case& c : cases) {
    // A fresh controller per case, so the second case does not see the first case's options.
    cController controller;
    script().dialogs.push_back({});
    script().dialogs.push_back(c.actions);
    EXPECT_EQ(controller.Import(GetActiveDocument(), true, Filename(WriteInstanceScene().c_str())), 0) << c.what;
    // Either way importInstances ends off and every element's instanceGroup is -1, yet Import
    // still returns 0.
    EXPECT_FALSE(controller.Options()->importInstances) << c.what;
    for (Int32 l = 0; l < controller.Loader()->elementCount; ++l)
      EXPECT_EQ(controller.Loader()->elements[l].instanceGroup, -1) << c.what;
  }
  // The dialog was shown in both cases, once each.
  EXPECT_EQ(InstanceDialogsShown(), 2u);
}

TEST_F(InstanceStepTest, ChosenEntriesBuildTheInstanceTable) {
  ASSERT_EQ(Import({Look([](const cDlgInstance& d) { EXPECT_EQ(RowStates(d), (Strings{"Chair 1/1/0", "Table 1/1/0"})); }),
                    Popup(IDC_INSTANCE_POPUP, POPUP_SET_ALL), Click(1, COLUMN_INSTANCE), Ok()}),
            0);
  EXPECT_EQ(InstanceDialogsShown(), 1u);
  EXPECT_TRUE(controller.Options()->importInstances);
  const ElementRecord* elements = controller.Loader()->elements;
  // The two Chair elements share instance group 0.
  EXPECT_EQ(elements[0].instanceGroup, 0);
  EXPECT_EQ(elements[1].instanceGroup, 0);
  EXPECT_EQ(elements[2].instanceGroup, -1);  // 'Table' was left with neither mark
  EXPECT_EQ(elements[3].instanceGroup, -1);
}

TEST_F(InstanceStepTest, NoDialogWithoutInstancesOrWithTheOptionOff) {
  script().dialogs.push_back({{.kind = DialogAction::Click, .gadget = 12105}, Ok()});  // "Import instances"
  ASSERT_EQ(controller.Import(GetActiveDocument(), true, Filename(WriteInstanceScene().c_str())), 0);
  // This scene has no instance-flagged element.
  cController plain;
  ASSERT_EQ(plain.Import(GetActiveDocument(), true, Filename(WriteScene(kovex_test::MakeBoxScene()).c_str())), 0);
  // Neither import opened the instance dialog: the first had the option switched by the click, and
  // the second had no instance entries.
  EXPECT_EQ(InstanceDialogsShown(), 0u);
}

}  // namespace
