// The instance pass: the elements of the instance table, as ordinary objects (kind 1) or as
// instances of a hidden base object (kind 2), under three group nulls of the root.
#include <algorithm>

#include "KOVEX_import_c4d_Hierarchy.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Layers.h"
#include "KOVEX_import_c4d_Light.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_MarkerTags.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Polygon.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_String.h"
#include "c4d_symbols.h"
#include "host/instance.h"
#include "host/polygon.h"
#include "host/resource.h"
#include "host/ui.h"

// Takes its name from a resource string and fails with the missing-text code before any object is
// made when that string is empty. The null comes from the object maker under the run's build root.
// Only the bases group asks for hiding, with both flags of HideObject set.
Int32 cHierarchy::MakeGroupNull(Int32 nameId, Bool hidden, BaseObject*& null) {
  const String name = GeLoadString(nameId);
  if (StrIsEmpty(name)) return RESULT_ERR_MISSING_TEXT;
  null = objects->FindOrCreateNull(name, run->buildRoot);
  if (!null) return RESULT_ERR_GROUP_NULL;
  AddSortTag(null, false);
  if (hidden) HideObject(null, true, true);
  return RESULT_OK;
}

// Needs the polygon builder made by the constructor and reports no-memory without it. A group null
// is made only when its count is non-zero, and the instance-bases null is hidden. Records are
// walked in table order. A record whose group null was not made is skipped. The status line is
// cleared only on success; every early failure returns with it still set.
Int32 cHierarchy::CreateInstances() {
  if (!polygonBuilder) return RESULT_ERR_NO_MEMORY;
  StatusSetText(GeLoadString(IDS_STATUS_INSTANCES));
  ConsolePrintf("%s", kLine37Equals);
  ConsolePrintf("Object number: %d | Instance number %d", static_cast<int>(memory->objectGroupCount),
                static_cast<int>(memory->instanceGroupCount));
  ConsolePrintf("%s", kLine37Equals);

  BaseObject* objectGroup = nullptr;
  BaseObject* instanceGroup = nullptr;
  BaseObject* baseGroup = nullptr;
  Int32 code = RESULT_OK;
  if (memory->objectGroupCount != 0 && (code = MakeGroupNull(IDS_GROUP_OBJECTS, false, objectGroup)) != RESULT_OK)
    return code;
  if (memory->instanceGroupCount != 0) {
    if ((code = MakeGroupNull(IDS_GROUP_INSTANCES, false, instanceGroup)) != RESULT_OK) return code;
    if ((code = MakeGroupNull(IDS_GROUP_INSTANCE_BASES, true, baseGroup)) != RESULT_OK) return code;
  }

  // Never past the records the table holds, whatever the dialog counted.
  const Int32 records = memory->instanceGroups ? std::min(memory->chosenCount, memory->instanceGroupCapacity) : 0;
  // For example, chosenCount 12 against a capacity of 10 walks 10 records, and a null table walks
  // none.
  for (Int32 i = 0; i < records; ++i) {
    const InstanceGroup& group = memory->instanceGroups[i];
    if (group.kind == INSTANCE_KIND_OBJECTS && objectGroup) {
      // Positions run from last to first, so CreateGroupObject names them from n down to 0. The
      // code is tested in the loop condition, so the first failure ends the walk.
      for (Int32 n = group.elementCount - 1; n >= 0 && code == RESULT_OK; --n)
        code = CreateGroupObject(objectGroup, i, n, false);
    } else if (group.kind == INSTANCE_KIND_INSTANCES && instanceGroup) {
      code = CreateInstanceGroup(baseGroup, instanceGroup, i);
    }
    // Any failing code from either kind ends the whole pass here.
    if (code != RESULT_OK) return code;
  }
  StatusClear();
  StatusReset();
  return RESULT_OK;
}

// A base takes the group's base name alone. Any other object appends the position, so base "Door",
// separator "_" and position 2 give "Door_2". Objects go under a null named after the element's
// own base name. Only the case that is neither merged nor a base gets its own element null with
// import key, placement and lights. A base that is not merged gets its lights on the base null. A
// merged element gets no lights from this method.
Int32 cHierarchy::CreateGroupObject(BaseObject* parent, Int32 record, Int32 position, Bool isBase) {
  const InstanceGroup& group = memory->instanceGroups[record];
  const Int32 e = group.elements[position];
  const ElementRecord& element = loader->elements[e];
  const String name = isBase ? group.baseName : group.baseName + options->nameSeparator + String::IntToString(position);
  ConsolePrintf("%s", kLine55Dashes);
  ConsolePrintString(String("Create Object: ") + name + String("  Isbase: ") + String(isBase ? "1" : "0") +
                     String("  Element index ") + String::IntToString(e));

  BaseObject* baseNameNull = objects->FindOrCreateNull(element.baseName, parent);
  if (!baseNameNull) return RESULT_ERR_GROUP_NULL;
  if (isBase && group.updateLocked) AddNoUpdateTag(baseNameNull);

  // If this reset fails there is nothing selected yet, so no free is needed.
  Int32 code = memory->ResetSelection(element.polygonCount);
  if (code != RESULT_OK) return code;
  SelectElement(e, -1);
  // An element with no polygons and no light leaves only its base-name null behind.
  if (memory->selectionCount != 0 || element.hasLight) {
    const String layerName = options->groupByLayer ? LayerName(element.layerIndex) : String();
    BaseObject* objectParent = baseNameNull;
    // Merged objects, and bases, go straight under the base-name null.
    if (!options->mergeByGroup && !isBase) {
      BaseObject* elementNull = objects->FindOrCreateNull(name, baseNameNull);
      if (!elementNull) code = RESULT_ERR_GROUP_NULL;
      if (code == RESULT_OK) {
        SetImportKey(elementNull, ElementKey(*loader, *memory, e));
        polygonBuilder->SetPlacement(elementNull, e, false);
        if (light) code = light->CreateElementLight(elementNull, e, isBase, name);
        objectParent = elementNull;
      }
    } else if (!options->mergeByGroup && light) {
      // A base made of one object per shader has no single object to hold its lights: they go
      // under the base null, in the element's space like its objects, so every instance shows them.
      code = light->CreateElementLight(baseNameNull, e, true, name);
    }
    // A base passes key 0, so its polygon objects carry no import key. Only the placed objects are
    // keyed.
    if (code == RESULT_OK)
      code = MakeObjects(name, layerName, objectParent, element.cornerCount, element.polygonCount, e, -1, isBase,
                         isBase ? 0 : ElementKey(*loader, *memory, e));
  }
  // Runs on every path after a successful reset, whatever MakeObjects returned.
  memory->FreeSelection();
  return code;
}

// Builds the base at position 0 first, under the hidden bases group. It then finds that base as a
// child null named after the group's base name, and a miss fails with the instance-base code.
Int32 cHierarchy::CreateInstanceGroup(BaseObject* baseGroup, BaseObject* instanceGroup, Int32 record) {
  Int32 code = CreateGroupObject(baseGroup, record, 0, true);
  if (code != RESULT_OK) return code;
  const InstanceGroup& group = memory->instanceGroups[record];
  BaseObject* baseNull = objects->FindChildNull(baseGroup, group.baseName);
  if (!baseNull) return RESULT_ERR_INSTANCE_BASE;
  // A base that holds nothing goes in the clean-up and would leave its instances without a
  // link: a record that builds no base builds no instances either.
  if (!baseNull->GetDown()) return RESULT_OK;
  // All instances of one record share a holder null of the group's base name under the instances
  // group.
  BaseObject* holder = objects->FindOrCreateNull(group.baseName, instanceGroup);
  if (!holder) return RESULT_ERR_GROUP_NULL;
  ConsolePrintf("%s", kLine55Dashes);
  // Walking last to first while inserting each one first leaves the holder's children in position
  // order. Three elements are inserted as 2, 1, 0 and read 0, 1, 2.
  for (Int32 k = group.elementCount - 1; k >= 0; --k) {
    const Int32 e = group.elements[k];
    const String name = group.baseName + options->nameSeparator + String::IntToString(k);
    BaseObject* instance = BaseObject::Alloc(Oinstance);
    if (!instance) return RESULT_ERR_INSTANCE_OBJECT;
    // Whole before it goes into the document: an instance without its base shows nothing.
    const Bool whole = CatchOutOfMemory(false, [&] {
      instance->SetName(name);
      instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, baseNull);
      SetImportKey(instance, ElementKey(*loader, *memory, e));
      return true;
    });
    if (!whole) {
      BaseObject::Free(instance);
      return RESULT_ERR_NO_MEMORY;
    }
    objects->InsertFirst(instance, holder);
    instance->Message(MSG_UPDATE);
    ConsolePrintString(String("Create Instace: ") + name);
    // The true flag marks an instance, where CreateGroupObject passes false for its element nulls.
    polygonBuilder->SetPlacement(instance, e, true);
    const String layerName = LayerName(loader->elements[e].layerIndex);
    // Only a non-empty name is passed on, as AssignLayer requires.
    if (options->groupByLayer && !StrIsEmpty(layerName) && (code = layers->AssignLayer(instance, layerName)) != RESULT_OK)
      return code;
  }
  return RESULT_OK;
}
