/*
 * Supplies the instance tree. Row values are stored as parameters of host list nodes. An intrusive
 * doubly linked list links AcObjNode wrappers into a tree, and NodeArray finds a wrapper by its
 * host node through a lazily sorted binary search. FunctionObj holds the callbacks the tree view
 * uses to walk, draw and edit rows. MouseDown and HeaderClick change row values or the root's sort
 * state, then post COREMSG_INSTANCE_TREE_CHANGED so the dialog re-sorts and redraws. Selection is
 * kept in each row's TL1_SELECT bit.
 */
#include "KOVEX_import_c4d_InstanceTree.h"

#include <algorithm>
#include <functional>

#include "KOVEX_import_c4d_Ids.h"
#include "Zenkit_OutOfMemory.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/dialog.h"
#include "host/plugin.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

constexpr Int32 kIconSize = 16;
constexpr Int32 kBlitPlain = 257;
constexpr Int32 kBlitColorProfile = 512;  // added when the icon asks for the colour profile
constexpr Int32 kBlitDimmed = 3;          // added for an icon drawn greyed out
// The pixel width of this sample string sizes the name and count columns and every header.
constexpr char kWidthSample[] = "8888";
constexpr Int32 kHeaderWidthPadding = 4;
constexpr Int32 kCaptionInset = 4;

// Host colour ids.
constexpr Int32 kColorText = 1003;
constexpr Int32 kColorTextSelected = 1157;
constexpr Int32 kColorCountBackground = 999;
constexpr Int32 kColorHeader = 1000;
constexpr Int32 kColorFrameLight = 1006;
constexpr Int32 kColorFrameDark = 1007;
constexpr Int32 kHeaderFont = 1;

// The tree view hands back the AcObjNode pointers it was given, typed as void*.
AcObjNode* Node(void* obj) { return static_cast<AcObjNode*>(obj); }
GeListNode* RowOf(void* obj) { return obj ? Node(obj)->hostNode : nullptr; }

Bool IsRowSelected(GeListNode* row) { return row->GetNBit(NBIT::TL1_SELECT); }

// The clicked row's siblings that are selected, the row itself among them when it is.
template <typename F>
void ForSelectedRows(GeListNode* row, F&& apply) {
  // Without a parent only the row itself is checked. Each row the function is applied to is
  // deselected afterwards, so a click clears the selection it used.
  GeListNode* parent = row->GetUp();
  for (GeListNode* r = parent ? parent->GetDown() : row; r; r = parent ? r->GetNext() : nullptr) {
    if (!IsRowSelected(r)) continue;
    apply(r);
    r->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR);
  }
}

// The dialog's CoreMessage receives this message, re-sorts if a sort is set, and redraws.
void PostTreeChanged() { SpecialEventAdd(COREMSG_INSTANCE_TREE_CHANGED, 0, 0); }

// Draws an icon of the host's collection, 16 pixels and centred in a larger cell.
void DrawIcon(DrawInfo* info, Int32 iconId, Bool dimmed, const GeData& background) {
  IconData icon;
  if (!GetIcon(iconId, &icon) || !icon.bmp) return;
  Int32 x = info->x, y = info->y, w = info->width, h = info->height;
  // Example: a 20 pixel wide cell moves x right by 2 and draws 16 pixels wide. A cell 16 pixels or
  // narrower keeps its size.
  if (w > kIconSize) {
    x += (w - kIconSize) / 2;
    w = kIconSize;
  }
  if (h > kIconSize) {
    y += (h - kIconSize) / 2;
    h = kIconSize;
  }
  // Modes add up; a dimmed icon that asks for the colour profile is drawn with 257 + 512 + 3 =
  // 772.
  Int32 mode = kBlitPlain;
  if (icon.flags & ICONDATAFLAGS::APPLYCOLORPROFILE) mode += kBlitColorProfile;
  if (dimmed) mode += kBlitDimmed;
  info->area->DrawSetPen(background);
  info->area->DrawBitmap(icon.bmp, x, y, w, h, icon.x, icon.y, icon.w, icon.h, mode);
}

Int32 CaptionId(Int32 column) {
  switch (column) {
    case COLUMN_OBJECT: return IDS_COL_OBJECT;
    case COLUMN_INSTANCE: return IDS_COL_INSTANCE;
    case COLUMN_LOCK: return IDS_COL_LOCK;
    case COLUMN_NAME: return IDS_COL_NAME;
    case COLUMN_TYPE: return IDS_COL_TYPE;
    case COLUMN_COUNT: return IDS_COL_COUNT;
    // 0 means no caption string is loaded, so the header stays blank.
    default: return 0;
  }
}

// std::less gives a total order over unrelated pointers, so sorting and lower_bound on host node
// addresses are well defined.
Bool HostNodeBefore(const AcObjNode* a, const AcObjNode* b) { return std::less<GeListNode*>()(a->hostNode, b->hostNode); }

}  // namespace

// ---- row values ------------------------------------------------------------------------

Int32 GetRowValue(GeListNode* row, Int32 id) {
  GeData value;
  // A null row or an unreadable parameter reads as 0, the same as a stored 0.
  if (!row || !row->GetParameter(DescID(id), value)) return 0;
  return value.GetInt32();
}

void SetRowValue(GeListNode* row, Int32 id, Int32 value) {
  if (row) row->SetParameter(DescID(id), GeData(value));
}

String GetRowName(GeListNode* row) {
  GeData value;
  if (!row || !row->GetParameter(DescID(ROW_NAME), value)) return String();
  return value.GetString();
}

// ---- list and tree nodes ---------------------------------------------------------------

ListObj::~ListObj() { Unlink(); }

// A node that is in no list has null links and a null list, so this does nothing. When the node is
// first or last, the list's end pointer moves to its neighbour.
void ListObj::Unlink() {
  if (prev) prev->next = next;
  else if (list && list->first == this) list->first = next;
  if (next) next->prev = prev;
  else if (list && list->last == this) list->last = prev;
  next = nullptr;
  prev = nullptr;
  list = nullptr;
}

void NodeList::Append(ListObj* node) {
  if (!node) return;
  // Unlinking first lets a node move from another list without leaving a dangling link there.
  node->Unlink();
  node->list = this;
  node->prev = last;
  if (last) last->next = node;
  else first = node;
  last = node;
}

// Detaches every node without freeing it; the wrappers stay owned by a NodeArray.
void NodeList::UnlinkAll() {
  for (ListObj* node = first; node;) {
    ListObj* following = node->next;
    node->next = nullptr;
    node->prev = nullptr;
    node->list = nullptr;
    node = following;
  }
  first = nullptr;
  last = nullptr;
}

AcObjNode::~AcObjNode() {
  name = String();
  // Children still point at this node's list; detaching them keeps a later Unlink from writing
  // into freed memory.
  children.UnlinkAll();
}

// ---- node array ------------------------------------------------------------------------

void NodeArray::Sort() {
  std::sort(nodes.begin(), nodes.end(), HostNodeBefore);
  sorted = true;
}

Int NodeArray::IndexOf(GeListNode* hostNode) {
  // Sorting happens only after an Append or TakeFrom, so repeated lookups do not sort again.
  if (!sorted) Sort();
  // An empty array, or a pointer below the smallest, returns -1 before the search.
  if (nodes.GetCount() == 0 || std::less<GeListNode*>()(hostNode, nodes[0]->hostNode)) return -1;
  // A temporary wrapper lets lower_bound use the same comparator as the sort.
  const AcObjNode key(hostNode);
  AcObjNode* const* found = std::lower_bound(nodes.begin(), nodes.end(), &key, HostNodeBefore);
  if (found == nodes.end() || (*found)->hostNode != hostNode) return -1;
  return found - nodes.begin();
}

AcObjNode* NodeArray::Find(GeListNode* hostNode) {
  const Int index = IndexOf(hostNode);
  return index < 0 ? nullptr : nodes[index];
}

Bool NodeArray::Append(AcObjNode* node) {
  if (!nodes.Append(node)) return false;
  sorted = false;
  return true;
}

Bool NodeArray::TakeFrom(const NodeArray& other) {
  sorted = false;
  // The other array keeps its entries, so the caller must flush it or both would free the same
  // wrappers. A failed copy returns false.
  return nodes.CopyFrom(other.nodes);
}

// ---- callbacks -------------------------------------------------------------------------

FunctionObj& InstanceTreeFunctions() {
  // Every tree view gets this one shared callback object, which holds no state.
  static FunctionObj functions;
  return functions;
}

// The root itself is never shown; the walk starts at its first child.
void* FunctionObj::GetFirst(void* root, void*) { return root ? Node(root)->FirstChild() : nullptr; }

void* FunctionObj::GetDown(void*, void*, void* obj) { return obj ? Node(obj)->FirstChild() : nullptr; }

void* FunctionObj::GetNext(void*, void*, void* obj) { return obj ? Node(obj)->Next() : nullptr; }

void* FunctionObj::GetPred(void*, void*, void* obj) { return obj ? Node(obj)->Pred() : nullptr; }

Int32 FunctionObj::GetColumnWidth(void*, void*, void*, Int32 column, GeUserArea* area) {
  return CatchOutOfMemory(0, [&] {
    if (!area) return 0;
    switch (column) {
      case COLUMN_OBJECT:
      case COLUMN_INSTANCE:
      case COLUMN_LOCK:
      // The icon columns are as wide as the font is high, which makes the cells square.
      case COLUMN_TYPE: return area->DrawGetFontHeight();  // square cells
      case COLUMN_NAME:
      case COLUMN_COUNT: return area->DrawGetTextWidth(String(kWidthSample));
      default: return 0;
    }
  });
}

Int32 FunctionObj::GetHeaderColumnWidth(void*, void*, Int32, GeUserArea* area) {
  return CatchOutOfMemory(0, [&] { return area ? area->DrawGetTextWidth(String(kWidthSample)) + kHeaderWidthPadding : 0; });
}

Int32 FunctionObj::GetLineHeight(void*, void*, void*, Int32, GeUserArea* area) {
  return area ? area->DrawGetFontHeight() : 0;
}

// Object and instance icons are dimmed when their value is off. The lock icon is lit only for an
// instance with LOCK_ON. The type value picks the left or the right icon, and the count is drawn
// as text coloured by selection.
void FunctionObj::DrawCell(void*, void*, void* obj, Int32 column, DrawInfo* info, const GeData& background) {
  CatchOutOfMemory([&] {
    GeListNode* row = RowOf(obj);
    if (!row || !info || !info->area) return;
    switch (column) {
      case COLUMN_OBJECT:
        DrawIcon(info, ID_ICON_HOST_NULL, GetRowValue(row, ROW_OBJECT) != STATE_ON, background);
        break;
      case COLUMN_INSTANCE:
        DrawIcon(info, ID_ICON_HOST_INSTANCE, GetRowValue(row, ROW_INSTANCE) != STATE_ON, background);
        break;
      case COLUMN_LOCK: {
        const Bool locked = GetRowValue(row, ROW_INSTANCE) == STATE_ON && GetRowValue(row, ROW_LOCK) == LOCK_ON;
        DrawIcon(info, ID_ICON_NOUPDATE, !locked, background);
        break;
      }
      case COLUMN_TYPE: {
        const Int32 icon = GetRowValue(row, ROW_TYPE) == ROW_TYPE_LEFT_ICON ? ID_ICON_TYPE_LEFT : ID_ICON_TYPE_RIGHT;
        DrawIcon(info, icon, false, background);
        break;
      }
      case COLUMN_COUNT:
        info->area->DrawSetTextCol(IsRowSelected(row) ? kColorTextSelected : kColorText, kColorCountBackground);
        info->area->DrawText(String::IntToString(GetRowValue(row, ROW_COUNT)), info->x, info->y, 0);
        break;
      default: break;
    }
  });
}

Bool FunctionObj::DrawHeaderCell(void*, void*, Int32 column, DrawInfo* info) {
  return CatchOutOfMemory(false, [&] {
    if (!info || !info->area) return true;
    GeUserArea* area = info->area;
    // right and bottom are inclusive pixel edges, which is why 1 is taken off the width and
    // height.
    const Int32 x = info->x, y = info->y, right = info->x + info->width - 1, bottom = info->y + info->height - 1;
    area->DrawSetPen(kColorHeader);
    area->DrawRectangle(x, y, right, bottom);
    area->DrawSetFont(kHeaderFont);
    String caption;
    if (const Int32 id = CaptionId(column)) caption = GeLoadString(id);
    // The name header gets a leading space.
    if (column == COLUMN_NAME) caption = String(" ") + caption;
    area->DrawSetTextCol(kColorText, kColorHeader);
    area->DrawText(caption, x + kCaptionInset, y);
    // Light top and left lines and dark right and bottom lines draw the header's raised edge.
    area->DrawSetPen(kColorFrameLight);
    area->DrawLine(x, y, right, y);
    area->DrawLine(x, y, x, bottom);
    area->DrawSetPen(kColorFrameDark);
    area->DrawLine(right, y, right, bottom);
    area->DrawLine(x, bottom, right, bottom);
    return true;
  });
}

Bool FunctionObj::IsSelected(void*, void*, void* obj) {
  GeListNode* row = RowOf(obj);
  return row && IsRowSelected(row);
}

void FunctionObj::Select(void*, void*, void* obj, Int32 mode) {
  CatchOutOfMemory([&] {
    GeListNode* row = RowOf(obj);
    if (!row) return;
    switch (mode) {
      case TREEVIEW_SELECT_NEW:
        // A new selection clears the row and its siblings and then toggles the row, so it always
        // ends selected. A row with no parent clears only itself.
        if (GeListNode* parent = row->GetUp())
          for (GeListNode* r = parent->GetDown(); r; r = r->GetNext()) r->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR);
        else
          row->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR);
        row->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::TOGGLE);
        break;
      case TREEVIEW_SELECT_ADD: row->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::SET); break;
      case TREEVIEW_SELECT_REMOVE: row->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR); break;
      default: return;
    }
    // EventAdd runs only after a handled mode; an unknown mode returns first.
    EventAdd();
  });
}

Bool FunctionObj::IsOpened(void*, void*, void* obj) { return obj && Node(obj)->open; }

void FunctionObj::Open(void*, void*, void* obj, Bool open) {
  if (obj) Node(obj)->open = open;
}

String FunctionObj::GetName(void*, void*, void* obj) { return obj ? Node(obj)->name : String(); }

// The wrapper's address is the id, which stays unique while the wrapper lives.
Int FunctionObj::GetId(void*, void*, void* obj) { return reinterpret_cast<Int>(obj); }

Int32 FunctionObj::GetDragType(void*, void*, void*) { return -1; }

void FunctionObj::CreateContextMenu(void*, void*, void*, Int32, BaseContainer* menu) {
  CatchOutOfMemory([&] {
    if (!menu) return;
    // Expand all and collapse all are removed from the context menu.
    menu->RemoveData(TREEVIEW_MENU_EXPAND_ALL);
    menu->RemoveData(TREEVIEW_MENU_COLLAPSE_ALL);
  });
}

Int32 FunctionObj::GetHeaderSortArrow(void* root, void*, Int32 column) {
  if (!root) return 0;
  const NodeList& list = Node(root)->children;
  // The arrow shows only on the current sort column, with the list's direction value returned as
  // stored.
  return column == list.sortColumn ? list.sortDirection : 0;
}

Bool FunctionObj::MouseDown(void*, void*, void* obj, Int32 column, MouseInfo*, Bool rightButton) {
  return CatchOutOfMemory(false, [&] {
    GeListNode* row = RowOf(obj);
    // A right click, or a click on no row, is left to the tree view.
    if (rightButton || !row) return false;
    switch (column) {
      case COLUMN_OBJECT: {
        // The new state comes from the clicked row. Selected siblings then get the same state; for
        // example, when the clicked row was off, every selected row turns object on, instance off
        // and lock to LOCK_NONE.
        const Int32 state = GetRowValue(row, ROW_OBJECT) == STATE_ON ? STATE_OFF : STATE_ON;
        auto apply = [state](GeListNode* r) {
          SetRowValue(r, ROW_OBJECT, state);
          if (state == STATE_ON) {
            SetRowValue(r, ROW_INSTANCE, STATE_OFF);
            SetRowValue(r, ROW_LOCK, LOCK_NONE);
          }
        };
        apply(row);
        ForSelectedRows(row, apply);
        break;
      }
      case COLUMN_INSTANCE: {
        // The lock is read before any change, so switching to instance keeps a lock that was on;
        // otherwise it becomes LOCK_OFF.
        const Int32 oldLock = GetRowValue(row, ROW_LOCK);
        const Int32 state = GetRowValue(row, ROW_INSTANCE) == STATE_ON ? STATE_OFF : STATE_ON;
        SetRowValue(row, ROW_INSTANCE, state);
        if (state == STATE_OFF) {
          SetRowValue(row, ROW_LOCK, LOCK_NONE);
        } else {
          SetRowValue(row, ROW_OBJECT, STATE_OFF);
          SetRowValue(row, ROW_LOCK, oldLock == LOCK_ON ? LOCK_ON : LOCK_OFF);
        }
        // Selected siblings take the clicked row's resulting instance state and lock, whatever
        // their own lock was.
        const Int32 lock = GetRowValue(row, ROW_LOCK) == LOCK_ON ? LOCK_ON : LOCK_OFF;
        ForSelectedRows(row, [state, lock](GeListNode* r) {
          SetRowValue(r, ROW_INSTANCE, state);
          if (state == STATE_OFF) {
            SetRowValue(r, ROW_LOCK, LOCK_NONE);
          } else {
            SetRowValue(r, ROW_OBJECT, STATE_OFF);
            SetRowValue(r, ROW_LOCK, lock);
          }
        });
        break;
      }
      case COLUMN_LOCK: {
        const Int32 lock = GetRowValue(row, ROW_LOCK) == LOCK_ON ? LOCK_OFF : LOCK_ON;
        auto apply = [lock](GeListNode* r) {
          // Only instance rows take the new lock; other rows keep their value.
          if (GetRowValue(r, ROW_INSTANCE) == STATE_ON) SetRowValue(r, ROW_LOCK, lock);
        };
        apply(row);
        ForSelectedRows(row, apply);
        break;
      }
      default: return false;
    }
    PostTreeChanged();
    return true;
  });
}

// Swaps a row between object and instance. Switching to instance sets LOCK_ON here, and unlike
// MouseDown this posts no tree-changed message.
Int32 FunctionObj::ToggleInstanceState(void*, void*, void* obj, Int32, MouseInfo*) {
  GeListNode* row = RowOf(obj);
  if (!row) return 1;
  const Bool instance = GetRowValue(row, ROW_INSTANCE) == STATE_ON;
  SetRowValue(row, ROW_OBJECT, instance ? STATE_ON : STATE_OFF);
  SetRowValue(row, ROW_INSTANCE, instance ? STATE_OFF : STATE_ON);
  SetRowValue(row, ROW_LOCK, instance ? LOCK_NONE : LOCK_ON);
  return 1;
}

Bool FunctionObj::HeaderClick(void* root, void*, Int32 column, Int32 channel, Bool doubleClick, Int32, Int32,
                              GeUserArea*) {
  if (channel != TREEVIEW_MOUSE_LEFT || doubleClick || !root) return false;
  NodeList& list = Node(root)->children;
  // Clicking the sort column again reverses the direction. A new column keeps the current
  // direction, or starts ascending when there was none; for example, descending by count then a
  // click on type gives descending by type.
  if (column == list.sortColumn) {
    list.sortDirection = list.sortDirection == SORT_ASCENDING ? SORT_DESCENDING : SORT_ASCENDING;
  } else {
    list.sortColumn = column;
    if (list.sortDirection == SORT_NONE) list.sortDirection = SORT_ASCENDING;
  }
  PostTreeChanged();
  return true;
}
