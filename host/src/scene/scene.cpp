// Atoms, list nodes, named elements, objects and tags.
#include "host/scene.h"

#include <memory>
#include <new>
#include <typeinfo>

#include "core/state.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/plugin.h"
#include "host/polygon.h"

using headless::Host;
using headless::State;

namespace {

// Null when no host is current; elements made then carry no host state and no link id.
State* CurrentState() {
  Host* host = Host::CurrentOrNull();
  return host ? &host->state() : nullptr;
}

// Unknown types are named "Object".
String DefaultObjectName(Int32 type) {
  switch (type) {
    case Onull: return String("Null");
    case Opolygon: return String("Polygon");
    case Olight: return String("Light");
    case Ocamera: return String("Camera");
    case Oinstance: return String("Instance");
    default: return String("Object");
  }
}

// Nodes of a registered node type; the host frees the ones the module leaves behind.
class ListNode final : public BaseList2D {
 public:
  // Registering in listNodes lets FreeScene find and delete nodes still alive at teardown. The
  // destructor unregisters, so a node freed earlier is not deleted twice.
  ListNode(Int32 type, State& state) : BaseList2D(type), state_(state) { state_.listNodes.insert(this); }
  ~ListNode() override { state_.listNodes.erase(this); }
  void Attach(NodeData* data) { SetNodeData(data); }
  // Built through AllocListNode, so the copy gets fresh node data from the registered type.
  BaseList2D* NewOfSameKind() const override { return static_cast<ListNode*>(AllocListNode(GetType())); }

 private:
  State& state_;
};

}  // namespace

// ---- C4DAtom -------------------------------------------------------------------------

Bool C4DAtom::Message(Int32 id, void* data) {
  // Only update and points-changed messages are recorded; every other id is accepted with no
  // effect.
  if (id != MSG_UPDATE && id != MSG_POINTS_CHANGED) return true;
  Host* host = Host::CurrentOrNull();
  if (!host) return true;
  // The transcript text is the type number, followed by a space and the name for named elements.
  std::string text = std::to_string(type_);
  if (const auto* element = dynamic_cast<const BaseList2D*>(this)) {
    text += ' ';
    text += element->GetName().ToUtf8();
  }
  host->transcript().Add({headless::TranscriptEntry::Kind::Message, text, id});
  return true;
}

Bool C4DAtom::GetParameter(const DescID& id, GeData& out, DESCFLAGS_GET flags) {
  // out is reset so a caller never reads stale data after a failed lookup.
  out = GeData();
  return false;
}

Bool C4DAtom::SetParameter(const DescID& id, const GeData& value, DESCFLAGS_SET flags) { return false; }

// ---- GeListNode ----------------------------------------------------------------------

GeListNode::~GeListNode() {
  // The node unlinks from its parent first, so the parent's child list never points at a freed
  // node.
  Remove();
  while (down_) delete down_;  // each child unlinks itself
  delete nodeData_;
}

// A list head is not reported as a parent, so top-level nodes answer null.
GeListNode* GeListNode::GetUp() const { return up_ && !up_->isHead_ ? up_ : nullptr; }

GeListHead* GeListNode::GetListHead() const {
  const GeListNode* top = this;
  while (top->up_ && !top->up_->isHead_) top = top->up_;
  return top->up_ ? static_cast<GeListHead*>(top->up_) : nullptr;
}

void GeListNode::Remove() {
  // An unlinked node has nothing to patch.
  if (!up_) return;
  (pred_ ? pred_->next_ : up_->down_) = next_;
  (next_ ? next_->pred_ : up_->downLast_) = pred_;
  // Clearing the links makes a second Remove a no-op.
  up_ = pred_ = next_ = nullptr;
}

// There is no check here. The callers remove the node first and pass neighbours under the same
// parent.
void GeListNode::LinkBetween(GeListNode* parent, GeListNode* pred, GeListNode* next) {
  up_ = parent;
  pred_ = pred;
  next_ = next;
  (pred ? pred->next_ : parent->down_) = this;
  (next ? next->pred_ : parent->downLast_) = this;
}

Bool GeListNode::IsAncestorOf(const GeListNode* node) const {
  // Walks raw up_ links with heads included, unlike GetUp.
  for (const GeListNode* n = node; n; n = n->up_)
    if (n == this) return true;
  return false;
}

void GeListNode::InsertBefore(GeListNode* next) {
  // Refuses to link a node into its own subtree, which would make a cycle. A target that is in no
  // list is refused too.
  if (!next || !next->up_ || IsAncestorOf(next)) return;
  Remove();
  LinkBetween(next->up_, next->pred_, next);
}

void GeListNode::InsertAfter(GeListNode* pred) {
  if (!pred || !pred->up_ || IsAncestorOf(pred)) return;
  Remove();
  LinkBetween(pred->up_, pred, pred->next_);
}

void GeListNode::InsertUnder(GeListNode* parent) {
  // Moving under a node of its own subtree is refused. Insertion is at the front of the children.
  if (!parent || IsAncestorOf(parent)) return;
  Remove();
  LinkBetween(parent, nullptr, parent->down_);
}

void GeListNode::InsertUnderLast(GeListNode* parent) {
  if (!parent || IsAncestorOf(parent)) return;
  Remove();
  // Appends as the last child; the copy code uses this to keep source order.
  LinkBetween(parent, parent->downLast_, nullptr);
}

Bool GeListNode::GetNBit(NBIT bit) const {
  const Int32 b = static_cast<Int32>(bit);
  // Bit 0 and any bit outside 1 to 63 reads as clear.
  return b > 0 && b < 64 && ((nbits_ >> b) & 1u) != 0;
}

Bool GeListNode::ChangeNBit(NBIT bit, NBITCONTROL control) {
  const Int32 b = static_cast<Int32>(bit);
  if (b <= 0 || b >= 64) return false;
  const UInt64 mask = UInt64{1} << b;
  switch (control) {
    case NBITCONTROL::SET: nbits_ |= mask; return true;
    case NBITCONTROL::CLEAR: nbits_ &= ~mask; return true;
    case NBITCONTROL::TOGGLE: nbits_ ^= mask; return true;
  }
  // An unknown control value changes nothing.
  return false;
}

// ---- GeListHead ----------------------------------------------------------------------

GeListHead* GeListHead::Alloc() { return HostNew<GeListHead>(); }

void GeListHead::Free(GeListHead*& head) { HostDelete(head); }

void GeListHead::Insert(GeListNode* node, GeListNode* parent, GeListNode* pred) {
  if (!node) return;
  // A linked pred decides the place. Otherwise the node goes first under parent, or under this
  // head when parent is null.
  if (pred && pred->IsLinked())
    node->InsertAfter(pred);
  else
    node->InsertUnder(parent ? parent : this);
}

// Each deleted node unlinks itself, so the loop ends when the list is empty.
void GeListHead::FlushAll() {
  while (GeListNode* node = GetFirst()) delete node;
}

// ---- BaseList2D ----------------------------------------------------------------------

BaseList2D::BaseList2D(Int32 type) : GeListNode(type), host_(CurrentState()) {
  // An element made with no current host is not registered and keeps link id 0.
  if (!host_) return;
  // Every element's address is a multiple of 8, which the set of live addresses relies on.
  static_assert(alignof(BaseList2D) >= 8);
  // Out of memory there is no element: one without an id could not be linked to, and links to
  // it would be lost without a word (its Alloc answers null).
  const UInt64 id = host_->nextLinkId++;
  // Throwing here means no half-registered element exists.
  if (!host_->liveElements.Set(id, this)) throw std::bad_alloc();
  if (!host_->liveAddresses.Insert(this)) {
    // The id is withdrawn before throwing, so the index never names an element that was not made.
    host_->liveElements.Erase(id);
    throw std::bad_alloc();
  }
  linkId_ = id;
}

BaseList2D::~BaseList2D() {
  // Elements that never registered have nothing to withdraw.
  if (!host_ || linkId_ == 0) return;
  host_->liveElements.Erase(linkId_);
  host_->liveAddresses.Erase(this);
}

BaseDocument* BaseList2D::GetDocument() const {
  // Climbs through list heads to their owners until a document is met or a head has no owner. For
  // example, a tag leads to its object, and the object leads on to whatever owns its list.
  for (const BaseList2D* element = this; element;) {
    if (const auto* doc = dynamic_cast<const BaseDocument*>(element)) return const_cast<BaseDocument*>(doc);
    const GeListHead* head = element->GetListHead();
    element = head ? head->GetOwner() : nullptr;
  }
  return nullptr;
}

Bool BaseList2D::GetParameter(const DescID& id, GeData& out, DESCFLAGS_GET flags) {
  // Only single-level ids are stored. The element's own value wins over the registered default for
  // its type.
  if (id.GetDepth() == 1) {
    if (const GeData* value = data_.GetDataPointer(id[0].id)) {
      out = *value;
      return true;
    }
    if (const GeData* value = headless::FindParameterDefault(GetType(), id[0].id)) {
      out = *value;
      return true;
    }
  }
  // Deeper ids and unknown parameters clear out and answer false.
  out = GeData();
  return false;
}

Bool BaseList2D::SetParameter(const DescID& id, const GeData& value, DESCFLAGS_SET flags) {
  // Deeper ids are refused; a value is stored under its first-level id.
  if (id.GetDepth() != 1) return false;
  data_.SetData(id[0].id, value);
  return true;
}

BaseList2D* BaseList2D::NewOfSameKind() const { return HostNew<BaseList2D>(GetType()); }

void BaseList2D::CopyOwnStateTo(BaseList2D& dst) const {
  // Copies only the element's own fields; branch lists and children are copied by CloneElement or
  // CopyTo.
  dst.name_ = name_;
  dst.data_ = data_;
  dst.bits_ = bits_;
  // The layer is copied as an id, so the original and the copy refer to the same layer.
  dst.layer_ = layer_;
}

GeListHead* BaseList2D::GetBranchHead(LISTSLOT slot) const {
  if (slot != LISTSLOT::SHADERS) return nullptr;
  // Made on first request. With no memory the head stays null, and callers see no list.
  if (!shaders_) shaders_.reset(new (std::nothrow) GeListHead(const_cast<BaseList2D*>(this), LISTSLOT::SHADERS));
  return shaders_.get();
}

GeListHead* headless::FilledBranchHead(const BaseList2D& element, LISTSLOT slot) {
  // An empty shader list counts as no list, so copying does not create empty heads on the copy.
  if (slot == LISTSLOT::SHADERS && !element.GetFirstShader()) return nullptr;
  return element.GetBranchHead(slot);
}

namespace {
// Copies every element of a list (or the children of a node) to the end of another.
Bool CloneList(const GeListNode& from, GeListNode& to) {
  // Only BaseList2D nodes are copied; other nodes in the list are skipped.
  for (const GeListNode* node = from.GetDown(); node; node = node->GetNext()) {
    const auto* element = dynamic_cast<const BaseList2D*>(node);
    if (!element) continue;
    // A failed copy stops the walk. Copies already appended stay under `to` and are freed with it
    // by the caller's owner.
    std::unique_ptr<BaseList2D> copy(element->CloneElement());
    if (!copy) return false;
    // Appended last, so the copy keeps the source order.
    copy.release()->InsertUnderLast(&to);
  }
  return true;
}
}  // namespace

BaseList2D* BaseList2D::CloneElement(COPYFLAGS flags) const {
  // Owned here until it is whole: a copy that runs out of memory half way goes again.
  std::unique_ptr<BaseList2D> copy(NewOfSameKind());
  if (!copy) return nullptr;
  // Own fields go first, then each filled branch list, then the children.
  CopyOwnStateTo(*copy);
  Bool ok = true;
  for (Int32 slot = 0; ok && slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot) {
    const GeListHead* from = headless::FilledBranchHead(*this, static_cast<LISTSLOT>(slot));
    if (!from) continue;
    GeListHead* to = copy->GetBranchHead(static_cast<LISTSLOT>(slot));
    ok = to && CloneList(*from, *to);  // no list to copy into loses no shader silently
  }
  // With NO_HIERARCHY, only the element and its branch lists are copied.
  if (ok && !HasCopyFlag(flags, COPYFLAGS::NO_HIERARCHY)) ok = CloneList(*this, *copy);
  return ok ? copy.release() : nullptr;
}

Bool BaseList2D::CopyTo(C4DAtom* dst, COPYFLAGS flags) const {
  auto* to = dynamic_cast<BaseList2D*>(dst);
  // dst must be of the same class and type, and must not be this element.
  if (!to || to == this || to->GetType() != GetType() || typeid(*to) != typeid(*this)) return false;
  // Copies first, so a failure leaves dst as it was.
  std::unique_ptr<BaseList2D> lists(HasCopyFlag(flags, COPYFLAGS::NO_BRANCHES) ? nullptr : NewOfSameKind());
  std::unique_ptr<BaseList2D> children(HasCopyFlag(flags, COPYFLAGS::NO_HIERARCHY) ? nullptr : NewOfSameKind());
  // Branch lists and children are first cloned into spare elements; dst is untouched until all of
  // those clones succeed.
  for (Int32 slot = 0; lists && slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot) {
    const GeListHead* from = headless::FilledBranchHead(*this, static_cast<LISTSLOT>(slot));
    GeListHead* into = from ? lists->GetBranchHead(static_cast<LISTSLOT>(slot)) : nullptr;
    if (from && (!into || !CloneList(*from, *into))) return false;
  }
  if (children && !CloneList(*this, *children)) return false;
  // dst's own fields change only after every clone has been made.
  CopyOwnStateTo(*to);
  for (Int32 slot = 0; lists && slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot) {
    GeListHead* now = to->GetBranchHead(static_cast<LISTSLOT>(slot));
    if (!now) continue;
    // Every branch head of dst is emptied, even when the source had nothing in that slot. It is
    // then filled by moving the spare's nodes across in order.
    now->FlushAll();
    if (GeListHead* from = headless::FilledBranchHead(*lists, static_cast<LISTSLOT>(slot)))
      while (GeListNode* node = from->GetDown()) node->InsertUnderLast(now);
  }
  // dst's children are deleted and replaced, in order, by the spare's. The emptied spares are then
  // freed by their unique_ptrs.
  if (children) {
    while (GeListNode* node = to->GetDown()) delete node;
    while (GeListNode* node = children->GetDown()) node->InsertUnderLast(to);
  }
  return true;
}

// ---- BaseObject ----------------------------------------------------------------------

BaseObject::BaseObject(Int32 type) : BaseList2D(type) { SetName(DefaultObjectName(type)); }

BaseObject* BaseObject::Alloc(Int32 type) {
  // Polygon objects come from PolygonObject, so they carry point and polygon arrays.
  if (type == Opolygon) return PolygonObject::Alloc(0, 0);
  return HostNew<BaseObject>(type);
}

void BaseObject::Free(BaseObject*& op) { HostDelete(op); }

Bool BaseObject::IsOfBaseType(Int32 type) const {
  // Every object is of base type Obase, and a polygon object also counts as Opoint.
  return type == Obase || (type == Opoint && GetType() == Opolygon);
}

// Composed as translation × rotation × scale, so applied to a point the scale acts first, then the
// HPB rotation, then the move.
Matrix BaseObject::GetMl() const { return MatrixMove(pos_) * HPBToMatrix(rot_) * MatrixScale(scale_); }

Matrix BaseObject::GetMg() const {
  const BaseObject* parent = GetUp();
  // Recurses to the root, so the cost grows with depth.
  return parent ? parent->GetMg() * GetMl() : GetMl();
}

BaseTag* BaseObject::GetFirstTag() const { return static_cast<BaseTag*>(tags_.GetFirst()); }

BaseTag* BaseObject::GetTag(Int32 type, Int32 nr) const {
  for (BaseTag* tag = GetFirstTag(); tag; tag = tag->GetNext())
    if (tag->GetType() == type && nr-- == 0) return tag;
  return nullptr;
}

BaseTag* BaseObject::MakeTag(Int32 type, BaseTag* pred) {
  BaseTag* tag = BaseTag::Alloc(type);
  if (tag) InsertTag(tag, pred);
  return tag;
}

void BaseObject::KillTag(Int32 type, Int32 nr) {
  BaseTag* tag = GetTag(type, nr);
  BaseTag::Free(tag);
}

void BaseObject::InsertTag(BaseTag* tag, BaseTag* pred) {
  if (!tag) return;
  // pred counts only when it is another tag of this object; otherwise the tag goes first in the
  // tag list.
  if (pred && pred != tag && pred->GetObject() == this)
    tag->InsertAfter(pred);
  else
    tag->InsertUnder(&tags_);
}

// Tags live in a head owned by the object; other slots fall back to BaseList2D.
GeListHead* BaseObject::GetBranchHead(LISTSLOT slot) const { return slot == LISTSLOT::TAGS ? &tags_ : BaseList2D::GetBranchHead(slot); }

BaseList2D* BaseObject::NewOfSameKind() const { return BaseObject::Alloc(GetType()); }

void BaseObject::CopyOwnStateTo(BaseList2D& dst) const {
  BaseList2D::CopyOwnStateTo(dst);
  auto* op = dynamic_cast<BaseObject*>(&dst);
  if (!op) return;
  op->pos_ = pos_;
  op->rot_ = rot_;
  op->scale_ = scale_;
  op->editorMode_ = editorMode_;
  op->renderMode_ = renderMode_;
}

// ---- BaseTag -------------------------------------------------------------------------

BaseTag::BaseTag(Int32 type) : BaseList2D(type) {}

BaseTag* BaseTag::Alloc(Int32 type) {
  // Texture, UVW and phong tags are host classes. Any other type may come from a registered tag
  // plugin.
  if (type == Ttexture) return TextureTag::Alloc();
  // Tags with host data of their own (host/polygon.h).
  if (type == Tuvw) return UVWTag::Alloc(0);
  if (type == Tphong) return PhongTag::Alloc();
  State* state = CurrentState();
  NodeData* data = nullptr;
  headless::Module* module = nullptr;
  if (state) {
    bool registered = false;
    // AllocNodeData reports whether the type is registered and which module it belongs to.
    data = headless::AllocNodeData(*state, type, PLUGINTYPE::TAG, &module, &registered);
    // A registered type whose data is not tag data, including a failed allocation, cannot back a
    // tag, so nothing is made.
    if (registered && !dynamic_cast<TagData*>(data)) {
      delete data;
      return nullptr;
    }
  }
  HostOwned<BaseTag> tag(HostNew<BaseTag>(type));  // with its data, until Init has run
  if (!tag) {
    delete data;
    return nullptr;
  }
  if (data) {
    // The tag now owns the data; GeListNode's destructor deletes it. An early return below
    // therefore frees both through HostOwned.
    tag->SetNodeData(data);
    // Init runs with the module's scope set, while the tag is still owned here.
    headless::ModuleScope scope(*state, module);
    // A failing Init frees the tag together with its data and answers null.
    if (!data->Init(tag.get())) return nullptr;
  }
  return tag.release();
}

void BaseTag::Free(BaseTag*& tag) { HostDelete(tag); }

BaseObject* BaseTag::GetObject() const {
  // Only a tag in an object's tag list has an object; a tag anywhere else answers null.
  const GeListHead* head = GetListHead();
  return head && head->GetSlot() == LISTSLOT::TAGS ? dynamic_cast<BaseObject*>(head->GetOwner()) : nullptr;
}

TagData* BaseTag::GetTagData() const { return dynamic_cast<TagData*>(GetNodeData()); }

BaseList2D* BaseTag::NewOfSameKind() const { return BaseTag::Alloc(GetType()); }

// ---- list nodes of module types --------------------------------------------------------

GeListNode* AllocListNode(Int32 type) {
  State* state = CurrentState();
  if (!state) return nullptr;
  headless::Module* module = nullptr;
  bool registered = false;
  NodeData* data = headless::AllocNodeData(*state, type, PLUGINTYPE::NODE, &module, &registered);
  // Unlike tags, a node type must yield data; there is no plain host node to fall back on.
  if (!data) return nullptr;
  HostOwned<ListNode> node(HostNew<ListNode>(type, *state));  // with its data, until Init has run
  if (!node) {
    delete data;
    return nullptr;
  }
  node->Attach(data);
  headless::ModuleScope scope(*state, module);
  // A failing Init frees the node, whose destructor also unregisters it.
  if (!data->Init(node.get())) return nullptr;
  return node.release();
}

void FreeListNode(GeListNode*& node) { HostDelete(node); }

// ---- host helpers ----------------------------------------------------------------------

namespace headless {

namespace {
void DescribeObjects(const BaseObject* op, int depth, std::string& out) {
  for (; op; op = op->GetNext()) {
    // Two spaces per depth level.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    // Each line holds the name and the type number in parentheses, then tag type numbers
    // comma-separated in square brackets.
    out += op->GetName().ToUtf8() + " (" + std::to_string(op->GetType()) + ")";
    std::string tags;
    for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
      tags += (tags.empty() ? "" : ", ") + std::to_string(tag->GetType());
    if (!tags.empty()) out += " [" + tags + "]";
    out += "\n";
    DescribeObjects(op->GetDown(), depth + 1, out);
  }
}
}  // namespace

std::string DescribeTree(const BaseDocument* doc) {
  std::string out;
  if (doc) DescribeObjects(doc->GetFirstObject(), 0, out);
  return out;
}

void FreeScene(State& s) {
  // Pending events and the active document are dropped before the documents they may point at are
  // freed.
  s.pendingEvents.clear();
  s.activeDocument = nullptr;
  s.activationOrder.clear();
  if (s.documents) s.documents->FlushAll();
  // Leftover list nodes are freed from the top of their trees, since deleting a root deletes its
  // children. Each deleted node leaves listNodes in its destructor, so the loop ends.
  while (!s.listNodes.empty()) {
    GeListNode* top = *s.listNodes.begin();
    while (top->GetUp()) top = top->GetUp();
    delete top;
  }
  // Plugin records go last, after every node their modules made has been freed.
  s.pluginsById.clear();
  s.plugins.clear();
}

SceneTeardown::~SceneTeardown() { FreeScene(state); }

}  // namespace headless
