// The instance dialog: one row per instance base name, where the user decides whether the
// elements are imported as ordinary objects, as instances of one base object, and whether
// that base object is locked against later updates. OK writes the choices back into the
// instance entries and counts the chosen ones; Cancel leaves them as they were.
#pragma once
#include "KOVEX_import_c4d_DlgHeader.h"
#include "KOVEX_import_c4d_InstanceTree.h"
#include "host/dialog.h"

class cMemory;
class GeListNode;
class TreeViewCustomGui;

// Gadgets of the dialog resource DLG_INSTANCES.
enum InstanceDialogId : Int32 {
  DLG_INSTANCES = 20000,
  IDC_INSTANCE_WARNING = 20001,
  IDC_INSTANCE_TREE = 20002,
  IDC_OBJECT_POPUP = 20003,
  IDC_INSTANCE_POPUP = 20004,
  IDC_INSTANCE_OK = 11100,
  IDC_INSTANCE_CANCEL = 11101,
};

// Entries of the two popups.
enum InstancePopupEntry : Int32 {
  POPUP_SET_ALL = 1,
  POPUP_CLEAR_ALL = 2,
  POPUP_INVERT = 3,
};

class cDlgInstance : public GeModalDialog {
 public:
  // The tables are not owned.
  explicit cDlgInstance(cMemory* memory);
  ~cDlgInstance() override;

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

  // The tree nodes of node and its children, appended to fresh; false when one cannot be made.
  Bool BuildTreeNodes(GeListNode* node, AcObjNode* parent, NodeArray& fresh);
  // Stable sorts of the rows by an Int32 row value (ties by name ascending), or by name.
  void SortRows(Int32 parameter, Int32 direction);
  void SortRowsByName(Int32 direction);
  // Exchanges the contents of two rows (values, names, selection); the nodes stay in place.
  void SwapRows(GeListNode* a, GeListNode* b);
  // The popup commands on the object (ROW_OBJECT) or instance (ROW_INSTANCE) column.
  void SetColumnAll(Int32 column);
  void ClearColumnAll(Int32 column);
  void InvertColumn(Int32 column);

  cMemory* memory = nullptr;
  TreeViewCustomGui* treeView = nullptr;  // owned by the dialog's gadget
  GeListNode* rootNode = nullptr;         // owned, with the row nodes below it
  AcObjNode rootTreeNode{nullptr};
  NodeArray nodeArray;
  LogoBmp warning;

 private:
  void WriteChoices();
  void RedrawTree();
};
