// Nulls and objects by name for the scene builders: found among a parent's children, or made
// and inserted where the file's order needs them. Every by-name lookup of children goes
// through one child index.
#pragma once
#include "KOVEX_import_c4d_ChildIndex.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cLoader;
class cParameters;
struct cImportRun;

class cObjectMaker {
 public:
  // Keeps the two pointers (so it always sees their current values).
  cObjectMaker(cLoader* loader, cParameters* options, cImportRun* run) : loader(loader), options(options), run(run) {}
  cObjectMaker(const cObjectMaker&) = delete;
  cObjectMaker& operator=(const cObjectMaker&) = delete;

  // Null when one cannot be made, or when its NewNull tag cannot be made (the object then
  // stays in the tree).
  // A new null under parent right after the last sibling of its name, so that same-named
  // siblings stand in file order; the instance pass shares one null per name instead.
  BaseObject* FindOrCreateNull(const String& name, BaseObject* parent);
  // The null of that name under parent (one per name), made as the parent's first child.
  BaseObject* ReuseOrCreateNull(const String& name, BaseObject* parent);
  // A new object of that type as the parent's first child: the builders that walk their
  // records from the last keep the file's order so. markNew: with a NewNull tag.
  BaseObject* CreateFirst(const String& name, BaseObject* parent, Int32 type, Bool markNew);
  // A new null first under parent at that file position (moved to the origin when asked).
  BaseObject* CreateNullAt(const String& name, BaseObject* parent, const Vector& position);
  // The first direct child of parent that is a null of that name.
  BaseObject* FindChildNull(BaseObject* parent, const String& name) const;
  // Inserts a new object of the hierarchy under parent: right after the last sibling of its
  // name and type, so that same-named siblings stand in file order, else first; with EventAdd.
  void InsertInNameOrder(BaseObject* op, BaseObject* parent);
  // Inserts a new object as the first child of parent; with EventAdd. Both run out of memory
  // only before op is in the document, so a caller that owns op until they return loses nothing.
  void InsertFirst(BaseObject* op, BaseObject* parent);
  // The name of the target null of a camera or light of that name.
  String TargetName(const String& name) const;

 private:
  BaseDocument* Document() const;
  // Allocates, names and inserts an object: in name order, or as the parent's first child.
  BaseObject* CreateObject(const String& name, BaseObject* parent, Int32 type, Bool inNameOrder);

  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  mutable cChildIndex children;
};
