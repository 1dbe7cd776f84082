/*
 * Reads, once before a merge is planned, which parts of an earlier import belong to the user and
 * what the user's work links to, and answers later questions from sorted arrays. Read fills the
 * arrays in a fixed order: first the marks and fingerprints, which IsUsersByMarks and
 * IsUsersTagByMarks depend on; then a recursive walk of the import that passes down whether a
 * subtree is already the user's; then the rest of the document and its materials; then the self
 * index and the sorts. After that, AddCopy and AddLinksFrom append to linkedByUser past its sorted
 * prefix. SettleLinks sorts it again and reports whether anything was added, so a caller can
 * repeat until nothing new turns up.
 */
#include "KOVEX_import_c4d_UsersWork.h"

#include <algorithm>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_TreeWalk.h"
#include "host/container.h"
#include "host/material.h"

Bool cUsersWork::Read(BaseObject* root) {
  earlierRoot = root;
  import = ImportNumberOf(ImportSelfOf(earlierRoot));
  // marked and stamped must be set before the walks below, since they decide whether a missing
  // mark or fingerprint makes an object or tag the user's.
  marked = HasMarkedObjectBelow(earlierRoot, import);
  stamped = HasImportTagBelow(earlierRoot, import);
  if (!CollectUsersLinks(earlierRoot, false) || !CollectLinksOutsideImport()) return false;
  if (!IndexSelves()) return false;
  std::sort(markedUsers.begin(), markedUsers.end());
  std::sort(locked.begin(), locked.end());
  std::sort(noSort.begin(), noSort.end());
  std::sort(usersTags.begin(), usersTags.end());
  std::sort(linkedByUser.begin(), linkedByUser.end());
  // sortedLinks records how much of linkedByUser is sorted; CollectLinks searches only that
  // prefix, and SettleLinks compares against it.
  sortedLinks = linkedByUser.GetCount();
  std::sort(lockedTargets.begin(), lockedTargets.end());
  std::sort(linkedTags.begin(), linkedTags.end());
  return true;
}

Bool cUsersWork::IndexSelves() {
  if (!selfIndex.Reset(selves.GetCount())) return false;
  const auto selfAt = [this](Int32 k) { return selves[k].self; };
  for (Int k = 0; k < selves.GetCount(); ++k) {
    // SlotOf gives this self's slot, and a negative slot means no earlier entry carried it, so it
    // takes this entry's index. Example: entries 2, 5 and 7 sharing a self leave the slot at 2 and
    // raise selves[2].count from 1 to 3, setting sharedSelves at entry 5.
    Int32& first = selfIndex.SlotOf(selves[k].self, selfAt);
    if (first < 0)
      first = static_cast<Int32>(k);
    else if (++selves[first].count > 1)  // a copy of it
      sharedSelves = true;
  }
  return true;
}

Bool cUsersWork::IsUsersByMarks(const BaseObject* op) const {
  // In an import without marks (marked false), only the other-import checks apply, so every other
  // object counts as the import's.
  return IsOtherImport(op) || IsOtherImportsObject(op, import) || (marked && !IsMarkedAsImported(op));
}

Bool cUsersWork::IsUsersObject(const BaseObject* op) const {
  return Holds(markedUsers, op) || Holds(copies, op);
}

const BaseObject* cUsersWork::FirstOfItsSelf(const BaseObject* op) const {
  if (!sharedSelves) return nullptr;  // no copies: spares reading every object's self
  const UInt64 self = ImportSelfOf(op);
  // A self of 0 is never looked up. The first carrier is returned whenever more than one object
  // carries the self, including when op is that first one.
  const Int32 first = self != 0 ? selfIndex.Find(self, [this](Int32 k) { return selves[k].self; }) : -1;
  return first >= 0 && selves[first].count > 1 ? selves[first].op : nullptr;
}

Bool cUsersWork::AddCopy(BaseObject* op) {
  if (!copies.Append(op)) return false;
  // Sorting after each append keeps copies ordered for Holds.
  std::sort(copies.begin(), copies.end());
  anyUsersWork = true;
  // The whole subtree of the copy is read, so what anything below it links to is kept too.
  return AddLinksFrom(op, true);
}

Bool cUsersWork::IsUsersTagByMarks(const BaseTag* tag) const {
  // Documents without fingerprints fall back to the tag's kind.
  return stamped ? !IsImportTag(tag) : !IsTagKindTheImportMakes(tag);
}

Bool cUsersWork::IsUsersTag(const BaseTag* tag) const {
  return Holds(usersTags, tag);
}

Bool cUsersWork::IsLockedObject(const BaseObject* op) const {
  return Holds(locked, op);
}

Bool cUsersWork::CarriesNoSort(const BaseObject* op) const {
  return Holds(noSort, op);
}

Bool cUsersWork::StandsLocked(const BaseObject* op) const {
  return IsLockedObject(op) || Holds(lockedTargets, op);
}

Bool cUsersWork::StaysWhole(const BaseObject* op) const {
  return IsUsersObject(op) || IsLockedObject(op) || IsLinkedByUser(op);
}

Bool cUsersWork::IsLinkedByUser(const BaseObject* op) const {
  return Holds(linkedByUser, op);
}

Bool cUsersWork::IsTagLinkedByUser(const BaseTag* tag) const {
  return Holds(linkedTags, tag);
}

Bool cUsersWork::AddLinksFrom(BaseObject* op, Bool whole) {
  Bool ok = true;
  const auto collect = [&](BaseObject* object) {
    // Once one collection fails, ok stays false and the remaining elements are passed over.
    ForObjectAndTags(object, [&](const BaseList2D* element) { ok = ok && CollectLinks(element); });
  };
  if (whole)
    ForSubtree(op, collect);
  else
    collect(op);
  return ok;
}

Bool cUsersWork::SettleLinks() {
  // Only object links count here: nothingNew is true when no object was appended since the last
  // sort, even if tags were.
  const Bool nothingNew = sortedLinks == linkedByUser.GetCount();
  std::sort(linkedByUser.begin(), linkedByUser.end());
  sortedLinks = linkedByUser.GetCount();
  std::sort(linkedTags.begin(), linkedTags.end());
  return nothingNew;
}

Bool cUsersWork::CollectLinks(const BaseList2D* element) {
  // Only what is not known yet: the array is sorted up to here.
  const Int known = linkedByUser.GetCount();
  Bool ok = true;
  const auto collect = [&](const BaseList2D* linking) {
    ForEachLink(*linking->GetDataInstance(), [&](const GeData& value) {
      const BaseList2D* link = value.GetLink();
      // Tags are appended without a check for repeats.
      if (const auto* tag = dynamic_cast<const BaseTag*>(link)) ok = ok && linkedTags.Append(tag) != nullptr;
      const auto* target = dynamic_cast<const BaseObject*>(link);
      // Only the sorted prefix is searched for a repeat; objects appended since known are not.
      if (target && !std::binary_search(linkedByUser.begin(), linkedByUser.begin() + known, target))
        ok = ok && linkedByUser.Append(target) != nullptr;
    });
  };
  // The shaders an element owns (a material's among them) link like the element itself.
  collect(element);
  ForShaders(element, collect);
  return ok;
}

Bool cUsersWork::CollectLockedTargets(const BaseObject* locked) {
  Bool ok = true;
  for (const BaseTag* tag = locked->GetFirstTag(); tag; tag = tag->GetNext()) {
    // Only target tags count, and every object link in one is recorded.
    if (tag->GetType() != Ttargetexpression) continue;
    ForEachLink(*tag->GetDataInstance(), [&](const GeData& value) {
      if (const auto* target = dynamic_cast<const BaseObject*>(value.GetLink()))
        ok = ok && lockedTargets.Append(target) != nullptr;
    });
  }
  return ok;
}

Bool cUsersWork::CollectUsersLinks(const BaseObject* op, Bool usersWork) {
  for (const BaseObject* c = op->GetDown(); c; c = c->GetNext()) {
    const Bool byMarks = IsUsersByMarks(c), isLocked = IsLocked(c);
    if ((byMarks && !markedUsers.Append(c)) || (isLocked && !locked.Append(c))) return false;
    // held passes down the tree, so below a user's or locked object everything is the user's work.
    const Bool held = usersWork || byMarks || isLocked;
    anyUsersWork = anyUsersWork || held;
    // Only objects that are not held enter the self index, each starting with a count of 1.
    if (!held && ImportSelfOf(c) != 0 && !selves.Append(Self{ImportSelfOf(c), c, 1})) return false;
    if (held && !CollectLinks(c)) return false;
    // A locked light or camera keeps its aim: its target stays as the user left it.
    if (isLocked && !usersWork && !CollectLockedTargets(c)) return false;
    for (const BaseTag* tag = c->GetFirstTag(); tag; tag = tag->GetNext()) {
      // GetTag gives the first sort tag, so an object with several is listed once.
      if (tag->GetType() == ID_TAG_SORT && tag == c->GetTag(ID_TAG_SORT) && !noSort.Append(c)) return false;
      // A link the user set on a tag of the import is the user's too.
      const Bool tagByMarks = IsUsersTagByMarks(tag);
      if (tagByMarks && !usersTags.Append(tag)) return false;
      // A tag counts as the user's work when its object is held, the user made it, or its links no
      // longer match what the import set.
      const Bool users = held || tagByMarks || !AreTagLinksAsImported(tag);
      anyUsersWork = anyUsersWork || users;
      if (users && !CollectLinks(tag)) return false;
    }
    if (!CollectUsersLinks(c, held)) return false;
  }
  return true;
}

Bool cUsersWork::CollectLinksOutsideImport() {
  const Int known = linkedByUser.GetCount();
  Bool ok = true;
  const auto collect = [&](const BaseList2D* element) { ok = ok && CollectLinks(element); };
  // CollectUsersLinks starts at the root's children, so the root's own user-made tags are gathered
  // here.
  for (const BaseTag* tag = earlierRoot->GetFirstTag(); tag; tag = tag->GetNext())
    if (IsUsersTagByMarks(tag)) {
      ok = ok && usersTags.Append(tag) != nullptr;
      collect(tag);
    }
  BaseDocument* doc = earlierRoot->GetDocument();
  if (!doc) return ok;
  // outside skips the root as a top object and, as the enter rule, keeps the walk out of it when
  // it sits below another object.
  const auto outside = [&](const BaseObject* op) { return op != earlierRoot; };
  for (const BaseObject* top = doc->GetFirstObject(); ok && top; top = top->GetNext()) {
    if (!outside(top)) continue;
    ForObjectAndTags(top, collect);
    AnyBelow(
        top,
        [&](const BaseObject* op) {
          if (outside(op)) ForObjectAndTags(op, collect);
          // Returning !ok stops the walk at the first failure.
          return !ok;
        },
        outside);
  }
  for (const BaseMaterial* material = doc->GetFirstMaterial(); ok && material; material = material->GetNext())
    collect(material);
  // New object links from outside the import count as the user's work even when nothing inside the
  // import does.
  anyUsersWork = anyUsersWork || linkedByUser.GetCount() > known;
  return ok;
}
