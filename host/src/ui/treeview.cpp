// Tree views: the headless view that walks the module's tree through its callbacks, draws it
// into a display list, and takes a person's clicks.
#include "host/treeview.h"

#include <algorithm>

#include "ui/dialog_internal.h"

namespace {

constexpr Int32 kIndentPerLevel = 12;
constexpr Int32 kHeaderPadding = 4;
constexpr Int32 kCaptionInset = 2;
constexpr Int32 kArrowWidth = 8;
constexpr Int32 kCaptionColor = 1003;
constexpr Int32 kDefaultWidth = 300;
constexpr Int32 kDefaultHeight = 200;
// A tree whose callbacks loop would never end the walk.
constexpr size_t kMaxRows = 1u << 20;

// "cobj" from 0x636F626A.
String ColumnText(Int32 id) {
  // Takes the id's four bytes from high to low and keeps only printable ASCII. An id of 1000
  // (bytes 00 00 03 E8) gives an empty caption.
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<UInt32>(id) >> shift) & 0xFF);
    if (c >= 32 && c < 127) text += c;
  }
  return String(std::string_view(text));
}

}  // namespace

namespace headless {

// The area the view draws into; sized like its gadget.
class TreeArea final : public GeUserArea {
 public:
  // The gui owns this area and deletes it in its destructor, so the reference held here never
  // outlives the gui.
  explicit TreeArea(TreeViewCustomGui& gui) : gui_(gui) {}

  // A gadget size of zero or less falls back to 300 by 200.
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = gui_.gadget_.width > 0 ? gui_.gadget_.width : kDefaultWidth;
    h = gui_.gadget_.height > 0 ? gui_.gadget_.height : kDefaultHeight;
    return true;
  }
  // The clip rectangle is ignored; every draw rebuilds the whole tree.
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override { gui_.Draw(*this); }

 private:
  TreeViewCustomGui& gui_;
};

}  // namespace headless

// Built-in line height: the area's font height, or 0 without an area. Draw turns a 0 into the font
// height.
Int32 TreeViewFunctions::GetLineHeight(void*, void*, void*, Int32, GeUserArea* area) {
  return area ? area->DrawGetFontHeight() : 0;
}

TreeViewCustomGui::TreeViewCustomGui(headless::Gadget& gadget)
    : BaseCustomGui(CUSTOMGUI_TREEVIEW), gadget_(gadget), area_(new headless::TreeArea(*this)) {}

TreeViewCustomGui::~TreeViewCustomGui() { delete area_; }

// Each layout entry becomes a column in container order, and its value must be
// TREEVIEW_COLUMN_TREE or TREEVIEW_COLUMN_USER. A fixed width set earlier for the same id carries
// over. Any bad kind, or a count other than `columns`, returns false and leaves the old columns
// unchanged.
Bool TreeViewCustomGui::SetLayout(Int32 columns, const BaseContainer& layout) {
  std::vector<Column> next;
  for (Int i = 0; i < layout.GetCount(); ++i) {
    const Int32 id = layout.GetIndexId(i);
    const GeData* kind = layout.GetIndexData(i);
    const Int32 k = kind->GetInt32();
    if (k != TREEVIEW_COLUMN_TREE && k != TREEVIEW_COLUMN_USER) return false;
    Int32 fixed = 0;
    for (const Column& old : columns_)
      if (old.id == id) fixed = old.fixedWidth;
    next.push_back({id, k, fixed});
  }
  if (static_cast<Int32>(next.size()) != columns) return false;
  columns_ = std::move(next);
  return true;
}

// Negative widths become 0, and 0 means the width is measured again from the cells. Unknown ids
// are ignored.
void TreeViewCustomGui::SetColumnWidth(Int32 column, Int32 pixels) {
  for (Column& c : columns_)
    if (c.id == column) c.fixedWidth = std::max(pixels, 0);
}

// A null callback table is refused and the previous tree stays.
Bool TreeViewCustomGui::SetRoot(void* root, TreeViewFunctions* functions, void* userData) {
  if (!functions) return false;
  root_ = root;
  functions_ = functions;
  userData_ = userData;
  return true;
}

void TreeViewCustomGui::Refresh() { headless::DialogAccess::Lay(*area_); }

// Gives the width from the last draw; 0 before any draw or for an unknown id.
Int32 TreeViewCustomGui::ColumnWidth(Int32 column) const {
  for (size_t i = 0; i < columns_.size() && i < widths_.size(); ++i)
    if (columns_[i].id == column) return widths_[i];
  return 0;
}

const std::vector<headless::DrawCall>& TreeViewCustomGui::DisplayList() const { return area_->DisplayList(); }

Int32 TreeViewCustomGui::DrawCount() const { return area_->DrawCount(); }

void TreeViewCustomGui::CollectRows() {
  rows_.clear();
  if (!functions_) return;
  // Depth first; the stack holds the next sibling to come back to.
  struct Pending {
    void* obj;
    Int32 level;
  };
  std::vector<Pending> stack;
  // The root's first child starts the walk at level 0; an empty tree leaves rows_ empty.
  if (void* first = functions_->GetFirst(root_, userData_)) stack.push_back({first, 0});
  // Stops after kMaxRows rows even if items remain.
  while (!stack.empty() && rows_.size() < kMaxRows) {
    const Pending p = stack.back();
    stack.pop_back();
    rows_.push_back({p.obj, p.level});
    // The sibling is pushed before the child, so the child pops first: A with an open child B and
    // a sibling C gives rows A, B, C. The children of closed nodes are never visited.
    if (void* next = functions_->GetNext(root_, userData_, p.obj)) stack.push_back({next, p.level});
    if (functions_->IsOpened(root_, userData_, p.obj))
      if (void* down = functions_->GetDown(root_, userData_, p.obj)) stack.push_back({down, p.level + 1});
  }
}

// A fixed width wins. Otherwise the width is the largest of the header width and every row's cell
// width, with tree-column cells widened by their indent. A level-2 cell of 50 counts as 74.
// Negative results become 0.
void TreeViewCustomGui::MeasureColumns(GeUserArea& area) {
  widths_.assign(columns_.size(), 0);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    if (c.fixedWidth > 0) {
      widths_[i] = c.fixedWidth;
      continue;
    }
    Int32 w = functions_->GetHeaderColumnWidth(root_, userData_, c.id, &area);
    for (const Row& row : rows_) {
      Int32 cell = functions_->GetColumnWidth(root_, userData_, row.obj, c.id, &area);
      if (c.kind == TREEVIEW_COLUMN_TREE) cell += row.level * kIndentPerLevel;
      w = std::max(w, cell);
    }
    widths_[i] = std::max(w, 0);
  }
}

// Rows are collected again on every draw. rowTops_ and rowHeights_ are rebuilt here for the hit
// tests in FindCell.
void TreeViewCustomGui::Draw(GeUserArea& area) {
  rowTops_.clear();
  rowHeights_.clear();
  CollectRows();
  if (!functions_) {
    widths_.assign(columns_.size(), 0);
    // Without callbacks nothing is drawn and every width reads 0.
    return;
  }
  MeasureColumns(area);
  const Int32 font = area.DrawGetFontHeight();
  headerHeight_ = font + kHeaderPadding;

  Int32 x = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Int32 id = columns_[i].id, w = widths_[i];
    DrawInfo info{&area, x, 0, w, headerHeight_};
    // Headers sit at y 0 with height font + 4. When the callback declines to draw a header, its
    // id's printable bytes are drawn as the caption.
    if (!functions_->DrawHeaderCell(root_, userData_, id, &info)) {
      area.DrawSetTextCol(kCaptionColor, TREEVIEW_COLOR_BACKGROUND);
      area.DrawText(ColumnText(id), x + kCaptionInset, 0);
    }
    // A positive arrow value draws "^" and a negative one "v", inset kArrowWidth from the column's
    // right edge but never left of it.
    if (const Int32 arrow = functions_->GetHeaderSortArrow(root_, userData_, id))
      area.DrawText(String(arrow > 0 ? "^" : "v"), x + std::max(w - kArrowWidth, 0), 0);
    x += w;
  }

  Int32 y = headerHeight_;
  for (const Row& row : rows_) {
    Int32 h = 0;
    // The row height is the largest of the callbacks' heights over all columns; 0 or less falls
    // back to the font height.
    for (const Column& c : columns_) h = std::max(h, functions_->GetLineHeight(root_, userData_, row.obj, c.id, &area));
    if (h <= 0) h = font;
    const GeData background(functions_->IsSelected(root_, userData_, row.obj) ? TREEVIEW_COLOR_SELECTED
                                                                               : TREEVIEW_COLOR_BACKGROUND);
    x = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      // Tree columns draw only the indented name. Other columns go to DrawCell, which alone
      // receives the selection background.
      if (c.kind == TREEVIEW_COLUMN_TREE) {
        area.DrawText(functions_->GetName(root_, userData_, row.obj), x + row.level * kIndentPerLevel, y);
      } else {
        DrawInfo info{&area, x, y, widths_[i], h};
        functions_->DrawCell(root_, userData_, row.obj, c.id, &info, background);
      }
      x += widths_[i];
    }
    rowTops_.push_back(y);
    rowHeights_.push_back(h);
    y += h;
  }
}

// Finds the centre of a cell: with widths 100 and 60, the second column and a row at top 20,
// height 14, the point is (130, 27). `why` is written on each failure, so callers pass a non-null
// pointer.
bool TreeViewCustomGui::FindCell(Int32 line, Int32 column, MouseInfo* info, std::string* why) {
  if (!functions_) return *why = "the tree view has no tree", false;
  // Rows that were never positioned trigger a Refresh before the line is checked.
  if (rowTops_.size() != rows_.size() || rows_.empty()) Refresh();
  if (line < 0 || static_cast<size_t>(line) >= rows_.size())
    return *why = "the tree view shows no line " + std::to_string(line), false;
  Int32 x = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].id == column) {
      info->x = x + widths_[i] / 2;
      info->y = rowTops_[static_cast<size_t>(line)] + rowHeights_[static_cast<size_t>(line)] / 2;
      return true;
    }
    x += i < widths_.size() ? widths_[i] : 0;
  }
  return *why = "the tree view has no column '" + ColumnText(column).ToUtf8() + "'", false;
}

// The row's object is taken before any callback, since callbacks may change the tree. When
// MouseDown does not handle the click, a left click makes this row the only selection. A right
// click builds a menu with the two default entries, lets the callback extend it and keeps it in
// contextMenu_.
bool TreeViewCustomGui::ClickCell(Int32 line, Int32 column, bool rightButton, std::string* why) {
  MouseInfo info;
  if (!FindCell(line, column, &info, why)) return false;
  void* obj = rows_[static_cast<size_t>(line)].obj;
  if (!functions_->MouseDown(root_, userData_, obj, column, &info, rightButton)) {
    if (!rightButton) {
      functions_->Select(root_, userData_, obj, TREEVIEW_SELECT_NEW);
    } else {
      BaseContainer menu;
      menu.SetString(TREEVIEW_MENU_EXPAND_ALL, String("Expand all"));
      menu.SetString(TREEVIEW_MENU_COLLAPSE_ALL, String("Collapse all"));
      functions_->CreateContextMenu(root_, userData_, obj, column, &menu);
      contextMenu_ = menu;
    }
  }
  Refresh();
  return true;
}

// The callback's result is ignored; the click counts as done once the cell is found.
bool TreeViewCustomGui::DoubleClickCell(Int32 line, Int32 column, std::string* why) {
  MouseInfo info;
  if (!FindCell(line, column, &info, why)) return false;
  info.doubleClick = true;
  functions_->DoubleClick(root_, userData_, rows_[static_cast<size_t>(line)].obj, column, &info);
  Refresh();
  return true;
}

// Uses the widths and header height of the last draw without refreshing, and clicks the middle of
// that header.
bool TreeViewCustomGui::ClickHeader(Int32 column, bool rightButton, bool doubleClick, std::string* why) {
  if (!functions_) return *why = "the tree view has no tree", false;
  Int32 x = 0;
  size_t i = 0;
  for (; i < columns_.size() && columns_[i].id != column; ++i) x += i < widths_.size() ? widths_[i] : 0;
  if (i == columns_.size()) return *why = "the tree view has no column '" + ColumnText(column).ToUtf8() + "'", false;
  const Int32 w = i < widths_.size() ? widths_[i] : 0;
  functions_->HeaderClick(root_, userData_, column, rightButton ? TREEVIEW_MOUSE_RIGHT : TREEVIEW_MOUSE_LEFT,
                          doubleClick, x + w / 2, headerHeight_ / 2, area_);
  Refresh();
  return true;
}

// `mode` goes straight to the Select callback; positions are refreshed first when they are out of
// date.
bool TreeViewCustomGui::SelectRow(Int32 line, Int32 mode, std::string* why) {
  if (!functions_) return *why = "the tree view has no tree", false;
  if (rowTops_.size() != rows_.size() || rows_.empty()) Refresh();
  if (line < 0 || static_cast<size_t>(line) >= rows_.size())
    return *why = "the tree view shows no line " + std::to_string(line), false;
  functions_->Select(root_, userData_, rows_[static_cast<size_t>(line)].obj, mode);
  Refresh();
  return true;
}
