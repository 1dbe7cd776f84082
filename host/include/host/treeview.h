// Tree views: the custom GUI of a tree-view gadget (CUSTOMGUI_TREEVIEW), the callbacks a module
// hands it, and the headless view that walks the module's tree through them.
//
// HOST CHOICES
// - The tree is the module's own: the view knows only the root object, the callback object
//   and the user data given to SetRoot, and reaches every node through GetFirst, GetDown and
//   GetNext. A node's children are walked only when IsOpened answers true.
// - Columns come from SetLayout (column id -> TREEVIEW_COLUMN_TREE or TREEVIEW_COLUMN_USER,
//   in container order). A width given with SetColumnWidth is used as it is; a column
//   without one is as wide as the widest answer of GetColumnWidth over the shown rows and
//   GetHeaderColumnWidth.
// - Refresh draws the whole view into its display list at once: first the header row (each
//   cell through DrawHeaderCell; when that answers false the host draws the column id as
//   caption; a sort arrow from GetHeaderSortArrow is drawn as the text "^" (ascending) or
//   "v" (descending) at the cell's right end), then one line per shown row, as high as the
//   largest GetLineHeight of its columns. A tree column shows GetName, indented by 12 pixels
//   per level; a user column is drawn by DrawCell, whose background argument is the colour
//   id TREEVIEW_COLOR_SELECTED for rows that IsSelected, else TREEVIEW_COLOR_BACKGROUND.
// - A person (the user script, host/headless.h) works on shown rows by their line number
//   (0 = first row below the header):
//     click a cell: MouseDown; a left click that it does not handle selects the row alone
//       (Select with TREEVIEW_SELECT_NEW); a right click that it does not handle opens the
//       context menu: CreateContextMenu gets a container with the host's entries
//       TREEVIEW_MENU_EXPAND_ALL and TREEVIEW_MENU_COLLAPSE_ALL, and what it leaves is kept
//       as the last context menu;
//     double-click a cell: DoubleClick only (no single click before it);
//     click a header: HeaderClick with channel TREEVIEW_MOUSE_LEFT (or _RIGHT) and the
//       double-click flag; a double click on a header is not preceded by a single one;
//     select a row: Select with the mode given (new, add, remove).
//   After each, the view is drawn again (Refresh). A line or column that does not exist is
//   refused with a transcript note.
#pragma once
#include <string>
#include <vector>

#include "host/dialog.h"

class GeUserArea;

// Column kinds of TreeViewCustomGui::SetLayout.
constexpr Int32 TREEVIEW_COLUMN_TREE = 1;  // shows the node's name, indented by level
constexpr Int32 TREEVIEW_COLUMN_USER = 2;  // drawn by DrawCell

// Selection modes of TreeViewFunctions::Select.
constexpr Int32 TREEVIEW_SELECT_NEW = 0;
constexpr Int32 TREEVIEW_SELECT_ADD = 1;
constexpr Int32 TREEVIEW_SELECT_REMOVE = 2;

// Mouse channels of TreeViewFunctions::HeaderClick.
constexpr Int32 TREEVIEW_MOUSE_LEFT = 1;
constexpr Int32 TREEVIEW_MOUSE_RIGHT = 2;

// The host's entries of a row's context menu.
constexpr Int32 TREEVIEW_MENU_EXPAND_ALL = 900000;
constexpr Int32 TREEVIEW_MENU_COLLAPSE_ALL = 900001;

// Background colour ids handed to DrawCell.
constexpr Int32 TREEVIEW_COLOR_BACKGROUND = 1129;
constexpr Int32 TREEVIEW_COLOR_SELECTED = 1130;

// Where a cell is drawn.
struct DrawInfo {
  GeUserArea* area = nullptr;
  Int32 x = 0, y = 0, width = 0, height = 0;
};

// Where the mouse was (in the view's area).
struct MouseInfo {
  Int32 x = 0, y = 0;
  Bool doubleClick = false;
};

// The callbacks a tree view calls; every default answers as if the tree were empty and
// nothing is handled. root and userData are what SetRoot got, obj is one of the module's nodes.
class TreeViewFunctions {
 public:
  virtual ~TreeViewFunctions() = default;

  virtual void* GetFirst(void* root, void* userData) { return nullptr; }
  virtual void* GetDown(void* root, void* userData, void* obj) { return nullptr; }
  virtual void* GetNext(void* root, void* userData, void* obj) { return nullptr; }
  virtual void* GetPred(void* root, void* userData, void* obj) { return nullptr; }
  virtual Int32 GetColumnWidth(void* root, void* userData, void* obj, Int32 column, GeUserArea* area) { return 0; }
  virtual Int32 GetHeaderColumnWidth(void* root, void* userData, Int32 column, GeUserArea* area) { return 0; }
  virtual Int32 GetLineHeight(void* root, void* userData, void* obj, Int32 column, GeUserArea* area);
  virtual void DrawCell(void* root, void* userData, void* obj, Int32 column, DrawInfo* info, const GeData& background) {}
  virtual Bool DrawHeaderCell(void* root, void* userData, Int32 column, DrawInfo* info) { return false; }
  virtual Bool IsSelected(void* root, void* userData, void* obj) { return false; }
  virtual void Select(void* root, void* userData, void* obj, Int32 mode) {}
  virtual Bool IsOpened(void* root, void* userData, void* obj) { return false; }
  virtual void Open(void* root, void* userData, void* obj, Bool open) {}
  virtual String GetName(void* root, void* userData, void* obj) { return String(); }
  virtual Int GetId(void* root, void* userData, void* obj) { return reinterpret_cast<Int>(obj); }
  virtual Int32 GetDragType(void* root, void* userData, void* obj) { return -1; }
  virtual void CreateContextMenu(void* root, void* userData, void* obj, Int32 column, BaseContainer* menu) {}
  virtual Int32 GetHeaderSortArrow(void* root, void* userData, Int32 column) { return 0; }
  virtual Bool MouseDown(void* root, void* userData, void* obj, Int32 column, MouseInfo* info, Bool rightButton) {
    return false;
  }
  // A double click on a cell; 0 when not handled.
  virtual Int32 DoubleClick(void* root, void* userData, void* obj, Int32 column, MouseInfo* info) { return 0; }
  virtual Bool HeaderClick(void* root, void* userData, Int32 column, Int32 channel, Bool doubleClick, Int32 mouseX,
                           Int32 mouseY, GeUserArea* area) {
    return false;
  }
};

namespace headless {
class TreeArea;
}

// The GUI object of a tree-view gadget, found with GeDialog::FindCustomGui(id,
// CUSTOMGUI_TREEVIEW); owned by the dialog.
class TreeViewCustomGui : public BaseCustomGui {
 public:
  explicit TreeViewCustomGui(headless::Gadget& gadget);
  ~TreeViewCustomGui() override;

  // layout: column id -> column kind, in column order; false when columns does not match it
  // or a kind is unknown (the layout then stays as it was).
  Bool SetLayout(Int32 columns, const BaseContainer& layout);
  // A fixed width in pixels (0 or less: from the callbacks again).
  void SetColumnWidth(Int32 column, Int32 pixels);
  // False without callbacks.
  Bool SetRoot(void* root, TreeViewFunctions* functions, void* userData);
  // Draws the view again.
  void Refresh();

  // --- headless ---
  struct Column {
    Int32 id = 0;
    Int32 kind = TREEVIEW_COLUMN_USER;
    Int32 fixedWidth = 0;  // 0: from the callbacks
  };
  // A shown row: the module's node and its level (0 for the root's children).
  struct Row {
    void* obj = nullptr;
    Int32 level = 0;
  };
  const std::vector<Column>& Columns() const { return columns_; }
  // The width of a column in the last drawing (0 for an unknown column).
  Int32 ColumnWidth(Int32 column) const;
  // The rows shown in the last drawing, top to bottom.
  const std::vector<Row>& Rows() const { return rows_; }
  // The last drawing's calls, and how many drawings there were.
  const std::vector<headless::DrawCall>& DisplayList() const;
  Int32 DrawCount() const;
  // What CreateContextMenu left of the last context menu opened.
  const BaseContainer& LastContextMenu() const { return contextMenu_; }
  void* Root() const { return root_; }
  TreeViewFunctions* Functions() const { return functions_; }

  // What a person does (see HOST CHOICES); false, with the reason in *why, when refused.
  bool ClickCell(Int32 line, Int32 column, bool rightButton, std::string* why);
  bool DoubleClickCell(Int32 line, Int32 column, std::string* why);
  bool ClickHeader(Int32 column, bool rightButton, bool doubleClick, std::string* why);
  bool SelectRow(Int32 line, Int32 mode, std::string* why);

 private:
  friend class headless::TreeArea;
  void Draw(GeUserArea& area);
  void CollectRows();
  void MeasureColumns(GeUserArea& area);
  bool FindCell(Int32 line, Int32 column, MouseInfo* info, std::string* why);

  headless::Gadget& gadget_;
  headless::TreeArea* area_ = nullptr;  // owned
  std::vector<Column> columns_;
  std::vector<Int32> widths_;  // of the last drawing, by column index
  std::vector<Row> rows_;
  std::vector<Int32> rowTops_;  // y of each row in the last drawing
  std::vector<Int32> rowHeights_;
  Int32 headerHeight_ = 0;
  void* root_ = nullptr;
  TreeViewFunctions* functions_ = nullptr;
  void* userData_ = nullptr;
  BaseContainer contextMenu_;
};
