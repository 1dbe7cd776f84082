// The scene graph: atoms, list nodes, named elements, objects, tags and documents, the
// document list and the undo system.
//
// Host choices made here:
// - Type families: every object answers IsInstanceOf(Obase); polygon objects also answer
//   Opoint (they are point objects); every tag answers Tbase. Other ids match exactly.
// - Any type id allocates: BaseObject::Alloc and BaseTag::Alloc of an unknown type give a
//   plain element of that type, so documents can hold tags of products not present here.
//   A registered module tag type gets its TagData (allocator, then Init); when either
//   fails the answer is null.
// - Parameters live in the element's data container (GetParameter and GetDataInstance
//   agree); an unwritten parameter answers the element kind's default when it has one.
// - Links are weak: a link to a freed element resolves to null.
// - MakeTag and InsertTag with no predecessor put the tag first.
// - The host always has an active document: GetActiveDocument and GetFirstDocument make an
//   empty one when the list is empty. Killing the active document activates the most
//   recently active remaining one.
// - Undo: a group holds steps; NEWOBJ keeps a weak link (undo frees the element), DELETEOBJ
//   keeps a copy with its old place (undo inserts the copy there), CHANGE keeps a copy of
//   the element with its tags and children (undo restores it in place). Restored copies take
//   over the links of the elements they stand for. A document keeps its last 32 groups.
// - Selection: BIT_ACTIVE marks a selected object; GetActiveObjects lists the selected
//   objects depth first in list order (a parent before its children).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/container.h"

class GeListHead;
class BaseList2D;
class BaseObject;
class BaseTag;
class BaseDocument;
class BaseDraw;
class BaseMaterial;
class BaseShader;
class LayerObject;
class NodeData;
class TagData;
namespace headless {
struct State;
struct UndoHistory;
}  // namespace headless

// Element type ids.
constexpr Int32 Opolygon = 5100;
constexpr Int32 Olight = 5102;
constexpr Int32 Ocamera = 5103;
constexpr Int32 Oinstance = 5126;
constexpr Int32 Onull = 5140;
constexpr Int32 Obase = 5155;   // every object
constexpr Int32 Opoint = 5168;  // point objects (polygon objects among them)
constexpr Int32 Tpoint = 5600;
constexpr Int32 Tpolygon = 5604;
constexpr Int32 Tphong = 5612;
constexpr Int32 Ttexture = 5616;
constexpr Int32 Tbase = 5618;   // every tag
constexpr Int32 Tuvw = 5671;
constexpr Int32 Ttargetexpression = 5676;
constexpr Int32 Mbase = 5702;
constexpr Int32 Mmaterial = 5703;
constexpr Int32 Xbase = 5707;
constexpr Int32 Xbitmap = 5833;
constexpr Int32 Olayer = 100004801;
constexpr Int32 Tbasedocument = 110059;
constexpr Int32 ID_LISTHEAD = 110064;

// Messages the module sends after changing an element.
constexpr Int32 MSG_UPDATE = 5;          // the element changed
constexpr Int32 MSG_POINTS_CHANGED = 7;  // its geometry changed

enum class DESCFLAGS_GET : Int32 { NONE = 0 };
enum class DESCFLAGS_SET : Int32 { NONE = 0 };
// NO_HIERARCHY: without children; NO_BRANCHES: without the element's lists (an object's tags).
enum class COPYFLAGS : Int32 { NONE = 0, NO_HIERARCHY = 4, NO_BRANCHES = 8 };
constexpr COPYFLAGS operator|(COPYFLAGS a, COPYFLAGS b) {
  return static_cast<COPYFLAGS>(static_cast<Int32>(a) | static_cast<Int32>(b));
}
constexpr Bool HasCopyFlag(COPYFLAGS flags, COPYFLAGS flag) {
  return (static_cast<Int32>(flags) & static_cast<Int32>(flag)) != 0;
}

// Node bits (GeListNode::GetNBit, ChangeNBit).
enum class NBIT : Int32 {
  NONE = 0,
  OHIDE = 1,
  TL1_FOLD = 2,
  TL2_FOLD = 3,
  TL3_FOLD = 4,
  TL1_SELECT = 5,  // tree-view selection of a row node
  TL2_SELECT = 6,
  TL3_SELECT = 7,
  MAX = 64,
};
enum class NBITCONTROL : Int32 { SET = 1, CLEAR = 2, TOGGLE = 3 };

// Element bits (BaseList2D::SetBit, DelBit, GetBit).
constexpr Int32 BIT_ACTIVE = 1 << 1;  // the object is selected

enum class MODE : Int32 { ON = 0, OFF = 1, UNDEF = 2 };

enum class UNDOTYPE : Int32 { CHANGE = 40, NEWOBJ = 44, DELETEOBJ = 45 };

enum class DOCUMENT_UNIT : Int32 {
  UNDEFINED = 0, KM = 1, M = 2, CM = 3, MM = 4, UM = 5, NM = 6, MILE = 7, YARD = 8, FOOT = 9, INCH = 10,
};

// Document settings: kind 2 of GetSettingsInstance; the unit scale is stored under 2117.
constexpr Int32 DOCUMENTSETTINGS_DOCUMENT = 2;
constexpr Int32 DOCUMENT_DOCUNIT = 2117;

// Custom data 200000275: the document's unit and scale.
class UnitScaleData : public CustomDataType {
 public:
  UnitScaleData() = default;
  UnitScaleData(Float scale, DOCUMENT_UNIT unit) : scale_(scale), unit_(unit) {}
  void GetUnitScale(Float& scale, DOCUMENT_UNIT& unit) const { scale = scale_; unit = unit_; }
  void SetUnitScale(Float scale, DOCUMENT_UNIT unit) { scale_ = scale; unit_ = unit; }
  CustomDataType* Clone() const override { return new UnitScaleData(*this); }
  Bool Equals(const CustomDataType& other) const override;

 private:
  Float scale_ = 1.0;
  DOCUMENT_UNIT unit_ = DOCUMENT_UNIT::CM;
};

class C4DAtom {
 public:
  virtual ~C4DAtom() = default;
  C4DAtom(const C4DAtom&) = delete;
  C4DAtom& operator=(const C4DAtom&) = delete;

  Int32 GetType() const { return type_; }
  // Exact type, or a base type of the element's family (see above).
  Bool IsInstanceOf(Int32 type) const { return type == type_ || IsOfBaseType(type); }
  // Messages 5 and 7 appear in the transcript.
  Bool Message(Int32 id, void* data = nullptr);
  // One-level ids address entries of the element's data container.
  virtual Bool GetParameter(const DescID& id, GeData& out, DESCFLAGS_GET flags = DESCFLAGS_GET::NONE);
  virtual Bool SetParameter(const DescID& id, const GeData& value, DESCFLAGS_SET flags = DESCFLAGS_SET::NONE);
  // A deep copy (tags, children unless NO_HIERARCHY), in no list; null on failure.
  virtual C4DAtom* GetClone(COPYFLAGS flags = COPYFLAGS::NONE) const { return nullptr; }
  // Gives dst, an element of the same kind, this element's state: its own, its lists unless
  // NO_BRANCHES and its children unless NO_HIERARCHY (each replacing dst's). dst keeps its
  // place and its link identity. False when the kinds differ or memory runs out.
  virtual Bool CopyTo(C4DAtom* dst, COPYFLAGS flags) const { return false; }

 protected:
  explicit C4DAtom(Int32 type) : type_(type) {}
  virtual Bool IsOfBaseType(Int32 type) const { return false; }

 private:
  Int32 type_;
};

class GeListNode : public C4DAtom {
 public:
  // Unlinks itself and frees its children (and its plug-in data).
  ~GeListNode() override;

  // Parent, or null at the top level of a list.
  GeListNode* GetUp() const;
  GeListNode* GetDown() const { return down_; }
  GeListNode* GetDownLast() const { return downLast_; }
  GeListNode* GetNext() const { return next_; }
  GeListNode* GetPred() const { return pred_; }
  // The list the node's top-level ancestor is in, or null.
  GeListHead* GetListHead() const;
  Bool IsLinked() const { return up_ != nullptr; }

  // Unlinks; the caller then owns the node (and its children).
  void Remove();
  // Each insertion unlinks the node first; inserting a node into its own subtree is refused.
  void InsertBefore(GeListNode* next);
  void InsertAfter(GeListNode* pred);
  void InsertUnder(GeListNode* parent);      // first child
  void InsertUnderLast(GeListNode* parent);  // last child

  Bool GetNBit(NBIT bit) const;
  Bool ChangeNBit(NBIT bit, NBITCONTROL control);

  // The plug-in data of a module's node (tags and list nodes of registered types).
  NodeData* GetNodeData() const { return nodeData_; }

 protected:
  GeListNode(Int32 type, Bool isHead = false) : C4DAtom(type), isHead_(isHead) {}
  void SetNodeData(NodeData* data) { nodeData_ = data; }  // takes ownership

 private:
  void LinkBetween(GeListNode* parent, GeListNode* pred, GeListNode* next);
  Bool IsAncestorOf(const GeListNode* node) const;

  GeListNode* up_ = nullptr;  // parent, or the list head at the top level
  GeListNode* down_ = nullptr;
  GeListNode* downLast_ = nullptr;
  GeListNode* next_ = nullptr;
  GeListNode* pred_ = nullptr;
  UInt64 nbits_ = 0;
  NodeData* nodeData_ = nullptr;
  Bool isHead_;
};

// Which list of its owner a list head is.
enum class LISTSLOT : Int32 { NONE = -1, OBJECTS = 0, TAGS = 1, MATERIALS = 2, LAYERS = 3, SHADERS = 4, COUNT = 5 };

// The head of a list of top-level nodes; frees them when it goes.
class GeListHead : public GeListNode {
 public:
  explicit GeListHead(BaseList2D* owner = nullptr, LISTSLOT slot = LISTSLOT::NONE)
      : GeListNode(ID_LISTHEAD, true), owner_(owner), slot_(slot) {}
  static GeListHead* Alloc();
  static void Free(GeListHead*& head);

  GeListNode* GetFirst() const { return GetDown(); }
  GeListNode* GetLast() const { return GetDownLast(); }
  // After pred when given, else first under parent when given, else first in the list.
  void Insert(GeListNode* node, GeListNode* parent, GeListNode* pred);
  void InsertLast(GeListNode* node) { if (node) node->InsertUnderLast(this); }
  // Frees every node of the list.
  void FlushAll();

  BaseList2D* GetOwner() const { return owner_; }
  LISTSLOT GetSlot() const { return slot_; }

 private:
  BaseList2D* owner_;
  LISTSLOT slot_;
};

// A named element with a data container, bits and a weak-link identity.
class BaseList2D : public GeListNode {
 public:
  // Elements of a registered node type are made by AllocListNode; this makes plain ones.
  explicit BaseList2D(Int32 type);
  ~BaseList2D() override;

  const String& GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  BaseContainer* GetDataInstance() { return &data_; }
  const BaseContainer* GetDataInstance() const { return &data_; }
  BaseContainer GetData() const { return data_; }
  void SetData(const BaseContainer& bc) { data_ = bc; }

  void SetBit(Int32 mask) { bits_ |= mask; }
  void DelBit(Int32 mask) { bits_ &= ~mask; }
  Bool GetBit(Int32 mask) const { return (bits_ & mask) != 0; }
  Int32 GetAllBits() const { return bits_; }

  // The document this element lies in (a document answers itself), or null.
  BaseDocument* GetDocument() const;

  Bool GetParameter(const DescID& id, GeData& out, DESCFLAGS_GET flags = DESCFLAGS_GET::NONE) override;
  Bool SetParameter(const DescID& id, const GeData& value, DESCFLAGS_SET flags = DESCFLAGS_SET::NONE) override;
  C4DAtom* GetClone(COPYFLAGS flags = COPYFLAGS::NONE) const override { return CloneElement(flags); }
  BaseList2D* CloneElement(COPYFLAGS flags = COPYFLAGS::NONE) const;
  Bool CopyTo(C4DAtom* dst, COPYFLAGS flags) const override;

  // The element's own lists (an object's tags, a document's objects), by slot; null if none.
  virtual GeListHead* GetBranchHead(LISTSLOT slot) const;

  // The element owns its shaders (host/material.h); inserted after pred, null pred: first.
  void InsertShader(BaseShader* shader, BaseShader* pred = nullptr);
  BaseShader* GetFirstShader() const;
  // A weak link to the element's layer; null clears it.
  Bool SetLayerObject(LayerObject* layer);
  LayerObject* GetLayerObject() const;

  // Internal to the host: a fresh element of the same kind, and the copy of the element's own
  // state (not its lists or children). Element kinds with more state override both.
  virtual BaseList2D* NewOfSameKind() const;
  virtual void CopyOwnStateTo(BaseList2D& dst) const;
  // Internal to the host: the element's link id (0 outside a host) and the host that issued it.
  UInt64 HostLinkId() const { return linkId_; }
  void SetHostLinkId(UInt64 id) { linkId_ = id; }
  const headless::State* HostState() const { return host_; }

 private:
  String name_;
  BaseContainer data_;
  Int32 bits_ = 0;
  UInt64 layer_ = 0;  // link id of the layer
  // Made when first asked for: most elements never hold a shader, and an import makes
  // hundreds of thousands of elements.
  mutable std::unique_ptr<GeListHead> shaders_;
  headless::State* host_ = nullptr;  // the host whose link registry knows this element
  UInt64 linkId_ = 0;                 // kept here so asking an element for its id needs no lookup
};

class BaseObject : public BaseList2D {
 public:
  // Any type id gives an object of that type (5100: a PolygonObject, host/polygon.h); null on
  // allocation failure.
  static BaseObject* Alloc(Int32 type);
  // Frees the object with its tags and children (unlinking it first if needed).
  static void Free(BaseObject*& op);
  explicit BaseObject(Int32 type);

  BaseObject* GetUp() const { return static_cast<BaseObject*>(GeListNode::GetUp()); }
  BaseObject* GetDown() const { return static_cast<BaseObject*>(GeListNode::GetDown()); }
  BaseObject* GetDownLast() const { return static_cast<BaseObject*>(GeListNode::GetDownLast()); }
  BaseObject* GetNext() const { return static_cast<BaseObject*>(GeListNode::GetNext()); }
  BaseObject* GetPred() const { return static_cast<BaseObject*>(GeListNode::GetPred()); }

  Vector GetRelPos() const { return pos_; }
  void SetRelPos(const Vector& p) { pos_ = p; }
  Vector GetRelRot() const { return rot_; }  // heading, pitch, bank in radians
  void SetRelRot(const Vector& hpb) { rot_ = hpb; }
  Vector GetRelScale() const { return scale_; }
  void SetRelScale(const Vector& s) { scale_ = s; }
  // Translation x rotation (HPB) x scale.
  Matrix GetMl() const;
  Matrix GetMg() const;

  MODE GetEditorMode() const { return editorMode_; }
  void SetEditorMode(MODE m) { editorMode_ = m; }
  MODE GetRenderMode() const { return renderMode_; }
  void SetRenderMode(MODE m) { renderMode_ = m; }

  BaseTag* GetFirstTag() const;
  // The nr-th tag of that type, or null.
  BaseTag* GetTag(Int32 type, Int32 nr = 0) const;
  // Allocates a tag (see BaseTag::Alloc) and inserts it after pred (null: first).
  BaseTag* MakeTag(Int32 type, BaseTag* pred = nullptr);
  // Removes and frees the nr-th tag of that type.
  void KillTag(Int32 type, Int32 nr = 0);
  // After pred (null: first); the object then owns the tag.
  void InsertTag(BaseTag* tag, BaseTag* pred = nullptr);
  // Element count of a variable tag: 5600 points and 5604 polygons of a polygon object, or
  // the entries of the object's first tag of that type (UVW); 0 otherwise (host/polygon.h).
  Int32 GetTagDataCount(Int32 type) const;
  // Gives the object a phong tag with that angle limit (radians); off removes it.
  Bool SetPhong(Bool on, Bool angleLimit, Float angle);

  GeListHead* GetBranchHead(LISTSLOT slot) const override;
  BaseList2D* NewOfSameKind() const override;
  void CopyOwnStateTo(BaseList2D& dst) const override;

 protected:
  Bool IsOfBaseType(Int32 type) const override;

 private:
  Vector pos_, rot_, scale_{1.0, 1.0, 1.0};
  MODE editorMode_ = MODE::UNDEF, renderMode_ = MODE::UNDEF;
  mutable GeListHead tags_{this, LISTSLOT::TAGS};
};

class BaseTag : public BaseList2D {
 public:
  // A registered module tag type gets its TagData and Init (null when either fails); any
  // other type gives a plain tag. Null on allocation failure.
  static BaseTag* Alloc(Int32 type);
  static void Free(BaseTag*& tag);
  explicit BaseTag(Int32 type);

  BaseTag* GetNext() const { return static_cast<BaseTag*>(GeListNode::GetNext()); }
  BaseTag* GetPred() const { return static_cast<BaseTag*>(GeListNode::GetPred()); }
  // The object carrying the tag, or null.
  BaseObject* GetObject() const;
  TagData* GetTagData() const;

  BaseList2D* NewOfSameKind() const override;

 protected:
  Bool IsOfBaseType(Int32 type) const override { return type == Tbase; }
};

// Which selected objects GetActiveObjects lists.
enum class GETACTIVEOBJECTFLAGS : Int32 {
  NONE = 0,      // leaves out objects below another selected object
  CHILDREN = 1,  // lists those too
};

// A list of atoms that does not own them; slots may be null.
class AtomArray {
 public:
  static AtomArray* Alloc();
  static void Free(AtomArray*& array);

  Int32 GetCount() const { return static_cast<Int32>(atoms_.size()); }
  // Null outside the array.
  C4DAtom* GetIndex(Int32 i) const;
  void Append(C4DAtom* atom) { atoms_.push_back(atom); }
  void Flush() { atoms_.clear(); }

 private:
  std::vector<C4DAtom*> atoms_;
};

class BaseDocument : public BaseList2D {
 public:
  // A new empty document, in no list.
  static BaseDocument* Alloc();
  // Same as KillDocument.
  static void Free(BaseDocument*& doc);
  BaseDocument();
  ~BaseDocument() override;

  BaseDocument* GetNext() const { return static_cast<BaseDocument*>(GeListNode::GetNext()); }
  BaseDocument* GetPred() const { return static_cast<BaseDocument*>(GeListNode::GetPred()); }

  BaseObject* GetFirstObject() const { return static_cast<BaseObject*>(objects_.GetFirst()); }
  // Under parent after pred; null pred: first child; null parent: top level. Names are kept
  // as given whatever checkNames says.
  void InsertObject(BaseObject* op, BaseObject* parent, BaseObject* pred, Bool checkNames = false);

  void SetDocumentName(const Filename& name);
  Filename GetDocumentName() const { return documentName_; }
  void SetDocumentPath(const Filename& path) { documentPath_ = path; }
  Filename GetDocumentPath() const { return documentPath_; }

  // The active view, or null before the host prepared one (host/view.h).
  BaseDraw* GetActiveBaseDraw() const;

  // Replaces out's content with the selected objects (BIT_ACTIVE) in hierarchy order.
  void GetActiveObjects(AtomArray& out, GETACTIVEOBJECTFLAGS flags) const;

  // Null pred: first in the material list.
  void InsertMaterial(BaseMaterial* mat, BaseMaterial* pred = nullptr);
  BaseMaterial* GetFirstMaterial() const;
  // The first material of that name, or null.
  BaseMaterial* SearchMaterial(const String& name) const;
  GeListHead* GetLayerObjectRoot() const { return &layers_; }

  // Kinds 0 to 7; kind 2 (document settings) holds the unit scale under 2117. Else null.
  BaseContainer* GetSettingsInstance(Int32 kind);

  // StartUndo closes a group that is still open before it opens a new one.
  Bool StartUndo();
  Bool EndUndo();
  // NEWOBJ after insertion, DELETEOBJ before unlinking, CHANGE before the change. False when
  // no group is open, off the main thread, or the element is not a live element.
  Bool AddUndo(UNDOTYPE type, void* element);
  // Undoes the last group (closing it first when open); false when there is none.
  Bool DoUndo();
  Int32 GetUndoGroupCount() const;

  GeListHead* GetBranchHead(LISTSLOT slot) const override;
  BaseList2D* NewOfSameKind() const override;
  void CopyOwnStateTo(BaseList2D& dst) const override;

 private:
  mutable GeListHead objects_{this, LISTSLOT::OBJECTS};
  mutable GeListHead materials_{this, LISTSLOT::MATERIALS};
  mutable GeListHead layers_{this, LISTSLOT::LAYERS};
  Filename documentName_, documentPath_;
  BaseContainer settings_[8];
  std::unique_ptr<headless::UndoHistory> undo_;
};

// The host's document list. The list owns what is inserted.
void InsertBaseDocument(BaseDocument* doc);
// Inserts the document into the list when it is not there yet.
void SetActiveDocument(BaseDocument* doc);
BaseDocument* GetActiveDocument();
BaseDocument* GetFirstDocument();
// Removes the document from the list when it is there and frees it; doc becomes null.
void KillDocument(BaseDocument*& doc);

// Nodes of a registered node type (module list nodes). The host frees the ones still alive
// when it shuts down.
GeListNode* AllocListNode(Int32 type);
void FreeListNode(GeListNode*& node);

namespace headless {

// An indented text of a document's objects, one line per object: name, type and tag types.
std::string DescribeTree(const BaseDocument* doc);

}  // namespace headless
