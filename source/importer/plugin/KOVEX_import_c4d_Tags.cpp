/*
 * Registers the marker tags and the instance-tree node type. None of them computes anything: each
 * Execute returns OK without touching the scene, so a tag matters only by being present on an
 * object. The shared RegisterTag helper loads the localized name and returns false without calling
 * the host when that name is empty. It passes an icon only for the visible tags. The NoSort tag
 * alone has settings: Init sets NOSORT_CHILDREN to true, and its description comes from the
 * "tsorttag" resource.
 */
#include "KOVEX_import_c4d_Tags.h"

#include "KOVEX_import_c4d_Ids.h"
#include "Zenkit_OutOfMemory.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/memory.h"
#include "host/resource.h"

namespace {

constexpr Int32 kNewNullTagInfo = 0x30000000;  // hidden, not in the tag menu
constexpr Int32 kObjectNodeInfo = 0x40000000;

// A name string that is missing leaves the type unregistered.
Bool RegisterTag(Int32 id, Int32 nameId, Int32 info, DataAllocator* alloc, const char* description,
                 const char* iconFile) {
  const String name = GeLoadString(nameId);
  if (name.IsEmpty()) return false;
  // The NewNull tag has no icon file, so the host gets a null bitmap pointer instead.
  if (!iconFile) return RegisterTagPlugin(id, name, info, alloc, String(description), nullptr, 0);
  AutoBitmap icon{String(iconFile)};
  return RegisterTagPlugin(id, name, info, alloc, String(description), icon, 0);
}

}  // namespace

NodeData* cTagNewNullPlugin::Alloc() { return HostNew<cTagNewNullPlugin>(); }

EXECUTIONRESULT cTagNewNullPlugin::Execute(BaseTag*, BaseDocument*, BaseObject*, BaseThread*, Int32, Int32) {
  return EXECUTIONRESULT::OK;
}

NodeData* cTagSortPlugin::Alloc() { return HostNew<cTagSortPlugin>(); }

Bool cTagSortPlugin::Init(GeListNode* node) {
  return CatchOutOfMemory(false, [&] {
    // dynamic_cast yields null for a node that is not a BaseList2D, and then Init fails instead of
    // writing into a missing container.
    auto* element = dynamic_cast<BaseList2D*>(node);
    BaseContainer* data = element ? element->GetDataInstance() : nullptr;
    if (!data) return false;
    // A fresh NoSort tag therefore keeps the tagged object's children out of the sort as well,
    // until the user clears the option.
    data->SetBool(NOSORT_CHILDREN, true);
    return true;
  });
}

Bool cTagSortPlugin::GetDDescription(GeListNode*, Description* description, DESCFLAGS_DESC& flags) {
  return CatchOutOfMemory(false, [&] {
    // A missing description resource fails the call, so the LOADED flag is set only when the tag's
    // own parameters were loaded.
    if (!description || !description->LoadDescription(ID_TAG_SORT)) return false;
    flags |= DESCFLAGS_DESC::LOADED;
    return true;
  });
}

EXECUTIONRESULT cTagSortPlugin::Execute(BaseTag*, BaseDocument*, BaseObject*, BaseThread*, Int32, Int32) {
  return EXECUTIONRESULT::OK;
}

NodeData* cTagUpdatePlugin::Alloc() { return HostNew<cTagUpdatePlugin>(); }

EXECUTIONRESULT cTagUpdatePlugin::Execute(BaseTag*, BaseDocument*, BaseObject*, BaseThread*, Int32, Int32) {
  return EXECUTIONRESULT::OK;
}

NodeData* cObjectNode::Alloc() { return HostNew<cObjectNode>(); }

// Registered hidden and without an icon, so users cannot add it from the tag menu.
Bool RegisterNewNullTag() {
  return RegisterTag(ID_TAG_NEWNULL, IDS_TAG_NEWNULL, kNewNullTagInfo, cTagNewNullPlugin::Alloc, "tnewnulltag",
                     nullptr);
}

Bool RegisterSortTag() {
  return RegisterTag(ID_TAG_SORT, IDS_TAG_NOSORT, TAG_VISIBLE, cTagSortPlugin::Alloc, "tsorttag",
                     "Kovex_nosort.tif");
}

Bool RegisterUpdateTag() {
  return RegisterTag(ID_TAG_UPDATE, IDS_TAG_NOUPDATE, TAG_VISIBLE, cTagUpdatePlugin::Alloc, "tupdatetag",
                     "Kovex_noupdate.tif");
}

// Unlike the tags, the node's name is a literal, not a resource string, so this registration
// cannot fail for a missing string.
Bool RegisterObjectNode() {
  return RegisterNodePlugin(ID_OBJECT_NODE, String("Kovex AcObject Node"), kObjectNodeInfo, cObjectNode::Alloc,
                            nullptr, 0, nullptr);
}
