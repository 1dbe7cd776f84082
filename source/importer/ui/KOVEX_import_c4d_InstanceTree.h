// The instance dialog's tree: the row state kept on host list nodes, the intrusive tree nodes
// the tree view walks, the array that finds a tree node from its row node, and the callbacks
// that answer the tree view.
#pragma once
#include "host/memory.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/treeview.h"

// Parameters of a row node (and of the tree's root node).
inline constexpr Int32 ROW_KIND = 1;      // 1 root, 0 row
inline constexpr Int32 ROW_ENTRY = 2;     // index of the row's instance entry
inline constexpr Int32 ROW_OBJECT = 10;   // object state, column "cobj"
inline constexpr Int32 ROW_INSTANCE = 11; // instance state, column "cins"
inline constexpr Int32 ROW_LOCK = 12;     // lock state, column "cupd"
inline constexpr Int32 ROW_NAME = 13;     // String
inline constexpr Int32 ROW_TYPE = 14;     // the entry's class index
inline constexpr Int32 ROW_COUNT = 15;    // the entry's element count

inline constexpr Int32 ROW_KIND_ROOT = 1;
inline constexpr Int32 ROW_KIND_ROW = 0;
// Object and instance states.
inline constexpr Int32 STATE_OFF = 1;
inline constexpr Int32 STATE_ON = 3;
inline constexpr Int32 STATE_ROOT = 8;
// Lock states: not an instance, unlocked instance, locked instance.
inline constexpr Int32 LOCK_NONE = 0;
inline constexpr Int32 LOCK_OFF = 1;
inline constexpr Int32 LOCK_ON = 3;

// Columns of the tree.
inline constexpr Int32 COLUMN_OBJECT = 0x636F626A;    // 'cobj'
inline constexpr Int32 COLUMN_INSTANCE = 0x63696E73;  // 'cins'
inline constexpr Int32 COLUMN_LOCK = 0x63757064;      // 'cupd'
inline constexpr Int32 COLUMN_NAME = 0x6E616D65;      // 'name'
inline constexpr Int32 COLUMN_TYPE = 0x74797065;      // 'type'
inline constexpr Int32 COLUMN_COUNT = 0x636E7430;     // 'cnt0'

// Sort directions of the tree.
inline constexpr Int32 SORT_NONE = 0;
inline constexpr Int32 SORT_ASCENDING = 1;
inline constexpr Int32 SORT_DESCENDING = -1;

// The class index whose rows show the left type icon.
inline constexpr Int32 ROW_TYPE_LEFT_ICON = 6;

// An Int32 parameter of a row node (0 when missing), and writing one.
Int32 GetRowValue(GeListNode* row, Int32 id);
void SetRowValue(GeListNode* row, Int32 id, Int32 value);
String GetRowName(GeListNode* row);

struct NodeList;

// A node of a doubly linked list; destroying it unlinks it.
class ListObj {
 public:
  ListObj() = default;
  virtual ~ListObj();
  ListObj(const ListObj&) = delete;
  ListObj& operator=(const ListObj&) = delete;

  void Unlink();

  ListObj* next = nullptr;
  ListObj* prev = nullptr;
  NodeList* list = nullptr;  // the owning list
};

// A node's children; the root's list also holds the tree's sort state.
struct NodeList {
  ListObj* first = nullptr;
  ListObj* last = nullptr;
  Int32 sortDirection = SORT_NONE;
  Int32 sortColumn = 0;

  void Append(ListObj* node);
  // Unlinks every node without destroying it.
  void UnlinkAll();
};

// One node of the tree: the root or a row.
class AcObjNode : public ListObj {
 public:
  explicit AcObjNode(GeListNode* node) : hostNode(node) {}
  ~AcObjNode() override;

  AcObjNode* FirstChild() const { return static_cast<AcObjNode*>(children.first); }
  AcObjNode* Next() const { return static_cast<AcObjNode*>(next); }
  AcObjNode* Pred() const { return static_cast<AcObjNode*>(prev); }

  NodeList children;
  GeListNode* hostNode = nullptr;  // not owned
  Bool open = false;
  String name;  // copy of the host node's name parameter
};

// The tree nodes of the rows, ordered by the address of their host node.
class NodeArray {
 public:
  Int GetCount() const { return nodes.GetCount(); }
  AcObjNode* operator[](Int i) const { return nodes[i]; }
  // Null when none; sorts first when needed.
  AcObjNode* Find(GeListNode* hostNode);
  // The position of the node's entry, or -1.
  Int IndexOf(GeListNode* hostNode);
  void Sort();
  // The array counts as unsorted until the next Sort or lookup.
  Bool Append(AcObjNode* node);
  Bool Erase(Int index) { return nodes.Erase(index); }
  // Takes over the other array's content (out of memory: recorded, this one empty).
  Bool TakeFrom(const NodeArray& other);
  void Flush() { nodes.Flush(); sorted = true; }
  void Reset() { nodes.Reset(); sorted = true; }

 private:
  maxon::BaseArray<AcObjNode*> nodes;
  Bool sorted = true;
};

// The tree view's callbacks; one static object serves every instance dialog.
class FunctionObj : public TreeViewFunctions {
 public:
  void* GetFirst(void* root, void* userData) override;
  void* GetDown(void* root, void* userData, void* obj) override;
  void* GetNext(void* root, void* userData, void* obj) override;
  void* GetPred(void* root, void* userData, void* obj) override;
  Int32 GetColumnWidth(void* root, void* userData, void* obj, Int32 column, GeUserArea* area) override;
  Int32 GetHeaderColumnWidth(void* root, void* userData, Int32 column, GeUserArea* area) override;
  Int32 GetLineHeight(void* root, void* userData, void* obj, Int32 column, GeUserArea* area) override;
  void DrawCell(void* root, void* userData, void* obj, Int32 column, DrawInfo* info, const GeData& background) override;
  Bool DrawHeaderCell(void* root, void* userData, Int32 column, DrawInfo* info) override;
  Bool IsSelected(void* root, void* userData, void* obj) override;
  void Select(void* root, void* userData, void* obj, Int32 mode) override;
  Bool IsOpened(void* root, void* userData, void* obj) override;
  void Open(void* root, void* userData, void* obj, Bool open) override;
  String GetName(void* root, void* userData, void* obj) override;
  Int GetId(void* root, void* userData, void* obj) override;
  Int32 GetDragType(void* root, void* userData, void* obj) override;
  void CreateContextMenu(void* root, void* userData, void* obj, Int32 column, BaseContainer* menu) override;
  Int32 GetHeaderSortArrow(void* root, void* userData, Int32 column) override;
  Bool MouseDown(void* root, void* userData, void* obj, Int32 column, MouseInfo* info, Bool rightButton) override;
  Int32 DoubleClick(void* root, void* userData, void* obj, Int32 column, MouseInfo* info) override {
    return ToggleInstanceState(root, userData, obj, column, info);
  }
  Bool HeaderClick(void* root, void* userData, Int32 column, Int32 channel, Bool doubleClick, Int32 mouseX,
                   Int32 mouseY, GeUserArea* area) override;

  // The double click on a row: an instance row becomes an object row, any other an instance
  // row (locked). Answers 1.
  Int32 ToggleInstanceState(void* root, void* userData, void* obj, Int32 column, MouseInfo* info);
};

// The callbacks of every instance tree.
FunctionObj& InstanceTreeFunctions();
