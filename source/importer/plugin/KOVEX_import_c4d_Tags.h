// The marker tags (NewNull, NoSort, NoUpdate) and the node type of the instance tree. None
// computes anything: their meaning lies in which objects carry them.
#pragma once
#include "host/description.h"
#include "host/plugin.h"

// NoSort tag parameter: true keeps the children of the tagged object in their order too.
constexpr Int32 NOSORT_CHILDREN = 1000;

// Marks objects the running import created; removed again when the import completes.
class cTagNewNullPlugin : public TagData {
 public:
  static NodeData* Alloc();
  EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* thread, Int32 priority,
                          Int32 flags) override;
};

// Keeps an object (and, with NOSORT_CHILDREN, its children) out of the sort.
class cTagSortPlugin : public TagData {
 public:
  static NodeData* Alloc();
  Bool Init(GeListNode* node) override;
  Bool GetDDescription(GeListNode* node, Description* description, DESCFLAGS_DESC& flags) override;
  EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* thread, Int32 priority,
                          Int32 flags) override;
};

// Keeps an object and everything below it out of an update.
class cTagUpdatePlugin : public TagData {
 public:
  static NodeData* Alloc();
  EXECUTIONRESULT Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* thread, Int32 priority,
                          Int32 flags) override;
};

// Host node of one instance-tree entry; the entry's values are the node's parameters.
class cObjectNode : public NodeData {
 public:
  static NodeData* Alloc();
};

// Registrations of PluginStart; an empty name string fails without calling the host.
Bool RegisterNewNullTag();
Bool RegisterSortTag();
Bool RegisterUpdateTag();
Bool RegisterObjectNode();
