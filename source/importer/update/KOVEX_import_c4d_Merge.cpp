#include "KOVEX_import_c4d_Merge.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_TreeWalk.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "host/container.h"
#include "host/material.h"
#include "host/polygon.h"

namespace {

UInt64 Mix(UInt64 h, UInt64 v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

// The type and name of an object in 64 bits; two objects with the same hash count as having the
// same type and name.
UInt64 NameHash(const BaseObject* op) {
  UInt64 h = 1469598103934665603ULL;
  for (const Utf32Char c : op->GetName().CodePoints()) h = (h ^ static_cast<UInt64>(c)) * 1099511628211ULL;
  return Mix(h, static_cast<UInt64>(static_cast<UInt32>(op->GetType())));
}

// The object's tags in their order; one left out for want of memory ends the update, since
// the host counted the failure.
void TagsOf(const BaseObject* op, maxon::BaseArray<BaseTag*>& out) {
  out.Flush();
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) out.Append(tag);
}

// Whether the option behind a setting of a tag the import makes differs between the two.
Bool OptionChanged(Int32 tagType, Int32 id, const cParameters& a, const cParameters& b) {
  if (tagType == Tphong) return id == PHONGTAG_PHONG_ANGLE && a.phongAngle != b.phongAngle;
  if (tagType != Ttexture) return false;
  if (id == TEXTURETAG_PROJECTION) return a.textureProjection != b.textureProjection;
  const Bool sizing = id == TEXTURETAG_LENGTHX || id == TEXTURETAG_LENGTHY || id == TEXTURETAG_SIZE ||
                      id == TEXTURETAG_ROTATION;
  return sizing && (a.userScale != b.userScale || a.useCustomUnit != b.useCustomUnit ||
                    a.customUnit != b.customUnit || a.customUnitValue != b.customUnitValue);
}

// Whether two phong tags break the same edges. Without the memory to tell, the update ends
// out of memory (the host counted the failure) rather than guess.
Bool SameBrokenEdges(const BaseTag* earlier, const BaseTag* fresh) {
  return CatchOutOfMemory(false, [&] {
    return static_cast<const PhongTag*>(earlier)->GetBrokenEdges() ==
           static_cast<const PhongTag*>(fresh)->GetBrokenEdges();
  });
}

// Makes a hold n copies of value; false when it cannot grow.
Bool Fill(maxon::BaseArray<Int32>& a, Int n, Int32 value) {
  a.Flush();
  if (!a.Resize(n)) return false;
  for (Int32& v : a) v = value;
  return true;
}

// The linear part of m, inverted, applied to v; v itself when m cannot be inverted.
Vector SolveLinear(const Matrix& m, const Vector& v) {
  const Vector c1 = Cross(m.v2, m.v3), c2 = Cross(m.v3, m.v1), c3 = Cross(m.v1, m.v2);
  const Float det = Dot(m.v1, c1);
  if (det == 0.0) return v;
  return Vector(Dot(v, c1), Dot(v, c2), Dot(v, c3)) * (1.0 / det);
}

}  // namespace

// ---- Pairing of the children of two parents ----------------------------------------------

class cMerge::Pairing {
 public:
  // Away: an imported object whose record stands under another parent; LockedElsewhere: a
  // locked one (it stays where it is and pairs with nothing here).
  enum class Kind : Int32 { Imported, Locked, Users, Away, LockedElsewhere };

  // Pairs the children of fresh with those of earlier. `kindOf` sorts the earlier children;
  // only Imported and Locked ones are paired. `elsewhereOf` gives a fresh child's partner
  // under another parent (it pairs with nothing here).
  template <typename KindOf, typename ElsewhereOf>
  Bool Run(BaseObject* earlier, BaseObject* fresh, KindOf kindOf, ElsewhereOf elsewhereOf) {
    earlierChildren.Flush();
    freshChildren.Flush();
    kinds.Flush();
    elsewhere.Flush();
    earlierIds.Flush();
    freshIds.Flush();
    Bool anyLocked = false;
    for (BaseObject* c = earlier->GetDown(); c; c = c->GetNext()) {
      const Kind kind = kindOf(c);
      anyLocked = anyLocked || kind == Kind::Locked;
      if (!earlierChildren.Append(c) || !kinds.Append(kind) || !earlierIds.Append(IdOf(c))) return false;
    }
    for (BaseObject* c = fresh->GetDown(); c; c = c->GetNext())
      if (!freshChildren.Append(c) || !freshIds.Append(IdOf(c)) || !elsewhere.Append(elsewhereOf(c))) return false;
    const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
    if (!Fill(pairOfEarlier, n, -1) || !Fill(pairOfFresh, m, -1)) return false;
    // Where both lists begin alike (an update with an unchanged file) each pairs with its like,
    // as the steps below would pair them.
    Int same = 0;
    while (same < n && same < m && Pairable(same) && !elsewhere[same] && earlierIds[same].name == freshIds[same].name &&
           SameKey(same, same)) {
      Pair(static_cast<Int32>(same), same);
      ++same;
    }
    if (same == n || same == m) return true;
    const Bool scan = (n - same) * (m - same) <= kScanLimit;
    if (!scan && !BuildTables(same)) return false;
    // The same record under the same name, then under another (renumbered, renamed by the user).
    PairEach(scan ? nullptr : &exact, nextExact, ExactHash,
             [&](Int i, Int j) { return Pairable(i) && earlierIds[i].name == freshIds[j].name && SameKey(i, j); });
    // A locked object stands for a record of its own name only: it never takes another's.
    PairEach(scan ? nullptr : &byKey, nextKey, KeyHash, [&](Int i, Int j) {
      return freshIds[j].key != 0 && Pairable(i) && kinds[i] != Kind::Locked && earlierIds[i].type == freshIds[j].type &&
             SameKey(i, j);
    });
    if (anyLocked && !PairLockedByName(scan)) return false;
    PairEach(scan ? nullptr : &named, nextName, NameOnly,
             [&](Int i, Int j) { return PairableInOrder(i) && earlierIds[i].name == freshIds[j].name; });
    return true;
  }

  maxon::BaseArray<BaseObject*> earlierChildren, freshChildren;
  maxon::BaseArray<Kind> kinds;
  maxon::BaseArray<BaseObject*> elsewhere;  // per fresh child
  maxon::BaseArray<Int32> pairOfEarlier, pairOfFresh;  // the other side's index, or -1

 private:
  // Up to this many earlier x fresh children the pairs are found by scanning.
  static constexpr Int kScanLimit = 64;

  // What pairs a child: its type and name, its import key, its type.
  struct Id {
    UInt64 name, key;
    Int32 type;
  };
  static Id IdOf(const BaseObject* op) { return Id{NameHash(op), ImportKeyOf(op), op->GetType()}; }
  static UInt64 ExactHash(const Id& id) { return Mix(id.name, id.key); }
  static UInt64 KeyHash(const Id& id) { return Mix(id.key, static_cast<UInt64>(static_cast<UInt32>(id.type))); }
  static UInt64 NameOnly(const Id& id) { return id.name; }

  // Each chain holds the earlier children of one hash in order.
  struct Chain {
    Int32 head = -1, tail = -1;
  };
  using Chains = ZenkitMap<MergeKey, Chain>;

  Bool Pairable(Int i) const {
    return (kinds[i] == Kind::Imported || kinds[i] == Kind::Locked) && pairOfEarlier[i] < 0;
  }
  // A locked object with a record key stands for no record of its name but one.
  Bool PairableInOrder(Int i) const { return Pairable(i) && (kinds[i] != Kind::Locked || earlierIds[i].key == 0); }
  Bool FreeFresh(Int j) const { return pairOfFresh[j] < 0 && !elsewhere[j]; }
  Bool SameKey(Int i, Int j) const { return earlierIds[i].key == freshIds[j].key; }

  static Bool Append(Chains& chains, UInt64 hash, Int32 member, maxon::BaseArray<Int32>& next) {
    Bool inserted = false;
    auto* node = chains.InsertOrFind(MergeKey{hash}, inserted);
    if (!node) return false;
    Chain& chain = node->value;
    if (chain.head < 0)
      chain.head = member;
    else
      next[chain.tail] = member;
    chain.tail = member;
    return true;
  }
  static Int32 Head(const Chains& chains, UInt64 hash) {
    const auto* node = chains.Find(MergeKey{hash});
    return node ? node->value.head : -1;
  }

  // Over the earlier children from `first` on (those before are paired).
  Bool BuildTables(Int first) {
    const Int n = earlierChildren.GetCount();
    if (!Fill(nextExact, n, -1) || !Fill(nextKey, n, -1) || !Fill(nextName, n, -1)) return false;
    exact.Clear();
    byKey.Clear();
    named.Clear();
    for (Int i = first; i < n; ++i) {
      if (kinds[i] != Kind::Imported && kinds[i] != Kind::Locked) continue;
      const Id& id = earlierIds[i];
      const Int32 member = static_cast<Int32>(i);
      if (!Append(exact, ExactHash(id), member, nextExact) || !Append(named, NameOnly(id), member, nextName) ||
          (id.key != 0 && !Append(byKey, KeyHash(id), member, nextKey)))
        return false;
    }
    return true;
  }

  // Each free fresh child in order with the first earlier child that matches it: from the
  // chain of its hash, or (chains null) from all of them.
  template <typename HashOf, typename Match>
  void PairEach(const Chains* chains, const maxon::BaseArray<Int32>& next, HashOf hashOf, Match match) {
    const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
    for (Int j = 0; j < m; ++j) {
      if (!FreeFresh(j)) continue;
      if (!chains) {
        for (Int i = 0; i < n; ++i)
          if (match(i, j)) {
            Pair(static_cast<Int32>(i), j);
            break;
          }
        continue;
      }
      for (Int32 i = Head(*chains, hashOf(freshIds[j])); i >= 0; i = next[i])
        if (match(i, j)) {
          Pair(i, j);
          break;
        }
    }
  }

  // A locked child that no key paired stands for the record of its type and name where the
  // fresh side has only one.
  Bool PairLockedByName(Bool scan) {
    const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
    if (!scan) {
      if (!Fill(nextFreshName, m, -1)) return false;
      freshNamed.Clear();
      for (Int j = 0; j < m; ++j)
        if (!Append(freshNamed, freshIds[j].name, static_cast<Int32>(j), nextFreshName)) return false;
    }
    for (Int i = 0; i < n; ++i) {
      if (kinds[i] != Kind::Locked || pairOfEarlier[i] >= 0) continue;
      const UInt64 name = earlierIds[i].name;
      Int32 only = -1, count = 0;
      const auto see = [&](Int j) {
        if (freshIds[j].name != name) return;
        only = static_cast<Int32>(j);
        ++count;
      };
      if (scan) {
        for (Int j = 0; j < m; ++j) see(j);
      } else {
        for (Int32 j = Head(freshNamed, name); j >= 0 && count < 2; j = nextFreshName[j]) see(j);
      }
      if (count == 1 && FreeFresh(only)) Pair(static_cast<Int32>(i), only);
    }
    return true;
  }

  void Pair(Int32 i, Int j) {
    pairOfEarlier[i] = static_cast<Int32>(j);
    pairOfFresh[j] = i;
  }

  maxon::BaseArray<Id> earlierIds, freshIds;
  maxon::BaseArray<Int32> nextExact, nextKey, nextName, nextFreshName;
  Chains exact, byKey, named, freshNamed;
};

// ---- cMerge --------------------------------------------------------------------------------

cMerge::cMerge(const cParameters& before_, const cParameters& after_, Vector earlierPlacement_)
    : before(before_), after(after_), earlierPlacement(earlierPlacement_) {
  pairer = HostNew<Pairing>();
}

cMerge::~cMerge() {
  for (BaseTag* tag : resizedTags) BaseTag::Free(tag);  // a plan never carried out
  HostDelete(pairer);
}

Bool cMerge::IsUsersObject(const BaseObject* op) const {
  return IsOtherImport(op) || (marked && !IsMarkedAsImported(op));
}

Bool cMerge::IsUsersTag(const BaseTag* tag) const {
  return stamped ? !IsImportTag(tag) : !IsTagKindTheImportMakes(tag);
}

Bool cMerge::HoldsUsersWork(const BaseObject* op) const {
  if (IsLinkedByUser(op)) return true;
  for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
    if (IsUsersTag(tag)) return true;
  for (const BaseObject* child = op->GetDown(); child; child = child->GetNext()) {
    if (StaysWhole(child)) return true;
    // What moves to its record's new parent takes the user's work below it along.
    if (!PartnerOf(child) && HoldsUsersWork(child)) return true;
  }
  return false;
}

Bool cMerge::StandsLocked(const BaseObject* op) const {
  return IsLocked(op) || std::binary_search(lockedTargets.begin(), lockedTargets.end(), op);
}

Bool cMerge::StaysWhole(const BaseObject* op) const { return IsUsersObject(op) || IsLocked(op) || IsLinkedByUser(op); }

Bool cMerge::IsLinkedByUser(const BaseObject* op) const {
  return std::binary_search(linkedByUser.begin(), linkedByUser.end(), op);
}

Bool cMerge::CollectLinks(const BaseList2D* element) {
  // Only what is not known yet: the array is sorted up to here.
  const Int known = linkedByUser.GetCount();
  Bool ok = true;
  ForEachLink(*element->GetDataInstance(), [&](const GeData& value) {
    const auto* target = dynamic_cast<const BaseObject*>(value.GetLink());
    if (target && !std::binary_search(linkedByUser.begin(), linkedByUser.begin() + known, target))
      ok = ok && linkedByUser.Append(target) != nullptr;
  });
  return ok;
}

Bool cMerge::CollectLockedTargets(const BaseObject* locked) {
  Bool ok = true;
  for (const BaseTag* tag = locked->GetFirstTag(); tag; tag = tag->GetNext()) {
    if (tag->GetType() != Ttargetexpression) continue;
    ForEachLink(*tag->GetDataInstance(), [&](const GeData& value) {
      if (const auto* target = dynamic_cast<const BaseObject*>(value.GetLink()))
        ok = ok && lockedTargets.Append(target) != nullptr;
    });
  }
  return ok;
}

Bool cMerge::CollectUsersLinks(const BaseObject* op, Bool usersWork) {
  for (const BaseObject* c = op->GetDown(); c; c = c->GetNext()) {
    const Bool held = usersWork || IsUsersObject(c) || IsLocked(c);
    anyUsersWork = anyUsersWork || held;
    if (held && !CollectLinks(c)) return false;
    // A locked light or camera keeps its aim: its target stays as the user left it.
    if (IsLocked(c) && !usersWork && !CollectLockedTargets(c)) return false;
    for (const BaseTag* tag = c->GetFirstTag(); tag; tag = tag->GetNext()) {
      const Bool users = held || IsUsersTag(tag);
      anyUsersWork = anyUsersWork || users;
      if (users && !CollectLinks(tag)) return false;
    }
    if (!CollectUsersLinks(c, held)) return false;
  }
  return true;
}

Bool cMerge::CollectLinksOutsideImport() {
  const Int known = linkedByUser.GetCount();
  Bool ok = true;
  const auto collect = [&](const BaseList2D* element) { ok = ok && CollectLinks(element); };
  for (const BaseTag* tag = earlierRoot->GetFirstTag(); tag; tag = tag->GetNext())
    if (IsUsersTag(tag)) collect(tag);
  BaseDocument* doc = earlierRoot->GetDocument();
  if (!doc) return ok;
  const auto outside = [&](const BaseObject* op) { return op != earlierRoot; };
  for (const BaseObject* top = doc->GetFirstObject(); ok && top; top = top->GetNext()) {
    if (!outside(top)) continue;
    ForObjectAndTags(top, collect);
    AnyBelow(
        top,
        [&](const BaseObject* op) {
          if (outside(op)) ForObjectAndTags(op, collect);
          return !ok;
        },
        outside);
  }
  for (const BaseMaterial* material = doc->GetFirstMaterial(); ok && material; material = material->GetNext())
    collect(material);
  anyUsersWork = anyUsersWork || linkedByUser.GetCount() > known;
  return ok;
}

Bool cMerge::CollectKeptLinks() {
  // Objects kept for what they hold: their own links and their tags' (what is below them is
  // placed on its own); objects kept whole for a link to them: all of them. The user's own
  // and locked objects were gathered at the start.
  Bool ok = true;
  const auto collect = [&](BaseObject* op) {
    ForObjectAndTags(op, [&](const BaseList2D* element) { ok = ok && CollectLinks(element); });
  };
  for (const Placed& p : placed) {
    if (p.step != Step::Keep || p.fresh || IsUsersObject(p.earlier) || IsLocked(p.earlier)) continue;
    if (IsLinkedByUser(p.earlier))
      ForSubtree(p.earlier, collect);
    else
      collect(p.earlier);
    if (!ok) return false;
  }
  return true;
}

void cMerge::ForgetPlan() {
  away.Flush();
  claimed.Flush();
  lockedElsewhere.Flush();
  placed.Flush();
  families.Flush();
  refills.Flush();
  tags.Flush();
  removals.Flush();
  keptNames.Flush();
  rebreak.Flush();
}

Bool cMerge::Remember(BaseObject* fresh, BaseObject* final) {
  const UInt64 id = HostLinkIdOf(fresh);
  if (id == 0) return true;
  Bool inserted = false;
  auto* node = finals.InsertOrFind(MergeKey{id}, inserted);
  if (!node) return false;
  node->value = final;
  return true;
}

BaseObject* cMerge::Final(BaseObject* fresh) const {
  const UInt64 id = HostLinkIdOf(fresh);
  const auto* node = id != 0 ? finals.Find(MergeKey{id}) : nullptr;
  return node ? node->value : nullptr;
}

namespace {

// An object with the hashes of its type and key, and of its type, key and name, on one side,
// and the hash of the names of the objects above it up to its root (where it stands).
struct Occurrence {
  UInt64 typed, named, place;
  BaseObject* op;
  Bool earlier;
};

}  // namespace

BaseObject* cMerge::PartnerOf(const BaseObject* op) const {
  if (partners.count == 0) return nullptr;
  const auto* node = partners.Find(MergeKey{reinterpret_cast<UInt64>(op)});
  return node ? node->value : nullptr;
}

Bool cMerge::FindPartners() {
  maxon::BaseArray<Occurrence> all;
  Bool ok = true;
  // What the import made; on the earlier side the user's work and other imports not looked into.
  const auto walk = [&](auto& self, BaseObject* parent, UInt64 place, Bool earlier) -> void {
    for (BaseObject* c = parent->GetDown(); ok && c; c = c->GetNext()) {
      if (earlier && IsUsersObject(c)) continue;
      const UInt64 name = NameHash(c), key = ImportKeyOf(c);
      if (key != 0) {
        const UInt64 typed = Mix(key, static_cast<UInt64>(static_cast<UInt32>(c->GetType())));
        ok = all.Append(Occurrence{typed, Mix(typed, name), place, c, earlier}) != nullptr;
      }
      if (!earlier || !IsLocked(c)) self(self, c, Mix(place, name), earlier);
    }
  };
  walk(walk, earlierRoot, 0, true);
  walk(walk, freshRoot, 0, false);
  if (!ok) return false;
  // A hash found once on each side pairs its two objects; only those under other parents are
  // noted (the rest pair where they stand). By type and key first, else by type, key and name.
  const auto pairRun = [&](Occurrence* first, Occurrence* last) {
    if (last - first != 2 || first->earlier == (first + 1)->earlier) return;
    BaseObject* earlier = first->earlier ? first->op : (first + 1)->op;
    BaseObject* fresh = first->earlier ? (first + 1)->op : first->op;
    if (first->place == (first + 1)->place) return;
    if (StandsLocked(earlier) && first->named != (first + 1)->named) return;  // a lock keeps its record's name
    Bool inserted = false;
    auto* a = partners.InsertOrFind(MergeKey{reinterpret_cast<UInt64>(earlier)}, inserted);
    auto* b = a ? partners.InsertOrFind(MergeKey{reinterpret_cast<UInt64>(fresh)}, inserted) : nullptr;
    if (!b) {
      ok = false;
      return;
    }
    a->value = fresh;
    b->value = earlier;
  };
  const auto byTyped = [](const Occurrence& a, const Occurrence& b) { return a.typed < b.typed; };
  const auto byNamed = [](const Occurrence& a, const Occurrence& b) { return a.named < b.named; };
  std::sort(all.begin(), all.end(), byTyped);
  for (Occurrence* run = all.begin(); ok && run != all.end();) {
    Occurrence* end = run + 1;
    while (end != all.end() && end->typed == run->typed) ++end;
    if (end - run == 2) {
      pairRun(run, end);
    } else if (end - run > 2) {
      std::sort(run, end, byNamed);
      for (Occurrence* same = run; ok && same != end;) {
        Occurrence* stop = same + 1;
        while (stop != end && stop->named == same->named) ++stop;
        pairRun(same, stop);
        same = stop;
      }
    }
    run = end;
  }
  return ok;
}

Bool cMerge::LeavesUnpaired() const {
  if (removals.GetCount() > 0) return true;
  for (const Placed& p : placed)
    if (p.step == Step::MoveIn || (!p.fresh && !IsUsersObject(p.earlier))) return true;
  return false;
}

Bool cMerge::AllMovesClaimed() {
  std::sort(claimed.begin(), claimed.end());
  Bool all = true;
  for (BaseObject* op : away) {
    if (std::binary_search(claimed.begin(), claimed.end(), op)) continue;
    // Its record's parent was not planned (it moves in whole, or below a locked object).
    if (auto* mine = partners.Find(MergeKey{reinterpret_cast<UInt64>(op)})) {
      if (auto* theirs = mine->value ? partners.Find(MergeKey{reinterpret_cast<UInt64>(mine->value)}) : nullptr)
        theirs->value = nullptr;
      mine->value = nullptr;
    }
    all = false;
  }
  return all;
}

Bool cMerge::MapPlan() {
  if (!Remember(freshRoot, earlierRoot)) return false;
  for (const Placed& p : placed) {
    Bool ok = true;
    if (p.step == Step::MoveIn)
      ok = MapSurviving(p.fresh);
    else if (p.step == Step::Keep && p.fresh)
      ok = MapLocked(p.earlier, p.fresh);
    else if (p.step == Step::Refill)
      ok = Remember(p.fresh, p.earlier) && PlanTags(p.earlier, p.fresh);
    if (!ok) return false;
  }
  for (const auto& [earlier, fresh] : lockedElsewhere)
    if (!MapLocked(earlier, fresh)) return false;
  return true;
}

Int32 cMerge::Plan(BaseObject* earlierRoot_, BaseObject* freshRoot_) {
  earlierRoot = earlierRoot_;
  freshRoot = freshRoot_;
  // Documents imported before the mark (or the tags' fingerprints) existed: everything below
  // the root counts as the import's (every tag of a kind the import makes).
  marked = HasMarkedObjectBelow(earlierRoot);
  stamped = HasImportTagBelow(earlierRoot);
  if (!pairer || !CollectUsersLinks(earlierRoot, false) || !CollectLinksOutsideImport()) return RESULT_ERR_NO_MEMORY;
  std::sort(linkedByUser.begin(), linkedByUser.end());
  std::sort(lockedTargets.begin(), lockedTargets.end());
  // What stays without a pair keeps what it links to (a kept instance its base), which may keep
  // more in turn, and a partner whose new parent no plan reaches pairs no more: the plan is
  // made again until neither changes it. Records under other parents are only looked for once
  // a plan leaves something without a pair (an unchanged tree pairs all in place).
  for (Bool settled = false, looked = false; !settled;) {
    ForgetPlan();
    if (!PlanFamily(earlierRoot, freshRoot, true)) return RESULT_ERR_NO_MEMORY;
    if (!looked && LeavesUnpaired()) {
      looked = true;
      if (!FindPartners()) return RESULT_ERR_NO_MEMORY;
      if (partners.count > 0) continue;
    }
    settled = AllMovesClaimed();
    if (anyUsersWork) {
      const Int known = linkedByUser.GetCount();
      if (!CollectKeptLinks()) return RESULT_ERR_NO_MEMORY;
      std::sort(linkedByUser.begin(), linkedByUser.end());
      settled = settled && known == linkedByUser.GetCount();
    }
  }
  if (!MapPlan()) return RESULT_ERR_NO_MEMORY;
  for (Refill& r : refills) {
    Settle(r);
    if (r.copyState)
      if (const Int32 code = CheckLinks(static_cast<BaseList2D*>(r.fresh))) return code;
    for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k)
      if (tags[k].fresh)
        if (const Int32 code = CheckLinks(static_cast<BaseList2D*>(tags[k].tag))) return code;
  }
  for (const Placed& p : placed) {
    if (p.step != Step::MoveIn) continue;
    if (const Int32 code = CheckLinks(p.fresh)) return code;
  }
  return RESULT_OK;
}

// The final order of a list: the fresh items in their order, and each earlier item that stays
// without a pair right after the nearest earlier item before it that has a place. anchorOf
// holds per earlier item that place (the index of a fresh item, -1 first, -2: it goes).
template <typename EmitEarlier, typename EmitFresh>
Bool cMerge::Arrange(const maxon::BaseArray<Int32>& anchorOf, Int freshCount, EmitEarlier emitEarlier,
                     EmitFresh emitFresh) {
  if (!Fill(starts, freshCount + 2, 0)) return false;
  Int kept = 0;
  for (Int i = 0; i < anchorOf.GetCount(); ++i)
    if (anchorOf[i] >= -1) {
      ++starts[anchorOf[i] + 2];
      ++kept;
    }
  if (!Fill(order, kept, 0)) return false;
  for (Int s = 1; s < freshCount + 2; ++s) starts[s] += starts[s - 1];
  for (Int i = 0; i < anchorOf.GetCount(); ++i)
    if (anchorOf[i] >= -1) order[starts[anchorOf[i] + 1]++] = static_cast<Int32>(i);
  // starts[s + 1] is now the end of slot s's run, which begins where slot s - 1's ended.
  Int k = 0;
  for (Int slot = -1; slot < freshCount; ++slot) {
    if (slot >= 0 && !emitFresh(slot)) return false;
    for (; k < starts[slot + 1]; ++k)
      if (!emitEarlier(order[k])) return false;
  }
  return true;
}

Bool cMerge::PlanFamily(BaseObject* earlier, BaseObject* fresh, Bool compensate) {
  if (!earlier->GetDown() && !fresh->GetDown()) return true;  // nothing to pair or place
  using Kind = Pairing::Kind;
  const auto kindOf = [this, fresh](const BaseObject* c) {
    if (IsUsersObject(c)) return Kind::Users;
    const Bool locked = StandsLocked(c);
    const BaseObject* partner = PartnerOf(c);
    if (partner && partner->GetUp() != fresh) return locked ? Kind::LockedElsewhere : Kind::Away;
    return locked ? Kind::Locked : Kind::Imported;
  };
  const auto elsewhereOf = [this, earlier](const BaseObject* c) {
    BaseObject* partner = PartnerOf(c);
    return partner && partner->GetUp() != earlier ? partner : nullptr;
  };
  Pairing& pairing = *pairer;
  if (!pairing.Run(earlier, fresh, kindOf, elsewhereOf)) return false;
  const Int n = pairing.earlierChildren.GetCount();

  anchors.Flush();
  Int32 anchor = -1;
  for (Int i = 0; i < n; ++i) {
    BaseObject* c = pairing.earlierChildren[i];
    Int32 place = -2;
    const Kind kind = pairing.kinds[i];
    if (pairing.pairOfEarlier[i] >= 0) {
      anchor = pairing.pairOfEarlier[i];
    } else if (kind == Kind::Users || kind == Kind::LockedElsewhere) {
      place = anchor;
    } else if (kind == Kind::Away) {
      if (!away.Append(c)) return false;
    } else if (kind == Kind::Locked || HoldsUsersWork(c)) {
      place = anchor;
      if (!keptNames.Append(Kept{c, kind == Kind::Locked})) return false;
    } else if (!removals.Append(c)) {
      return false;
    }
    if (!anchors.Append(place)) return false;
  }

  const Int first = placed.GetCount();
  const Bool arranged = Arrange(
      anchors, pairing.freshChildren.GetCount(),
      [&](Int32 i) { return placed.Append(Placed{pairing.earlierChildren[i], nullptr, Step::Keep}) != nullptr; },
      [&](Int j) {
        const Int32 i = pairing.pairOfFresh[j];
        BaseObject* f = pairing.freshChildren[j];
        if (BaseObject* moved = pairing.elsewhere[j]) return PlaceMoved(moved, f);
        Placed p{nullptr, f, Step::MoveIn};
        if (i >= 0) {
          const Bool locked = pairing.kinds[i] == Kind::Locked;
          p = Placed{pairing.earlierChildren[i], f, locked ? Step::Keep : Step::Refill};
        }
        return placed.Append(p) != nullptr;
      });
  if (!arranged || !families.Append(Family{earlier, first, placed.GetCount() - first, compensate})) return false;

  const Int last = placed.GetCount();
  for (Int k = first; k < last; ++k) {
    const Placed p = placed[k];
    Bool ok = true;
    if (p.step == Step::Refill)
      ok = PlanFamily(p.earlier, p.fresh, true);
    else if (p.step == Step::MoveIn)
      ok = PlanMovedIn(p.fresh);
    else if (p.step == Step::Keep && !p.fresh && !StaysWhole(p.earlier))
      ok = PlanKeptForUser(p.earlier);
    if (!ok) return false;
  }
  return true;
}

Bool cMerge::PlaceMoved(BaseObject* moved, BaseObject* fresh) {
  // A locked one stays where it is and stands for the record there.
  if (StandsLocked(moved)) return lockedElsewhere.Append(std::make_pair(moved, fresh)) != nullptr;
  return claimed.Append(moved) && placed.Append(Placed{moved, fresh, Step::Refill});
}

Bool cMerge::PlanMovedIn(BaseObject* fresh) {
  if (partners.count == 0 || !AnyBelow(fresh, [this](const BaseObject* op) { return PartnerOf(op) != nullptr; }))
    return true;  // it moves in whole
  // Its children move in with it, but a record's earlier object takes the place of the fresh one.
  const Int first = placed.GetCount();
  for (BaseObject* c = fresh->GetDown(); c; c = c->GetNext()) {
    BaseObject* moved = PartnerOf(c);
    if (moved ? !PlaceMoved(moved, c) : !placed.Append(Placed{nullptr, c, Step::MoveIn})) return false;
  }
  const Int last = placed.GetCount();
  if (!families.Append(Family{fresh, first, last - first, false})) return false;
  for (Int k = first; k < last; ++k) {
    const Placed p = placed[k];
    if (!(p.step == Step::Refill ? PlanFamily(p.earlier, p.fresh, true) : PlanMovedIn(p.fresh))) return false;
  }
  return true;
}

Bool cMerge::PlanKeptForUser(BaseObject* earlier) {
  const Int first = placed.GetCount();
  for (BaseObject* c = earlier->GetDown(); c; c = c->GetNext()) {
    if (!StaysWhole(c) && PartnerOf(c)) {
      if (!away.Append(c)) return false;  // it moves to its record's new parent
    } else if (StaysWhole(c) || HoldsUsersWork(c)) {
      if (!placed.Append(Placed{c, nullptr, Step::Keep})) return false;
    } else if (!removals.Append(c)) {
      return false;
    }
  }
  const Int last = placed.GetCount();
  if (!families.Append(Family{earlier, first, last - first, false})) return false;
  for (Int k = first; k < last; ++k) {
    BaseObject* c = placed[k].earlier;
    if (!StaysWhole(c) && !PlanKeptForUser(c)) return false;
  }
  return true;
}

Bool cMerge::PlanTags(BaseObject* earlier, BaseObject* fresh) {
  // Whether the fresh object's own state is the earlier one's (a link to a fresh object may
  // only be known to stand for the earlier one once every pair is: Settle looks again).
  const Bool copyState = !SameState(earlier, fresh);
  if (!earlier->GetFirstTag() && !fresh->GetFirstTag())
    return refills.Append(Refill{earlier, fresh, tags.GetCount(), 0, copyState}) != nullptr;
  TagsOf(earlier, oldTags);
  TagsOf(fresh, newTags);
  const Int m = newTags.GetCount();
  if (!Fill(pairOfNewTag, m, -1) || !Fill(sameTag, m, 0)) return false;

  // The import's earlier tags pair with the fresh ones of their type, in order. A pair the
  // import made alike again keeps the earlier tag; else a setting the user changed stays.
  anchors.Flush();
  Int32 anchor = -1;
  Bool usersTags = false;
  for (Int i = 0; i < oldTags.GetCount(); ++i) {
    BaseTag* old = oldTags[i];
    Int32 place = -2;
    if (IsUsersTag(old)) {
      place = anchor;
      usersTags = true;
    } else {
      for (Int j = 0; j < m; ++j) {
        if (pairOfNewTag[j] >= 0 || newTags[j]->GetType() != old->GetType()) continue;
        pairOfNewTag[j] = static_cast<Int32>(i);
        anchor = static_cast<Int32>(j);
        if (SameTag(old, newTags[j], !copyState)) {
          sameTag[j] = 1;
        } else if (stamped && !IsTagAsImported(old) && !KeepUsersSettings(old, newTags[j], fresh)) {
          return false;
        }
        break;
      }
    }
    if (!anchors.Append(place)) return false;
  }

  const Int first = tags.GetCount();
  const auto freshTag = [&](Int j) {
    BaseTag* pair = pairOfNewTag[j] >= 0 ? oldTags[pairOfNewTag[j]] : nullptr;
    const PlannedTag planned = sameTag[j] ? PlannedTag{pair, nullptr, false} : PlannedTag{newTags[j], pair, true};
    return tags.Append(planned) != nullptr;
  };
  const auto usersTag = [&](Int32 i) {
    BaseTag* sized = SizedToPolygons(oldTags[i], fresh);
    return sized && tags.Append(PlannedTag{sized, nullptr, sized != oldTags[i]}) != nullptr;
  };
  Bool arranged = true;
  if (!usersTags) {
    for (Int j = 0; arranged && j < m; ++j) arranged = freshTag(j);
  } else {
    arranged = Arrange(anchors, m, usersTag, freshTag);
  }
  return arranged && refills.Append(Refill{earlier, fresh, first, tags.GetCount() - first, copyState}) != nullptr;
}

BaseTag* cMerge::SizedToPolygons(BaseTag* tag, const BaseObject* fresh) {
  if (tag->GetType() != Tuvw || fresh->GetType() != Opolygon) return tag;
  const auto* uvw = static_cast<const UVWTag*>(tag);
  const Int32 count = static_cast<const PolygonObject*>(fresh)->GetPolygonCount();
  if (uvw->GetDataCount() == count) return tag;
  // The entries of the polygons both counts have stay; new polygons get empty ones.
  UVWTag* sized = UVWTag::Alloc(count);
  if (!sized) return nullptr;
  if (!resizedTags.Append(sized)) {
    BaseTag* gone = sized;
    BaseTag::Free(gone);
    return nullptr;
  }
  sized->SetName(tag->GetName());
  sized->SetData(tag->GetData());
  UVWStruct entry;
  for (Int32 i = 0; i < std::min(count, uvw->GetDataCount()); ++i) {
    UVWTag::Get(uvw->GetDataAddressR(), i, entry);
    UVWTag::Set(sized->GetDataAddressW(), i, entry);
  }
  return sized;
}

Bool cMerge::KeepUsersSettings(const BaseTag* old, BaseTag* tag, BaseObject* owner) {
  // A setting the user changed stays, unless this update changed the option behind it.
  const BaseContainer fresh = tag->GetData();
  BaseContainer merged = old->GetData();
  for (Int k = 0;; ++k) {
    const Int32 id = fresh.GetIndexId(k);
    const GeData* value = fresh.GetIndexData(k);
    if (id == -1 || !value) break;
    if (id == ID_IMPORT_MARK || value->GetType() == DA_ALIASLINK || !merged.GetDataPointer(id) ||
        OptionChanged(tag->GetType(), id, before, after))
      merged.SetData(id, *value);
  }
  tag->SetData(merged);
  // Edges broken at the option's angle are broken again at the user's.
  const Bool angleKept = merged.GetFloat(PHONGTAG_PHONG_ANGLE) != fresh.GetFloat(PHONGTAG_PHONG_ANGLE);
  return tag->GetType() != Tphong || !angleKept || rebreak.Append(owner) != nullptr;
}

Bool cMerge::SameSettings(const BaseContainer& earlier, const BaseContainer& fresh) const {
  if (earlier.GetCount() != fresh.GetCount()) return false;
  for (Int k = 0; k < fresh.GetCount(); ++k) {
    const GeData* a = earlier.GetIndexData(k);
    const GeData* b = fresh.GetIndexData(k);
    if (earlier.GetIndexId(k) != fresh.GetIndexId(k) || a->GetType() != b->GetType()) return false;
    if (b->GetType() != DA_ALIASLINK) {
      if (!(*a == *b)) return false;
      continue;
    }
    // A link to a fresh object is the same as one to the object that stands for it.
    BaseList2D* target = b->GetLink();
    if (a->GetLink() == target) continue;
    // (Not known yet counts as different: Settle looks again once every pair is known.)
    auto* object = dynamic_cast<BaseObject*>(target);
    BaseObject* final = object ? Final(object) : nullptr;
    if (!final || a->GetLink() != final) return false;
  }
  return true;
}

Bool cMerge::SameState(const BaseObject* earlier, const BaseObject* fresh) const {
  // Paired by type already (by key, the name may differ).
  if (earlier->GetName() != fresh->GetName() || earlier->GetRelPos() != fresh->GetRelPos() || earlier->GetRelRot() != fresh->GetRelRot() ||
      earlier->GetRelScale() != fresh->GetRelScale() || earlier->GetLayerObject() != fresh->GetLayerObject() ||
      !SameSettings(*earlier->GetDataInstance(), *fresh->GetDataInstance()))
    return false;
  if (fresh->GetType() != Opolygon) return true;
  const auto* a = static_cast<const PolygonObject*>(earlier);
  const auto* b = static_cast<const PolygonObject*>(fresh);
  const Int32 points = b->GetPointCount(), polygons = b->GetPolygonCount();
  return a->GetPointCount() == points && a->GetPolygonCount() == polygons &&
         (points == 0 || std::memcmp(a->GetPointR(), b->GetPointR(), sizeof(Vector) * points) == 0) &&
         (polygons == 0 || std::memcmp(a->GetPolygonR(), b->GetPolygonR(), sizeof(CPolygon) * polygons) == 0);
}

Bool cMerge::SameTag(const BaseTag* earlier, const BaseTag* fresh, Bool sameGeometry) const {
  if (earlier->GetType() != fresh->GetType() || earlier->GetName() != fresh->GetName() ||
      !SameSettings(*earlier->GetDataInstance(), *fresh->GetDataInstance()))
    return false;
  if (fresh->GetType() == Tuvw) {
    const auto* a = static_cast<const UVWTag*>(earlier);
    const auto* b = static_cast<const UVWTag*>(fresh);
    const Int32 count = b->GetDataCount();
    return a->GetDataCount() == count &&
           (count == 0 || std::memcmp(a->GetDataAddressR(), b->GetDataAddressR(), sizeof(UVWStruct) * count) == 0);
  }
  // The edges the import breaks follow from the geometry, the tag's settings and an option the
  // product tag does not keep: the edges themselves tell.
  if (fresh->GetType() == Tphong) return sameGeometry && SameBrokenEdges(earlier, fresh);
  return true;
}

void cMerge::Settle(Refill& r) {
  if (r.copyState) r.copyState = !SameState(r.earlier, r.fresh);
  for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k) {
    PlannedTag& planned = tags[k];
    if (planned.earlier && SameTag(planned.earlier, planned.tag, !r.copyState))
      planned = PlannedTag{planned.earlier, nullptr, false};
  }
}

Bool cMerge::MapLocked(BaseObject* earlier, BaseObject* fresh) {
  // What the fresh tree links to inside a locked object is found in what the user kept.
  if (!Remember(fresh, earlier)) return false;
  const auto kindOf = [this](const BaseObject* c) {
    return IsUsersObject(c) ? Pairing::Kind::Users : Pairing::Kind::Imported;
  };
  Pairing& pairing = *pairer;
  if (!pairing.Run(earlier, fresh, kindOf, [](const BaseObject*) -> BaseObject* { return nullptr; })) return false;
  maxon::BaseArray<std::pair<BaseObject*, BaseObject*>> pairs;
  for (Int j = 0; j < pairing.freshChildren.GetCount(); ++j) {
    const Int32 i = pairing.pairOfFresh[j];
    if (i >= 0 && !pairs.Append({pairing.earlierChildren[i], pairing.freshChildren[j]})) return false;
  }
  for (const auto& [e, f] : pairs)
    if (!MapLocked(e, f)) return false;
  return true;
}

Bool cMerge::MapSurviving(BaseObject* fresh) {
  Bool ok = true;
  ForSubtree(fresh, [&](BaseObject* op) { ok = ok && Remember(op, op); });
  return ok;
}

Int32 cMerge::CheckLinks(BaseList2D* element) {
  Int32 code = RESULT_OK;
  ForEachLink(*element->GetDataInstance(), [&](const GeData& value) {
    auto* target = dynamic_cast<BaseObject*>(value.GetLink());
    if (!target || Final(target)) return;
    BaseObject* top = target;
    while (top->GetUp()) top = top->GetUp();
    if (top == freshRoot) code = RESULT_ERR_INSTANCE_BASE;  // it would point nowhere
  });
  return code;
}

Int32 cMerge::CheckLinks(BaseObject* op) {
  Int32 code = RESULT_OK;
  ForSubtree(op, [&](BaseObject* object) {
    ForObjectAndTags(object, [&](BaseList2D* element) {
      if (code == RESULT_OK) code = CheckLinks(element);
    });
  });
  return code;
}

void cMerge::RelinkContainer(BaseList2D* element) {
  ForEachLink(*element->GetDataInstance(), [this](GeData& value) {
    auto* target = dynamic_cast<BaseObject*>(value.GetLink());
    BaseObject* final = target ? Final(target) : nullptr;
    if (final && final != target) value.SetBaseList2D(final);
  });
}

void cMerge::Relink(BaseObject* op) {
  ForSubtree(op, [this](BaseObject* object) {
    ForObjectAndTags(object, [this](BaseList2D* element) { RelinkContainer(element); });
  });
}

void cMerge::ApplyRefill(const Refill& r) {
  BaseObject* c = r.earlier;
  if (r.copyState) {
    const MODE editor = c->GetEditorMode(), render = c->GetRenderMode();
    const Int32 bits = c->GetAllBits();
    r.fresh->CopyTo(c, COPYFLAGS::NO_HIERARCHY | COPYFLAGS::NO_BRANCHES);
    c->SetEditorMode(editor);
    c->SetRenderMode(render);
    c->DelBit(~0);
    c->SetBit(bits);
    RelinkContainer(c);
    c->Message(MSG_UPDATE);
  }
  BaseTag* pred = nullptr;
  for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k) {
    BaseTag* tag = tags[k].tag;
    // The fresh ones come from the fresh object; the others are on this one already.
    if (tags[k].fresh || tag->GetPred() != pred) c->InsertTag(tag, pred);
    if (tags[k].fresh) RelinkContainer(tag);
    pred = tag;
  }
  // What follows the planned tags is the earlier import's, which the fresh ones replace.
  for (BaseTag* rest = pred ? pred->GetNext() : c->GetFirstTag(); rest;) {
    BaseTag* next = rest->GetNext();
    BaseTag::Free(rest);
    rest = next;
  }
}

Bool cMerge::InRootsFrame(const BaseObject* op) const {
  for (; op && op != earlierRoot; op = op->GetUp())
    if (op->GetRelPos() != Vector() || op->GetRelRot() != Vector() || op->GetRelScale() != Vector(1.0)) return false;
  return true;
}

void cMerge::KeepInWorld(BaseObject* kept, const Vector& rootShift) const {
  // The root moved by rootShift in its parent's space; the kept object takes the opposite step
  // in its own parent's space, so it stays where it was in the world.
  Matrix chain = earlierRoot->GetMl();
  chain.off = Vector();
  maxon::BaseArray<BaseObject*> path;
  for (BaseObject* up = kept->GetUp(); up && up != earlierRoot; up = up->GetUp()) path.Append(up);
  for (Int i = path.GetCount() - 1; i >= 0; --i) chain = chain * path[i]->GetMl();
  kept->SetRelPos(kept->GetRelPos() - SolveLinear(chain, rootShift));
}

void cMerge::Commit() {
  // The root: the product tag as a first import writes it, the placement of this import with
  // the user's own move of the root kept.
  for (const Int32 foreign : {ID_TAG_FOREIGN_ROOT_A, ID_TAG_FOREIGN_ROOT_B})
    while (earlierRoot->GetTag(foreign)) earlierRoot->KillTag(foreign);
  if (BaseTag* fresh = freshRoot->GetTag(ID_TAG_KOVEX)) {
    if (BaseTag* tag = earlierRoot->GetTag(ID_TAG_KOVEX))
      tag->SetData(fresh->GetData());
    else
      earlierRoot->InsertTag(fresh);
  }
  const Vector rootShift = freshRoot->GetRelPos() - earlierPlacement;
  earlierRoot->SetRelPos(earlierRoot->GetRelPos() + rootShift);

  // What moves to its record's new parent leaves its old place before that may go.
  for (BaseObject* op : claimed) op->Remove();
  for (BaseObject* op : removals) {
    BaseObject* gone = op;
    BaseObject::Free(gone);
    ++removed;
  }
  for (const Refill& r : refills) ApplyRefill(r);
  for (const Family& family : families) {
    // Children that already stand in their order are left where they are. Below an object the
    // file places (a light, a camera, an instance) what is kept keeps its place relative to that
    // object, which has already taken the root's move back.
    const Bool compensate = family.compensate && rootShift.GetLength() > 0.0 && InRootsFrame(family.parent);
    BaseObject* at = family.parent->GetDown();
    for (Int k = family.first; k < family.first + family.count; ++k) {
      const Placed& p = placed[k];
      BaseObject* op = p.step == Step::MoveIn ? p.fresh : p.earlier;
      if (op == at)
        at = at->GetNext();
      else if (at)
        op->InsertBefore(at);
      else
        op->InsertUnderLast(family.parent);
      if (compensate && p.step == Step::Keep) KeepInWorld(op, rootShift);
    }
    // Below a fresh object what follows are the fresh ones whose earlier objects took their
    // place: they go with the rest of the fresh tree.
    while (at) {
      BaseObject* next = at->GetNext();
      at->InsertUnderLast(freshRoot);
      at = next;
    }
  }
  for (const Placed& p : placed)
    if (p.step == Step::MoveIn) Relink(p.fresh);

  for (const Kept& k : keptNames)
    ConsolePrintString(String(k.locked ? "Locked object kept: " : "User object kept: ") + k.op->GetName());
  for (const BaseTag* tag : resizedTags) {
    const String name = tag->GetName();
    ConsolePrintString(String("User tag resized: ") + tag->GetObject()->GetName() +
                       (name.IsEmpty() ? String() : String(" / ") + name));
  }
  resizedTags.Flush();  // the document's now
  earlierRoot->Message(MSG_UPDATE);
}
