// Selections and simple list views; a list view's rows live in its gadget.
#include <algorithm>

#include "host/memory.h"
#include "ui/dialog_internal.h"

using headless::DialogAccess;
using headless::Gadget;
using headless::ListRow;

// Allocation and release go through the host memory functions.
BaseSelect* BaseSelect::Alloc() { return HostNew<BaseSelect>(); }

void BaseSelect::Free(BaseSelect*& selection) { HostDelete(selection); }

// Negative indices are refused and leave the selection as it was.
Bool BaseSelect::Select(Int32 index) {
  if (index < 0) return false;
  selected_.insert(index);
  return true;
}

// Succeeds even when the index was not selected.
Bool BaseSelect::Deselect(Int32 index) {
  selected_.erase(index);
  return true;
}

Bool BaseSelect::DeselectAll() {
  selected_.clear();
  return true;
}

namespace {

// First row with the id. The pointer is valid only until the rows vector changes.
ListRow* FindRow(Gadget& g, Int32 id) {
  const auto it = std::find_if(g.rows.begin(), g.rows.end(), [&](const ListRow& r) { return r.id == id; });
  return it == g.rows.end() ? nullptr : &*it;
}

}  // namespace

SimpleListView::~SimpleListView() { AttachListView(nullptr, 0); }

// The previous dialog is always left first, so a failed attach leaves the view detached.
// Registering with the dialog lets DetachAll clear dialog_.
Bool SimpleListView::AttachListView(GeDialog* dialog, Int32 id) {
  if (dialog_) {
    auto& views = DialogAccess::Impl(*dialog_).listViews;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    dialog_ = nullptr;
  }
  const Gadget* g = dialog ? headless::LayoutOf(*dialog).Find(id) : nullptr;
  if (!g || g->kind != headless::GadgetKind::ListView) return false;
  dialog_ = dialog;
  gadgetId_ = id;
  DialogAccess::Impl(*dialog).listViews.push_back(this);
  return true;
}

// The gadget is looked up on each call, so after a layout reload the view follows the new gadget
// with that id, or fails.
Gadget* SimpleListView::Target() const {
  return dialog_ ? DialogAccess::Impl(*dialog_).layout.Find(gadgetId_) : nullptr;
}

Bool SimpleListView::SetLayout(Int32 columns, const BaseContainer& layout) {
  Gadget* g = Target();
  if (!g || columns < 1) return false;
  g->columns = columns;
  g->columnLayout = layout;
  return true;
}

// An existing id gets its data replaced; a new id is appended, so rows keep insertion order.
Bool SimpleListView::SetItem(Int32 id, const BaseContainer& data) {
  Gadget* g = Target();
  if (!g) return false;
  if (ListRow* row = FindRow(*g, id)) row->data = data;
  else g->rows.push_back({id, data});
  return true;
}

Bool SimpleListView::GetItem(Int32 id, BaseContainer* data) const {
  Gadget* g = Target();
  const ListRow* row = g ? FindRow(*g, id) : nullptr;
  if (row && data) *data = row->data;
  return row != nullptr;
}

// The id is also dropped from the selection, so no removed row stays selected.
Bool SimpleListView::RemoveItem(Int32 id) {
  Gadget* g = Target();
  const ListRow* row = g ? FindRow(*g, id) : nullptr;
  if (!row) return false;
  g->rows.erase(g->rows.begin() + (row - g->rows.data()));
  g->selection.erase(std::remove(g->selection.begin(), g->selection.end(), id), g->selection.end());
  return true;
}

Int32 SimpleListView::GetItemCount() const {
  const Gadget* g = Target();
  return g ? static_cast<Int32>(g->rows.size()) : 0;
}

// line counts rows from 0 in insertion order.
Bool SimpleListView::GetItemLine(Int32 line, Int32* id, BaseContainer* data) const {
  const Gadget* g = Target();
  if (!g || line < 0 || static_cast<size_t>(line) >= g->rows.size()) return false;
  const ListRow& row = g->rows[static_cast<size_t>(line)];
  if (id) *id = row.id;
  if (data) *data = row.data;
  return true;
}

// The passed selection is emptied first, even when no gadget is attached. Returns the number of
// selected rows.
Int32 SimpleListView::GetSelection(BaseSelect* selection) const {
  const Gadget* g = Target();
  if (selection) selection->DeselectAll();
  if (!g) return 0;
  if (selection)
    for (Int32 row : g->selection) selection->Select(row);
  return static_cast<Int32>(g->selection.size());
}

// Only ids of existing rows are kept, then sorted; a null selection clears it.
Bool SimpleListView::SetSelection(const BaseSelect* selection) {
  Gadget* g = Target();
  if (!g) return false;
  g->selection.clear();
  if (selection)
    for (const ListRow& row : g->rows)
      if (selection->IsSelected(row.id)) g->selection.push_back(row.id);
  std::sort(g->selection.begin(), g->selection.end());
  return true;
}

// Nothing scrolls here; true only when the row exists, whatever the column.
Bool SimpleListView::ShowCell(Int32 id, Int32 column) {
  Gadget* g = Target();
  return g && FindRow(*g, id);
}
