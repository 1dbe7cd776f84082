/*
 * Runs the instance dialog's tree. InitValues turns each instance entry of the memory tables into
 * a row node under one root, then wraps every row in an AcObjNode kept in nodeArray, which the
 * tree view callbacks walk. Clicks and header sorts post a core message, and CoreMessage then
 * re-sorts the rows by the list's sort column and redraws. Sorting exchanges row contents rather
 * than nodes, so the tree links and nodeArray's lookup by host node stay valid. OK copies the row
 * states back into the entries.
 */
#include "KOVEX_import_c4d_DlgInstance.h"

#include <algorithm>
#include <iterator>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Memory.h"
#include "host/memory.h"
#include "host/scene.h"
#include "host/treeview.h"
#include "host/ui.h"
#include "Zenkit_OutOfMemory.h"

namespace {

constexpr char kRootName[] = "Root";
constexpr char kWarningImage[] = "Kovex_warning.tif";

struct ColumnSpec {
  Int32 id;
  Int32 kind;
  Int32 width;
};
// Only the name column is the tree column; the widths are pixels passed to SetColumnWidth after
// the layout is set.
constexpr ColumnSpec kColumns[] = {
    {COLUMN_OBJECT, TREEVIEW_COLUMN_USER, 20}, {COLUMN_INSTANCE, TREEVIEW_COLUMN_USER, 20},
    {COLUMN_LOCK, TREEVIEW_COLUMN_USER, 20},   {COLUMN_NAME, TREEVIEW_COLUMN_TREE, 170},
    {COLUMN_TYPE, TREEVIEW_COLUMN_USER, 20},   {COLUMN_COUNT, TREEVIEW_COLUMN_USER, 50},
};

// Everything a row shows, in the order SwapRows exchanges it.
constexpr Int32 kRowValueIds[] = {ROW_KIND, ROW_ENTRY, ROW_OBJECT, ROW_INSTANCE, ROW_LOCK, ROW_NAME, ROW_TYPE, ROW_COUNT};

void SetRowName(GeListNode* row, const String& name) { row->SetParameter(DescID(ROW_NAME), GeData(name)); }

// Frees every tree node the array holds and empties it.
void FreeNodes(NodeArray& nodes) {
  // Each node is deleted while still linked; the list code unlinks a node on destruction, so no
  // list is left pointing at a freed node.
  for (Int i = 0; i < nodes.GetCount(); ++i) {
    AcObjNode* node = nodes[i];
    HostDelete(node);
  }
  nodes.Flush();
}

// Tree nodes the dialog does not hold yet: freed wherever building them stops.
struct PendingNodes {
  NodeArray nodes;
  ~PendingNodes() { FreeNodes(nodes); }
};

// The row value a sort column orders by; 0 for the name column and unknown ones.
Int32 SortParameter(Int32 column) {
  switch (column) {
    case COLUMN_OBJECT: return ROW_OBJECT;
    case COLUMN_INSTANCE: return ROW_INSTANCE;
    case COLUMN_LOCK: return ROW_LOCK;
    case COLUMN_TYPE: return ROW_TYPE;
    case COLUMN_COUNT: return ROW_COUNT;
    // CoreMessage treats 0 as "no value sort", so an unknown column leaves the rows unchanged; the
    // name column never reaches here because it is sorted by SortRowsByName.
    default: return 0;
  }
}

// A row's sort keys, read once per sort.
struct RowKey {
  Int32 value;
  String name;
};

// Orders the rows of root stably by `before` (true when the first key belongs above the
// second), the order an exchange sort of neighbours gives, in n log n. The contents move with
// swap(a, b) and the row nodes stay in place; each swap settles at least one row.
template <typename Before, typename Swap>
void StableSortRows(GeListNode* root, Int32 parameter, Before&& before, Swap&& swap) {
  maxon::BaseArray<GeListNode*> rows;
  maxon::BaseArray<RowKey> keys;  // keys[k]: the contents that started in row k
  for (GeListNode* row = root ? root->GetDown() : nullptr; row; row = row->GetNext()) {
    // A failed append returns before any swap, so the rows keep their current order. With
    // parameter 0 every value key is 0 and only the name matters.
    if (!rows.Append(row) || !keys.Append(RowKey{parameter ? GetRowValue(row, parameter) : 0, GetRowName(row)})) return;
  }
  // order[i]: the contents row i takes; at[k]: the row now holding contents k; held[i]: the
  // contents row i now holds.
  maxon::BaseArray<Int> order, at, held;
  for (Int k = 0; k < rows.GetCount(); ++k)
    if (!order.Append(k) || !at.Append(k) || !held.Append(k)) return;
  // stable_sort keeps rows with equal keys in their current top-to-bottom order.
  std::stable_sort(order.begin(), order.end(), [&](Int a, Int b) { return before(keys[a], keys[b]); });
  // Fills row i with the contents it should hold, top to bottom. Example: order [2,0,1]. At i=0
  // contents 2 sit in row 2, so rows 0 and 2 swap and contents 0 move to row 2. At i=1 contents 0
  // are in row 2, so rows 1 and 2 swap. At i=2 contents 1 are already there. That is two swaps for
  // three rows.
  for (Int i = 0; i < rows.GetCount(); ++i) {
    const Int wanted = order[i], from = at[wanted];
    // The row already holds its wanted contents, so no swap is needed.
    if (from == i) continue;
    swap(rows[i], rows[from]);
    // The contents that row i held move to row from, so both maps are updated before row i is
    // recorded as settled.
    const Int displaced = held[i];
    held[from] = displaced;
    at[displaced] = from;
    held[i] = wanted;
    at[wanted] = i;
  }
}

}  // namespace

cDlgInstance::cDlgInstance(cMemory* aMemory) : memory(aMemory) { SetMousePointer(MOUSE_NORMAL); }

// The wrappers go first; they point at the row nodes, which are freed with the root afterwards.
cDlgInstance::~cDlgInstance() {
  FreeNodes(nodeArray);
  SetMousePointer(MOUSE_BUSY);
  nodeArray.Reset();
  // The row nodes are the dialog's own: nothing else refers to them once it goes.
  if (rootNode) FreeListNode(rootNode);
}

// A resource that fails to load leaves treeView null and makes this return false, although the
// warning area is still attached.
Bool cDlgInstance::CreateLayout() {
  return CatchOutOfMemory(false, [&] {
    if (!GeModalDialog::CreateLayout()) return false;
    const Bool loaded = LoadDialogResource(DLG_INSTANCES);
    if (loaded) {
      treeView = static_cast<TreeViewCustomGui*>(FindCustomGui(IDC_INSTANCE_TREE, CUSTOMGUI_TREEVIEW));
      if (!treeView) return false;
      BaseContainer layout;
      // The layout container maps each column id to its kind; the column count comes from the
      // table.
      for (const ColumnSpec& c : kColumns) layout.SetInt32(c.id, c.kind);
      treeView->SetLayout(static_cast<Int32>(std::size(kColumns)), layout);
      for (const ColumnSpec& c : kColumns) treeView->SetColumnWidth(c.id, c.width);
    }
    // The load result is not checked; a failed load leaves the area at LogoBmp's default size.
    warning.LoadImage(String(kWarningImage));
    AttachUserArea(warning, IDC_INSTANCE_WARNING, USERAREAFLAGS::COREMESSAGE);
    return loaded;
  });
}

Bool cDlgInstance::InitValues() {
  return CatchOutOfMemory(false, [&] {
    if (!GeModalDialog::InitValues()) return false;
    // With no tree view there is nothing to fill, and the dialog still opens.
    if (!treeView) return true;
    if (!memory) return false;

    // A repeated InitValues replaces the whole row tree.
    if (rootNode) FreeListNode(rootNode);
    rootNode = AllocListNode(ID_OBJECT_NODE);
    if (!rootNode) return false;
    SetRowValue(rootNode, ROW_KIND, ROW_KIND_ROOT);
    SetRowValue(rootNode, ROW_OBJECT, STATE_ROOT);
    SetRowValue(rootNode, ROW_INSTANCE, STATE_ROOT);
    SetRowValue(rootNode, ROW_LOCK, STATE_ROOT);
    SetRowName(rootNode, String(kRootName));
    SetRowValue(rootNode, ROW_TYPE, 0);
    // The root row's count shows how many entries there are.
    SetRowValue(rootNode, ROW_COUNT, memory->instanceEntryCount);
    rootTreeNode.hostNode = rootNode;
    rootTreeNode.open = true;

    // ROW_ENTRY stores the entry index and moves with the row's contents when rows are swapped, so
    // WriteChoices can map rows back to entries after any sort.
    for (Int32 i = 0; i < memory->instanceEntryCount; ++i) {
      const InstanceEntry& entry = memory->instanceEntries[i];
      GeListNode* row = AllocListNode(ID_OBJECT_NODE);
      if (!row) return false;
      row->InsertUnderLast(rootNode);  // freed with the root from now on
      SetRowValue(row, ROW_KIND, ROW_KIND_ROW);
      SetRowValue(row, ROW_ENTRY, i);
      SetRowValue(row, ROW_OBJECT, entry.asObject ? STATE_ON : STATE_OFF);
      SetRowValue(row, ROW_INSTANCE, entry.asInstance ? STATE_ON : STATE_OFF);
      // Packs two flags into one number: 2 when locked plus 1 when an instance, so a locked
      // instance gets 3 and an unlocked plain object gets 0.
      SetRowValue(row, ROW_LOCK, (entry.updateLocked ? 2 : 0) + (entry.asInstance ? 1 : 0));
      SetRowName(row, entry.baseName);
      SetRowValue(row, ROW_TYPE, entry.classIndex);
      SetRowValue(row, ROW_COUNT, entry.useCount);
    }

    // The old wrappers are detached from the root but stay owned by nodeArray until they are
    // reused or freed below.
    rootTreeNode.children.UnlinkAll();
    PendingNodes fresh;  // reused and new nodes alike; the old array keeps the rest
    // BuildTreeNodes moves each reused wrapper out of nodeArray into fresh. If it fails, fresh's
    // destructor frees everything collected so far.
    if (!BuildTreeNodes(rootNode, nullptr, fresh.nodes)) return false;
    // Only wrappers whose rows were not found are left in nodeArray at this point.
    FreeNodes(nodeArray);
    // Out of memory: rows that cannot be looked up could be neither sorted nor freed, so the
    // dialog does not open at all.
    if (!nodeArray.TakeFrom(fresh.nodes)) return false;
    // Flushing hands ownership to nodeArray, so PendingNodes' destructor frees nothing.
    fresh.nodes.Flush();  // the dialog's now
    // Find and IndexOf binary search by host node, so the array must be sorted.
    nodeArray.Sort();

    if (!treeView->SetRoot(&rootTreeNode, &InstanceTreeFunctions(), nullptr)) return false;
    treeView->Refresh();
    return true;
  });
}

// Walks depth first. The root row maps to rootTreeNode itself, which is never added to an array or
// to a parent list.
Bool cDlgInstance::BuildTreeNodes(GeListNode* node, AcObjNode* parent, NodeArray& fresh) {
  AcObjNode* treeNode = nullptr;
  if (GetRowValue(node, ROW_KIND) == ROW_KIND_ROOT) {
    treeNode = &rootTreeNode;
  } else {
    const Int index = nodeArray.IndexOf(node);
    if (index >= 0) {
      treeNode = nodeArray[index];
      treeNode->Unlink();
      // Erasing the wrapper here keeps the FreeNodes(nodeArray) call in InitValues from freeing a
      // wrapper that is still in use.
      nodeArray.Erase(index);
    } else {
      treeNode = HostNew<AcObjNode>(node);
      if (!treeNode) return false;
    }
    if (!fresh.Append(treeNode)) {
      // fresh does not hold the wrapper yet, so it is deleted here or it would leak.
      HostDelete(treeNode);
      return false;
    }
    if (parent) parent->children.Append(treeNode);
  }
  // The wrapper keeps its own copy of the name; SwapRows exchanges it together with the row
  // values.
  treeNode->name = GetRowName(node);
  for (GeListNode* child = node->GetDown(); child; child = child->GetNext())
    if (!BuildTreeNodes(child, treeNode, fresh)) return false;
  return true;
}

Bool cDlgInstance::CoreMessage(Int32 id, const BaseContainer& msg) {
  return CatchOutOfMemory(false, [&] {
    if (id != COREMSG_INSTANCE_TREE_CHANGED) return true;
    // The first row's wrapper belongs to the root's children list, which holds the sort column and
    // direction that HeaderClick sets.
    AcObjNode* first = rootNode && rootNode->GetDown() ? nodeArray.Find(rootNode->GetDown()) : nullptr;
    const NodeList* rows = first ? first->list : nullptr;
    // A single row, or no sort direction, skips the sort; the tree is redrawn either way.
    if (rows && rows->first != rows->last && rows->sortDirection != SORT_NONE) {
      if (rows->sortColumn == COLUMN_NAME) SortRowsByName(rows->sortDirection);
      else if (const Int32 parameter = SortParameter(rows->sortColumn)) SortRows(parameter, rows->sortDirection);
    }
    RedrawTree();
    return true;
  });
}

Bool cDlgInstance::Command(Int32 id, const BaseContainer& msg) {
  return CatchOutOfMemory(false, [&] {
    switch (id) {
      case IDC_OK:
      case IDC_INSTANCE_OK:
        // The choices are written before Close, because Cancel must leave the entries untouched.
        WriteChoices();
        Close(true);
        break;
      case IDC_CANCEL:
      case IDC_INSTANCE_CANCEL: Close(false); break;
      case IDC_OBJECT_POPUP:
      case IDC_INSTANCE_POPUP: {
        // The popup that was used decides which row value the command changes.
        const Int32 column = id == IDC_OBJECT_POPUP ? ROW_OBJECT : ROW_INSTANCE;
        switch (msg.GetInt32(BFM_ACTION_VALUE, 0)) {
          case POPUP_SET_ALL: SetColumnAll(column); break;
          case POPUP_CLEAR_ALL: ClearColumnAll(column); break;
          case POPUP_INVERT: InvertColumn(column); break;
          default: break;
        }
        break;
      }
      default: break;
    }
    return true;
  });
}

void cDlgInstance::WriteChoices() {
  if (!rootNode || !memory) return;
  for (GeListNode* row = rootNode->GetDown(); row; row = row->GetNext()) {
    // Entry indexes outside the table are skipped, so a row never writes past instanceEntries.
    const Int32 index = GetRowValue(row, ROW_ENTRY);
    if (index < 0 || index >= memory->instanceEntryCount) continue;
    InstanceEntry& entry = memory->instanceEntries[index];
    entry.asObject = GetRowValue(row, ROW_OBJECT) == STATE_ON;
    entry.asInstance = GetRowValue(row, ROW_INSTANCE) == STATE_ON;
    // Only a lock value equal to LOCK_ON counts as locked; every other value clears the flag.
    entry.updateLocked = GetRowValue(row, ROW_LOCK) == LOCK_ON;
    // chosenCount is added to here and is not reset; each row with either choice adds one.
    if (entry.asObject || entry.asInstance) ++memory->chosenCount;
  }
}

void cDlgInstance::RedrawTree() {
  if (treeView) treeView->Refresh();
}

void cDlgInstance::SortRows(Int32 parameter, Int32 direction) {
  StableSortRows(
      rootNode, parameter,
      [direction](const RowKey& a, const RowKey& b) {
        // Ties sort by name ascending in both directions. Example: sorting counts descending gives
        // 5 "a", 5 "b", 3.
        if (a.value != b.value) return direction == SORT_ASCENDING ? a.value < b.value : a.value > b.value;
        // Equal values: names ascend in both directions.
        return a.name.ComparePart(b.name, STRINGCOMPARISON::UNICODE_NUMBERS) < 0;
      },
      [this](GeListNode* a, GeListNode* b) { SwapRows(a, b); });
}

void cDlgInstance::SortRowsByName(Int32 direction) {
  StableSortRows(
      rootNode, 0,
      [direction](const RowKey& a, const RowKey& b) {
        // Ascending compares with number-aware Unicode order; descending uses Compare with the
        // operands swapped.
        if (direction == SORT_ASCENDING) return a.name.ComparePart(b.name, STRINGCOMPARISON::UNICODE_NUMBERS) < 0;
        return b.name.Compare(a.name) < 0;
      },
      [this](GeListNode* a, GeListNode* b) { SwapRows(a, b); });
}

void cDlgInstance::SwapRows(GeListNode* a, GeListNode* b) {
  // Swapping a row with itself, or with null, does nothing.
  if (a == b || !a || !b) return;
  AcObjNode* nodeA = nodeArray.Find(a);
  AcObjNode* nodeB = nodeArray.Find(b);
  // A row with no wrapper is left unchanged, so its name and values never go out of step.
  if (!nodeA || !nodeB) return;
  GeData valuesA[std::size(kRowValueIds)], valuesB[std::size(kRowValueIds)];
  for (size_t i = 0; i < std::size(kRowValueIds); ++i) {
    a->GetParameter(DescID(kRowValueIds[i]), valuesA[i]);
    b->GetParameter(DescID(kRowValueIds[i]), valuesB[i]);
  }
  // Both selection bits are read before either row changes.
  const Bool selectedA = a->GetNBit(NBIT::TL1_SELECT), selectedB = b->GetNBit(NBIT::TL1_SELECT);
  const String nameA = nodeA->name;
  nodeA->name = nodeB->name;
  nodeB->name = nameA;
  for (size_t i = 0; i < std::size(kRowValueIds); ++i) {
    a->SetParameter(DescID(kRowValueIds[i]), valuesB[i]);
    b->SetParameter(DescID(kRowValueIds[i]), valuesA[i]);
  }
  // Clearing and then toggling leaves the bit set only when the other row was selected.
  a->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR);
  if (selectedB) a->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::TOGGLE);
  b->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::CLEAR);
  if (selectedA) b->ChangeNBit(NBIT::TL1_SELECT, NBITCONTROL::TOGGLE);
}

void cDlgInstance::SetColumnAll(Int32 column) {
  // Turning one column on turns the other off, so a row is never both object and instance. The
  // lock value is left unchanged.
  const Int32 other = column == ROW_OBJECT ? ROW_INSTANCE : ROW_OBJECT;
  for (GeListNode* row = rootNode ? rootNode->GetDown() : nullptr; row; row = row->GetNext()) {
    SetRowValue(row, column, STATE_ON);
    SetRowValue(row, other, STATE_OFF);
  }
  RedrawTree();
}

void cDlgInstance::ClearColumnAll(Int32 column) {
  // Only the chosen column is cleared, so a row can end up neither object nor instance.
  for (GeListNode* row = rootNode ? rootNode->GetDown() : nullptr; row; row = row->GetNext())
    SetRowValue(row, column, STATE_OFF);
  RedrawTree();
}

void cDlgInstance::InvertColumn(Int32 column) {
  const Int32 other = column == ROW_OBJECT ? ROW_INSTANCE : ROW_OBJECT;
  for (GeListNode* row = rootNode ? rootNode->GetDown() : nullptr; row; row = row->GetNext()) {
    // A cleared column is switched on and the other column off; a set column is only switched off.
    if (GetRowValue(row, column) == STATE_ON) {
      SetRowValue(row, column, STATE_OFF);
    } else {
      SetRowValue(row, column, STATE_ON);
      SetRowValue(row, other, STATE_OFF);
    }
  }
  RedrawTree();
}
