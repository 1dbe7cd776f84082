#include "KOVEX_import_c4d_Merge.h"

#include <algorithm>
#include <cstring>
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

// The object's tags in their order; one left out for want of memory is noted.
void TagsOf(const BaseObject* op, maxon::BaseArray<BaseTag*>& out) {
  out.Flush();
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
    if (!out.Append(tag)) NoteOutOfMemory();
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
  enum class Kind : Int32 { Imported, Locked, Users };

  // Pairs the children of fresh with those of earlier. `kindOf` sorts the earlier children;
  // only Imported and Locked ones are paired, a Locked one with a record key only by that key.
  template <typename KindOf>
  Bool Run(BaseObject* earlier, BaseObject* fresh, KindOf kindOf) {
    earlierChildren.Flush();
    freshChildren.Flush();
    kinds.Flush();
    earlierIds.Flush();
    freshIds.Flush();
    for (BaseObject* c = earlier->GetDown(); c; c = c->GetNext())
      if (!earlierChildren.Append(c) || !kinds.Append(kindOf(c)) || !earlierIds.Append(IdOf(c))) return false;
    for (BaseObject* c = fresh->GetDown(); c; c = c->GetNext())
      if (!freshChildren.Append(c) || !freshIds.Append(IdOf(c))) return false;
    const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
    if (!Fill(pairOfEarlier, n, -1) || !Fill(pairOfFresh, m, -1)) return false;
    if (n == 0 || m == 0) return true;
    return n * m <= kScanLimit ? PairByScan() : PairByTables();
  }

  maxon::BaseArray<BaseObject*> earlierChildren, freshChildren;
  maxon::BaseArray<Kind> kinds;
  maxon::BaseArray<Int32> pairOfEarlier, pairOfFresh;  // the other side's index, or -1

 private:
  // Up to this many earlier x fresh children the pairs are found by scanning.
  static constexpr Int kScanLimit = 64;

  // What pairs a child: its type and name, and its import key.
  struct Id {
    UInt64 name, key;
  };
  static Id IdOf(const BaseObject* op) { return Id{NameHash(op), ImportKeyOf(op)}; }

  Bool Pairable(Int i) const { return kinds[i] != Kind::Users && pairOfEarlier[i] < 0; }
  // A locked object whose record left the file stands for no other record.
  Bool PairableInOrder(Int i) const { return Pairable(i) && (kinds[i] != Kind::Locked || earlierIds[i].key == 0); }

  Bool PairByScan() {
    const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
    for (Int j = 0; j < m; ++j)
      for (Int i = 0; i < n; ++i)
        if (Pairable(i) && earlierIds[i].name == freshIds[j].name && earlierIds[i].key == freshIds[j].key) {
          Pair(static_cast<Int32>(i), j);
          break;
        }
    for (Int j = 0; j < m; ++j)
      for (Int i = 0; pairOfFresh[j] < 0 && i < n; ++i)
        if (PairableInOrder(i) && earlierIds[i].name == freshIds[j].name) Pair(static_cast<Int32>(i), j);
    return true;
  }

  // The same with two chained tables over the pairable earlier children, each chain in order.
  Bool PairByTables() {
    const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
    if (!Fill(nextExact, n, -1) || !Fill(nextName, n, -1)) return false;
    Int size = 16;
    while (size < 2 * n) size *= 2;
    if (!exact.Reset(size) || !named.Reset(size)) return false;
    for (Int i = 0; i < n; ++i) {
      if (kinds[i] == Kind::Users) continue;
      exact.Append(Mix(earlierIds[i].name, earlierIds[i].key), static_cast<Int32>(i), nextExact);
      named.Append(earlierIds[i].name, static_cast<Int32>(i), nextName);
    }
    for (Int j = 0; j < m; ++j) {
      const Id& f = freshIds[j];
      for (Int32 i = exact.Head(Mix(f.name, f.key)); i >= 0; i = nextExact[i])
        if (Pairable(i) && earlierIds[i].name == f.name && earlierIds[i].key == f.key) {
          Pair(i, j);
          break;
        }
    }
    for (Int j = 0; j < m; ++j) {
      if (pairOfFresh[j] >= 0) continue;
      for (Int32 i = named.Head(freshIds[j].name); i >= 0; i = nextName[i])
        if (PairableInOrder(i) && earlierIds[i].name == freshIds[j].name) {
          Pair(i, j);
          break;
        }
    }
    return true;
  }

  // Open addressing over 64-bit hashes; each slot holds the first and last member of a chain.
  class Chains {
   public:
    Bool Reset(Int size) {
      slots.Flush();
      if (!slots.Resize(size)) return false;
      for (Slot& slot : slots) slot = Slot{0, -1, -1};
      mask = size - 1;
      return true;
    }
    void Append(UInt64 hash, Int32 member, maxon::BaseArray<Int32>& next) {
      Slot& slot = Find(hash);
      slot.hash = hash;
      if (slot.head < 0)
        slot.head = member;
      else
        next[slot.tail] = member;
      slot.tail = member;
    }
    Int32 Head(UInt64 hash) {
      const Slot& slot = Find(hash);
      return slot.hash == hash ? slot.head : -1;
    }

   private:
    struct Slot {
      UInt64 hash;
      Int32 head, tail;
    };
    Slot& Find(UInt64 hash) {
      Int i = static_cast<Int>(hash & static_cast<UInt64>(mask));
      while (slots[i].head >= 0 && slots[i].hash != hash) i = (i + 1) & mask;
      return slots[i];
    }
    maxon::BaseArray<Slot> slots;
    Int mask = 0;
  };

  void Pair(Int32 i, Int j) {
    pairOfEarlier[i] = static_cast<Int32>(j);
    pairOfFresh[j] = i;
  }

  maxon::BaseArray<Id> earlierIds, freshIds;
  maxon::BaseArray<Int32> nextExact, nextName;
  Chains exact, named;
};

// ---- cMerge --------------------------------------------------------------------------------

cMerge::cMerge(const cParameters& before_, const cParameters& after_, Vector earlierPlacement_)
    : before(before_), after(after_), earlierPlacement(earlierPlacement_) {
  pairer = HostNew<Pairing>();
}

cMerge::~cMerge() {
  HostDelete(pairer);
  HostFree(slots);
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
  for (const BaseObject* child = op->GetDown(); child; child = child->GetNext())
    if (StaysWhole(child) || HoldsUsersWork(child)) return true;
  return false;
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

Bool cMerge::CollectUsersLinks(const BaseObject* op, Bool usersWork) {
  for (const BaseObject* c = op->GetDown(); c; c = c->GetNext()) {
    const Bool held = usersWork || IsUsersObject(c) || IsLocked(c);
    anyUsersWork = anyUsersWork || held;
    if (held && !CollectLinks(c)) return false;
    for (const BaseTag* tag = c->GetFirstTag(); tag; tag = tag->GetNext()) {
      const Bool users = held || IsUsersTag(tag);
      anyUsersWork = anyUsersWork || users;
      if (users && !CollectLinks(tag)) return false;
    }
    if (!CollectUsersLinks(c, held)) return false;
  }
  return true;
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
  if ((used + 1) * 4 > slotCount * 3) {
    const Int grown = slotCount ? slotCount * 2 : 1024;
    auto* bigger = static_cast<Slot*>(HostAllocClear(grown * static_cast<Int>(sizeof(Slot)), __FILE__, __LINE__));
    if (!bigger) return false;
    for (Int i = 0; i < slotCount; ++i) {
      if (slots[i].fresh == 0) continue;
      Int k = static_cast<Int>(Mix(slots[i].fresh, 0) & static_cast<UInt64>(grown - 1));
      while (bigger[k].fresh != 0) k = (k + 1) & (grown - 1);
      bigger[k] = slots[i];
    }
    HostFree(slots);
    slots = bigger;
    slotCount = grown;
  }
  Int k = static_cast<Int>(Mix(id, 0) & static_cast<UInt64>(slotCount - 1));
  while (slots[k].fresh != 0 && slots[k].fresh != id) k = (k + 1) & (slotCount - 1);
  if (slots[k].fresh == 0) ++used;
  slots[k] = Slot{id, final};
  return true;
}

BaseObject* cMerge::Final(BaseObject* fresh) const {
  const UInt64 id = HostLinkIdOf(fresh);
  if (id == 0 || slotCount == 0) return nullptr;
  for (Int k = static_cast<Int>(Mix(id, 0) & static_cast<UInt64>(slotCount - 1)); slots[k].fresh != 0;
       k = (k + 1) & (slotCount - 1))
    if (slots[k].fresh == id) return slots[k].final;
  return nullptr;
}

Int32 cMerge::Plan(BaseObject* earlierRoot_, BaseObject* freshRoot_) {
  earlierRoot = earlierRoot_;
  freshRoot = freshRoot_;
  // Documents imported before the mark (or the tags' fingerprints) existed: everything below
  // the root counts as the import's (every tag of a kind the import makes).
  marked = HasMarkedObjectBelow(earlierRoot);
  stamped = HasImportTagBelow(earlierRoot);
  if (!pairer || !CollectUsersLinks(earlierRoot, false)) return RESULT_ERR_NO_MEMORY;
  std::sort(linkedByUser.begin(), linkedByUser.end());
  // What stays without a pair keeps what it links to (a kept instance its base), which may keep
  // more in turn: what stays is decided first, until nothing more does, then planned.
  deciding = anyUsersWork;
  for (Int known = -1; deciding && known != linkedByUser.GetCount();) {
    known = linkedByUser.GetCount();
    ForgetPlan();
    if (!PlanFamily(earlierRoot, freshRoot, true) || !CollectKeptLinks()) return RESULT_ERR_NO_MEMORY;
    std::sort(linkedByUser.begin(), linkedByUser.end());
  }
  deciding = false;
  ForgetPlan();
  if (!Remember(freshRoot, earlierRoot) || !PlanFamily(earlierRoot, freshRoot, true)) return RESULT_ERR_NO_MEMORY;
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
  const auto kindOf = [this](const BaseObject* c) {
    if (IsUsersObject(c)) return Pairing::Kind::Users;
    return IsLocked(c) ? Pairing::Kind::Locked : Pairing::Kind::Imported;
  };
  Pairing& pairing = *pairer;
  if (!pairing.Run(earlier, fresh, kindOf)) return false;
  const Int n = pairing.earlierChildren.GetCount();

  anchors.Flush();
  Int32 anchor = -1;
  for (Int i = 0; i < n; ++i) {
    BaseObject* c = pairing.earlierChildren[i];
    Int32 place = -2;
    if (pairing.pairOfEarlier[i] >= 0) {
      anchor = pairing.pairOfEarlier[i];
    } else if (pairing.kinds[i] == Pairing::Kind::Users) {
      place = anchor;
    } else if (pairing.kinds[i] == Pairing::Kind::Locked || HoldsUsersWork(c)) {
      place = anchor;
      if (!keptNames.Append(Kept{c, pairing.kinds[i] == Pairing::Kind::Locked})) return false;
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
        Placed p{nullptr, pairing.freshChildren[j], Step::MoveIn};
        if (i >= 0) {
          const Bool locked = pairing.kinds[i] == Pairing::Kind::Locked;
          p = Placed{pairing.earlierChildren[i], pairing.freshChildren[j], locked ? Step::Keep : Step::Refill};
        }
        return placed.Append(p) != nullptr;
      });
  if (!arranged || !families.Append(Family{earlier, first, placed.GetCount() - first, compensate})) return false;

  const Int last = placed.GetCount();
  for (Int k = first; k < last; ++k) {
    const Placed p = placed[k];
    Bool ok = true;
    if (p.step == Step::MoveIn)
      ok = deciding || MapSurviving(p.fresh);
    else if (p.step == Step::Keep && p.fresh)
      ok = deciding || MapLocked(p.earlier, p.fresh);
    else if (p.step == Step::Refill)
      ok = (deciding || (Remember(p.fresh, p.earlier) && PlanTags(p.earlier, p.fresh))) &&
           PlanFamily(p.earlier, p.fresh, true);
    else if (!StaysWhole(p.earlier))
      ok = PlanKeptForUser(p.earlier);
    if (!ok) return false;
  }
  return true;
}

Bool cMerge::PlanKeptForUser(BaseObject* earlier) {
  const Int first = placed.GetCount();
  for (BaseObject* c = earlier->GetDown(); c; c = c->GetNext()) {
    if (StaysWhole(c) || HoldsUsersWork(c)) {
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
  Bool arranged = true;
  if (!usersTags) {
    for (Int j = 0; arranged && j < m; ++j) arranged = freshTag(j);
  } else {
    arranged = Arrange(
        anchors, m, [&](Int32 i) { return tags.Append(PlannedTag{oldTags[i], nullptr, false}) != nullptr; }, freshTag);
  }
  return arranged && refills.Append(Refill{earlier, fresh, first, tags.GetCount() - first, copyState}) != nullptr;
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
  // Paired by type and name already.
  if (earlier->GetRelPos() != fresh->GetRelPos() || earlier->GetRelRot() != fresh->GetRelRot() ||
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
  // The edges the import breaks follow from the geometry and the tag's settings.
  if (fresh->GetType() == Tphong) return sameGeometry;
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
  if (!pairing.Run(earlier, fresh, kindOf)) return false;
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
  }
  for (const Placed& p : placed)
    if (p.step == Step::MoveIn) Relink(p.fresh);

  for (const Kept& k : keptNames)
    ConsolePrintString(String(k.locked ? "Locked object kept: " : "User object kept: ") + k.op->GetName());
  earlierRoot->Message(MSG_UPDATE);
}
