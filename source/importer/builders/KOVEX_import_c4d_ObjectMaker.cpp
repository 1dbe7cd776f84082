/*
 * Makes and finds the nulls and objects that the scene builders hang their content on, all in the
 * run's target document. Every creation goes through CreateObject, which allocates, names and
 * inserts the object. Each insertion also tells the child index about the new child, so that later
 * lookups by name under the same parent see it. FindOrCreateNull, ReuseOrCreateNull and
 * CreateFirst can add the NewNull tag, and CreateNullAt places its null at a file position.
 */
#include "KOVEX_import_c4d_ObjectMaker.h"

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "c4d_symbols.h"
#include "host/resource.h"
#include "host/ui.h"
#include "Zenkit_OutOfMemory.h"

BaseDocument* cObjectMaker::Document() const { return run ? run->targetDocument : nullptr; }

BaseObject* cObjectMaker::CreateObject(const String& name, BaseObject* parent, Int32 type, Bool inNameOrder) {
  // Without a target document nothing is made, because insertion needs one.
  if (!Document()) return nullptr;
  // The object is freed here if the method returns before insertion; release then hands it to the
  // document.
  HostOwned<BaseObject> op(BaseObject::Alloc(type));  // until it is in the document
  if (!op) return nullptr;
  op->SetName(name);
  if (inNameOrder)
    InsertInNameOrder(op.get(), parent);
  else
    InsertFirst(op.get(), parent);
  return op.release();
}

void cObjectMaker::InsertInNameOrder(BaseObject* op, BaseObject* parent) {
  // A null predecessor (no parent, or no sibling of that name and type) inserts the object as the
  // first child.
  BaseObject* pred = parent ? children.FindLast(parent, op->GetName(), op->GetType()) : nullptr;
  Document()->InsertObject(op, parent, pred, false);
  // The child index learns of each insertion, so that FindLast and FindFirst include the new
  // object.
  children.Inserted(parent, op);
  EventAdd();
}

void cObjectMaker::InsertFirst(BaseObject* op, BaseObject* parent) {
  Document()->InsertObject(op, parent, nullptr, false);
  children.Inserted(parent, op);
  EventAdd();
}

String cObjectMaker::TargetName(const String& name) const {
  return name + options->nameSeparator + GeLoadString(IDS_SUFFIX_TARGET);
}

BaseObject* cObjectMaker::FindChildNull(BaseObject* parent, const String& name) const {
  return parent ? children.FindFirst(parent, name, Onull) : nullptr;
}

BaseObject* cObjectMaker::FindOrCreateNull(const String& name, BaseObject* parent) {
  // The instance pass shares one null per name; elsewhere each call stands for a null of its
  // own, in the order of the file.
  if (run->instancePass)
    if (BaseObject* found = FindChildNull(parent, name)) return found;
  // Outside the instance pass the null goes after its same-named siblings; inside it, a null not
  // found goes in as the first child.
  BaseObject* op = CreateObject(name, parent, Onull, !run->instancePass);
  if (!op || !op->MakeTag(ID_TAG_NEWNULL)) return nullptr;
  return op;
}

BaseObject* cObjectMaker::ReuseOrCreateNull(const String& name, BaseObject* parent) {
  if (BaseObject* found = FindChildNull(parent, name)) return found;
  BaseObject* op = CreateObject(name, parent, Onull, false);
  if (!op || !op->MakeTag(ID_TAG_NEWNULL)) return nullptr;
  return op;
}

BaseObject* cObjectMaker::CreateFirst(const String& name, BaseObject* parent, Int32 type, Bool markNew) {
  BaseObject* op = CreateObject(name, parent, type, false);
  if (!op) return nullptr;
  if (markNew && !op->MakeTag(ID_TAG_NEWNULL)) return nullptr;
  return op;
}

BaseObject* cObjectMaker::CreateNullAt(const String& name, BaseObject* parent, const Vector& position) {
  BaseObject* op = CreateObject(name, parent, Onull, false);
  // With moveToOrigin the loader's origin is subtracted: position (10,0,5) with origin (10,0,0)
  // gives (0,0,5).
  if (op) op->SetRelPos(options->moveToOrigin ? position - loader->origin : position);
  return op;
}
