// Documents and the host's document list.
#include <algorithm>

#include "core/state.h"
#include "host/memory.h"
#include "scene/undo.h"

using headless::Host;
using headless::State;

// True only when other is also a UnitScaleData with the same scale and unit; for any other custom
// data type the dynamic_cast yields null and the result is false.
Bool UnitScaleData::Equals(const CustomDataType& other) const {
  const auto* o = dynamic_cast<const UnitScaleData*>(&other);
  return o && o->scale_ == scale_ && o->unit_ == unit_;
}

BaseDocument::BaseDocument()
    : BaseList2D(Tbasedocument), documentName_("Untitled"), undo_(std::make_unique<headless::UndoHistory>()) {
  // A new document reports a document unit of 1.0 centimetres under DOCUMENT_DOCUNIT, so reading
  // the unit before anything was written to it still gives a value.
  SetName(String("Untitled"));
  settings_[DOCUMENTSETTINGS_DOCUMENT].SetData(
      DOCUMENT_DOCUNIT, GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(1.0, DOCUMENT_UNIT::CM)));
}

BaseDocument::~BaseDocument() = default;

BaseDocument* BaseDocument::Alloc() { return HostNew<BaseDocument>(); }

// Freeing goes through KillDocument, so the host's activation order and active document are
// updated before the document is deleted.
void BaseDocument::Free(BaseDocument*& doc) { KillDocument(doc); }

// Placement order: after pred when pred is linked and is not op itself, else under parent, else at
// the top of the document's object list. Example: an unlinked pred and a null parent put op under
// objects_. A null op does nothing.
void BaseDocument::InsertObject(BaseObject* op, BaseObject* parent, BaseObject* pred, Bool checkNames) {
  if (!op) return;
  if (pred && pred != op && pred->IsLinked())
    op->InsertAfter(pred);
  else if (parent)
    op->InsertUnder(parent);
  else
    op->InsertUnder(&objects_);
}

void BaseDocument::SetDocumentName(const Filename& name) {
  documentName_ = name;
  SetName(name.GetFileString());
}

BaseContainer* BaseDocument::GetSettingsInstance(Int32 kind) {
  // The count comes from the array itself, so any kind outside it, negative ones included, returns
  // null instead of indexing past settings_.
  const Int32 count = static_cast<Int32>(sizeof(settings_) / sizeof(settings_[0]));
  return kind >= 0 && kind < count ? &settings_[kind] : nullptr;
}

GeListHead* BaseDocument::GetBranchHead(LISTSLOT slot) const {
  switch (slot) {
    case LISTSLOT::OBJECTS: return &objects_;
    case LISTSLOT::MATERIALS: return &materials_;
    case LISTSLOT::LAYERS: return &layers_;
    // Only objects, materials and layers have heads of their own; every other slot is answered by
    // BaseList2D.
    default: return BaseList2D::GetBranchHead(slot);
  }
}

BaseList2D* BaseDocument::NewOfSameKind() const { return BaseDocument::Alloc(); }

void BaseDocument::CopyOwnStateTo(BaseList2D& dst) const {
  // Base state is copied first; the document fields follow only when dst really is a BaseDocument,
  // otherwise dst gets the base state alone.
  BaseList2D::CopyOwnStateTo(dst);
  auto* doc = dynamic_cast<BaseDocument*>(&dst);
  if (!doc) return;
  doc->documentName_ = documentName_;
  doc->documentPath_ = documentPath_;
  std::copy(std::begin(settings_), std::end(settings_), std::begin(doc->settings_));
}

// ---- selection ----------------------------------------------------------------------

AtomArray* AtomArray::Alloc() { return HostNew<AtomArray>(); }

void AtomArray::Free(AtomArray*& array) { HostDelete(array); }

C4DAtom* AtomArray::GetIndex(Int32 i) const {
  // An index below zero or at or past the count returns null.
  return i >= 0 && i < GetCount() ? atoms_[static_cast<size_t>(i)] : nullptr;
}

namespace {
// Depth first, in list order; below an object that is listed, the walk goes on only with
// CHILDREN.
void CollectActive(BaseObject* op, AtomArray& out, Bool children) {
  for (; op; op = op->GetNext()) {
    const Bool active = op->GetBit(BIT_ACTIVE);
    if (active) out.Append(op);
    // An inactive object's children are always searched; an active one's only with children set.
    // Example: active A holding active B lists A and B with CHILDREN, otherwise only A.
    if (!active || children) CollectActive(op->GetDown(), out, children);
  }
}
}  // namespace

void BaseDocument::GetActiveObjects(AtomArray& out, GETACTIVEOBJECTFLAGS flags) const {
  // Flushing first means out holds only this call's selection.
  out.Flush();
  CollectActive(GetFirstObject(), out, flags == GETACTIVEOBJECTFLAGS::CHILDREN);
}

Bool BaseDocument::StartUndo() { return undo_->Start(); }
Bool BaseDocument::EndUndo() { return undo_->End(); }
Bool BaseDocument::AddUndo(UNDOTYPE type, void* element) { return undo_->Add(type, element); }
Bool BaseDocument::DoUndo() { return undo_->UndoLast(); }
Int32 BaseDocument::GetUndoGroupCount() const { return undo_->GroupCount(); }

// ---- the document list ---------------------------------------------------------------

namespace {

State* CurrentState() {
  Host* host = Host::CurrentOrNull();
  return host ? &host->state() : nullptr;
}

bool InList(const State& s, const BaseDocument* doc) { return doc->GetListHead() == s.documents.get(); }

// Each document appears at most once in activationOrder, the most recently activated last; erasing
// before the push moves a reactivated document to the back.
void Activate(State& s, BaseDocument* doc) {
  s.activeDocument = doc;
  std::erase(s.activationOrder, doc);
  s.activationOrder.push_back(doc);
}

// The host always has an active document.
BaseDocument* EnsureActive(State& s) {
  // With nothing active, the first listed document is activated; with an empty list a new one is
  // made and listed. Null only when allocation fails.
  if (s.activeDocument) return s.activeDocument;
  auto* doc = static_cast<BaseDocument*>(s.documents->GetFirst());
  if (!doc) {
    doc = BaseDocument::Alloc();
    if (!doc) return nullptr;
    s.documents->InsertLast(doc);
  }
  Activate(s, doc);
  return doc;
}

}  // namespace

void InsertBaseDocument(BaseDocument* doc) {
  State* s = CurrentState();
  // A document already in the host's list is not inserted again.
  if (s && doc && !InList(*s, doc)) s->documents->InsertLast(doc);
}

void SetActiveDocument(BaseDocument* doc) {
  State* s = CurrentState();
  if (!s || !doc) return;
  // Inserting before activating keeps the active document in the host's list.
  InsertBaseDocument(doc);
  Activate(*s, doc);
}

BaseDocument* GetActiveDocument() {
  State* s = CurrentState();
  return s ? EnsureActive(*s) : nullptr;
}

BaseDocument* GetFirstDocument() {
  State* s = CurrentState();
  if (!s) return nullptr;
  EnsureActive(*s);
  return static_cast<BaseDocument*>(s->documents->GetFirst());
}

// The document leaves activationOrder and stops being active before HostDelete, so nothing refers
// to the freed document. If it was active, the most recently activated remaining one takes over,
// else the first listed. Example: order A, B, C with C active; killing C makes B active.
void KillDocument(BaseDocument*& doc) {
  if (!doc) return;
  State* s = CurrentState();
  bool wasActive = false;
  if (s) {
    std::erase(s->activationOrder, doc);
    wasActive = s->activeDocument == doc;
    if (wasActive) s->activeDocument = nullptr;
  }
  HostDelete(doc);
  if (s && wasActive) {
    if (!s->activationOrder.empty())
      s->activeDocument = s->activationOrder.back();
    else if (auto* first = static_cast<BaseDocument*>(s->documents->GetFirst()))
      Activate(*s, first);
  }
}
