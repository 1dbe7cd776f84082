#include "KOVEX_import_c4d_MergePlan.h"

#include <algorithm>
#include <cstring>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_MergePairing.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_Tags.h"
#include "KOVEX_import_c4d_TreeWalk.h"
#include "Zenkit_OutOfMemory.h"
#include "host/container.h"
#include "host/material.h"
#include "host/polygon.h"

namespace {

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

// The NoSort tag the sorter reads on op, when the user put it there.
const BaseTag* UsersNoSort(const cUsersWork& work, const BaseObject* op) {
  const BaseTag* tag = op->GetTag(ID_TAG_SORT);
  return tag && work.IsUsersTag(tag) ? tag : nullptr;
}

Bool KeepsChildrensOrder(const BaseObject* op) {
  const BaseTag* tag = op->GetTag(ID_TAG_SORT);
  return tag && tag->GetDataInstance()->GetBool(NOSORT_CHILDREN, false);
}

}  // namespace

// ---- The plan ------------------------------------------------------------------------------

cMergePlan::~cMergePlan() {
  for (BaseTag* tag : resizedTags) BaseTag::Free(tag);  // a plan never carried out
}

Bool cMergePlan::Remember(BaseObject* fresh, BaseObject* final) {
  const UInt64 id = HostLinkIdOf(fresh);
  return id == 0 || finals.Append(FinalOf{id, final}) != nullptr;
}

Bool cMergePlan::IndexFinals() {
  if (!finalIndex.Reset(finals.GetCount())) return false;
  const auto idAt = [this](Int32 k) { return finals[k].id; };
  for (Int k = 0; k < finals.GetCount(); ++k) finalIndex.SlotOf(finals[k].id, idAt) = static_cast<Int32>(k);  // the later wins
  return true;
}

BaseObject* cMergePlan::Final(BaseObject* fresh) const {
  const UInt64 id = HostLinkIdOf(fresh);
  const Int32 k = id != 0 ? finalIndex.Find(id, [this](Int32 at) { return finals[at].id; }) : -1;
  return k >= 0 ? finals[k].object : nullptr;
}

BaseTag* cMergePlan::Replacement(const BaseTag* earlier) const {
  const auto it = std::lower_bound(retagged.begin(), retagged.end(), earlier,
                                   [](const std::pair<BaseTag*, BaseTag*>& r, const BaseTag* t) { return r.first < t; });
  return it != retagged.end() && it->first == earlier ? it->second : nullptr;
}

void cMergePlan::Forget() {
  claimed.Flush();
  placed.Flush();
  families.Flush();
  refills.Flush();
  tags.Flush();
  removals.Flush();
  keptNames.Flush();
  rebreak.Flush();
}

// ---- Planning ------------------------------------------------------------------------------

using Step = cMergePlan::Step;
using Placed = cMergePlan::Placed;
using Family = cMergePlan::Family;
using Refill = cMergePlan::Refill;
using PlannedTag = cMergePlan::PlannedTag;
using Kept = cMergePlan::Kept;

cMergePlanner::cMergePlanner(const cParameters& before_, const cParameters& after_, cMergePlan& plan_)
    : before(before_), after(after_), plan(plan_) {
  pairer = HostNew<cMergePairing>();
}

cMergePlanner::~cMergePlanner() { HostDelete(pairer); }

Bool cMergePlanner::HoldsUsersWork(const BaseObject* op) const {
  if (work.IsLinkedByUser(op)) return true;
  for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
    if (work.IsUsersTag(tag)) return true;
  for (const BaseObject* child = op->GetDown(); child; child = child->GetNext()) {
    if (IsLockedOut(child)) return true;
    // What moves to its record's new parent takes the user's work below it and links to it along.
    if (MovesAway(child)) continue;
    if (work.StaysWhole(child) || HoldsUsersWork(child)) return true;
  }
  return false;
}

Bool cMergePlanner::MovesAway(const BaseObject* op) const {
  return partners.PartnerOf(op) && !work.IsUsersObject(op) && !work.StandsLocked(op);
}

Bool cMergePlanner::CollectKeptLinks() {
  // Objects kept for what they hold: their own links and their tags' (what is below them is
  // placed on its own); objects kept whole for a link to them: all of them. The user's own
  // and locked objects were read at the start.
  for (const Placed& p : plan.placed) {
    if (p.step != Step::Keep || p.fresh || work.IsUsersObject(p.earlier) || work.IsLockedObject(p.earlier)) continue;
    if (!work.AddLinksFrom(p.earlier, work.IsLinkedByUser(p.earlier) || IsLockedOut(p.earlier))) return false;
  }
  return true;
}

Bool cMergePlanner::LeavesUnpaired() const {
  if (plan.removals.GetCount() > 0) return true;
  for (const Placed& p : plan.placed)
    if (p.step == Step::MoveIn || (!p.fresh && !work.IsUsersObject(p.earlier))) return true;
  return false;
}

Bool cMergePlanner::AllMovesClaimed() {
  std::sort(plan.claimed.begin(), plan.claimed.end());
  // The fresh objects that locked ones stand for: nothing below them is planned. One left out
  // for want of memory ends the update, since the host counted the failure.
  maxon::BaseArray<const BaseObject*> locks;
  for (const Placed& p : plan.placed)
    if (p.step == Step::Keep && p.fresh) locks.Append(p.fresh);
  for (const auto& pair : lockedElsewhere) locks.Append(pair.second);
  std::sort(locks.begin(), locks.end());
  const auto belowLock = [&](const BaseObject* fresh) {
    for (const BaseObject* up = fresh ? fresh->GetUp() : nullptr; up; up = up->GetUp())
      if (Holds(locks, up)) return true;
    return false;
  };
  Bool all = true;
  for (BaseObject* op : away) {
    if (Holds(plan.claimed, op)) continue;
    // Its record's parent was not planned: it moves in whole, or stands below a locked object,
    // which leaves it no place; there it stays where it is rather than go.
    if (belowLock(partners.PartnerOf(op))) lockedOut.Append(op);
    partners.Unpair(op);
    all = false;
  }
  // So does one below an object that goes.
  const auto stays = [&](BaseObject* op) {
    BaseObject* partner = partners.PartnerOf(op);
    if (!partner || !belowLock(partner) || Holds(plan.claimed, op)) return false;
    lockedOut.Append(op);
    partners.Unpair(op);
    all = false;
    return false;
  };
  if (locks.GetCount() > 0 && partners.Any())
    for (BaseObject* op : plan.removals) AnyBelow(op, stays);
  std::sort(lockedOut.begin(), lockedOut.end());
  return all;
}

Bool cMergePlanner::IsLockedOut(const BaseObject* op) const {
  return Holds(lockedOut, op);
}

Bool cMergePlanner::FindCopies(Bool& settled) {
  maxon::BaseArray<UInt64> paired;
  const auto pairedSelf = [&](const BaseObject* earlier) {
    return !work.FirstOfItsSelf(earlier) || paired.Append(ImportSelfOf(earlier)) != nullptr;
  };
  for (const Placed& p : plan.placed)
    if (p.earlier && p.fresh && !pairedSelf(p.earlier)) return false;
  for (const auto& pair : lockedElsewhere)
    if (!pairedSelf(pair.first)) return false;
  std::sort(paired.begin(), paired.end());
  // A record built anew stands for its self from now on: an earlier object of that self that
  // stays for the user's work (one that could not follow its record, a copy beside it) is the
  // user's now, as the next update would find.
  maxon::BaseArray<UInt64> builtAnew;
  for (const Placed& p : plan.placed)
    if (!p.earlier && p.fresh) {
      Bool appended = builtAnew.Append(ImportSelfOf(p.fresh)) != nullptr;
      AnyBelow(p.fresh, [&](BaseObject* below) {
        appended = appended && builtAnew.Append(ImportSelfOf(below)) != nullptr;
        return false;
      });
      if (!appended) return false;
    }
  std::sort(builtAnew.begin(), builtAnew.end());
  const auto isCopy = [&](const BaseObject* op) {
    const BaseObject* first = work.FirstOfItsSelf(op);
    return first && (first != op || Holds(paired, ImportSelfOf(op)));
  };
  const auto selfBuiltAnew = [&](const BaseObject* op) {
    const UInt64 self = ImportSelfOf(op);
    return self != 0 && Holds(builtAnew, self);
  };
  // One that goes to its record's new parent pairs there: no copy, whatever stands beside it.
  const auto claimed = [&](const BaseObject* op) {
    return Holds(plan.claimed, op);
  };
  maxon::BaseArray<BaseObject*> found;
  Bool ok = true;
  const auto note = [&](BaseObject* op, Bool stays) {
    if (work.StaysWhole(op) || claimed(op) || !(isCopy(op) || (stays && selfBuiltAnew(op)))) return false;
    ok = ok && found.Append(op) != nullptr;
    return true;
  };
  // What goes, and what below it: a copy the user put there is kept.
  // (One whose self a record built anew takes goes with nothing of the user's in it.)
  for (BaseObject* op : plan.removals) {
    if (note(op, false)) continue;
    AnyBelow(
        op,
        [&](BaseObject* below) {
          note(below, false);
          return false;
        },
        [&](BaseObject* below) { return !work.StaysWhole(below) && !isCopy(below) && !claimed(below); });
  }
  for (const Placed& p : plan.placed)
    if (p.step == Step::Keep && !p.fresh && !work.IsLockedObject(p.earlier)) note(p.earlier, true);
  for (BaseObject* op : found) {
    if (!plan.copies.Append(op) || !work.AddCopy(op)) return false;
    settled = false;
  }
  return ok;
}

Bool cMergePlanner::MapPlan() {
  // Which object stands for each fresh one first: the tags' links compare with it.
  if (!plan.Remember(plan.freshRoot, plan.earlierRoot)) return false;
  for (const Placed& p : plan.placed) {
    Bool ok = true;
    if (p.step == Step::MoveIn)
      ok = MapSurviving(p.fresh);
    else if (p.step == Step::Keep && p.fresh)
      ok = MapLocked(p.earlier, p.fresh);
    else if (p.step == Step::Refill)
      ok = plan.Remember(p.fresh, p.earlier);
    if (!ok) return false;
  }
  for (const auto& [earlier, fresh] : lockedElsewhere)
    if (!MapLocked(earlier, fresh)) return false;
  if (!plan.IndexFinals()) return false;
  return VisitPrefetched(
      plan.placed.GetCount(),
      [this](Int k) {
        const Placed& p = plan.placed[k];
        if (p.step != Step::Refill) return;
        PrefetchObject(p.earlier);
        PrefetchObject(p.fresh);
      },
      [this](Int k) {
        const Placed& p = plan.placed[k];
        return p.step != Step::Refill || PlanTags(p.earlier, p.fresh);
      });
}

Int32 cMergePlanner::Plan(BaseObject* earlierRoot, BaseObject* freshRoot) {
  plan.earlierRoot = earlierRoot;
  plan.freshRoot = freshRoot;
  if (!pairer || !work.Read(earlierRoot)) return RESULT_ERR_NO_MEMORY;
  pairer->separator = after.nameSeparator;
  // What stays without a pair keeps what it links to (a kept instance its base), which may keep
  // more in turn, and a partner whose new parent no plan reaches pairs no more: the plan is
  // made again until neither changes it. Records under other parents are only looked for once
  // a plan leaves something without a pair (an unchanged tree pairs all in place).
  for (Bool settled = false, looked = false; !settled;) {
    plan.Forget();
    away.Flush();
    lockedElsewhere.Flush();
    if (!PlanFamily(earlierRoot, freshRoot, true)) return RESULT_ERR_NO_MEMORY;
    if (!looked && LeavesUnpaired()) {
      looked = true;
      if (!partners.Find(earlierRoot, freshRoot, work)) return RESULT_ERR_NO_MEMORY;
      if (partners.Any()) continue;
    }
    settled = AllMovesClaimed();
    if (!FindCopies(settled)) return RESULT_ERR_NO_MEMORY;
    if (work.Any()) {
      if (!CollectKeptLinks()) return RESULT_ERR_NO_MEMORY;
      settled = work.SettleLinks() && settled;
    }
  }
  if (!MapPlan()) return RESULT_ERR_NO_MEMORY;
  for (Refill& r : plan.refills) {
    Settle(r);
    // A fresh tag that replaces one the user's work links to takes those links over.
    for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k) {
      const PlannedTag& t = plan.tags[k];
      if (t.fresh && t.earlier && work.IsTagLinkedByUser(t.earlier) && !plan.retagged.Append({t.earlier, t.tag}))
        return RESULT_ERR_NO_MEMORY;
    }
    if (r.copyState)
      if (const Int32 code = CheckLinks(static_cast<BaseList2D*>(r.fresh))) return code;
    for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k)
      if (plan.tags[k].fresh)
        if (const Int32 code = CheckLinks(static_cast<BaseList2D*>(plan.tags[k].tag))) return code;
  }
  std::sort(plan.retagged.begin(), plan.retagged.end());
  for (const Placed& p : plan.placed) {
    if (p.step != Step::MoveIn) continue;
    if (const Int32 code = CheckLinks(p.fresh)) return code;
  }
  return RESULT_OK;
}

// The final order of a list: the fresh items in their order, and each earlier item that stays
// without a pair right after the nearest earlier item before it that has a place. anchorOf
// holds per earlier item that place (the index of a fresh item, -1 first, -2: it goes).
template <typename EmitEarlier, typename EmitFresh>
Bool cMergePlanner::Arrange(const maxon::BaseArray<Int32>& anchorOf, Int freshCount, EmitEarlier emitEarlier,
                            EmitFresh emitFresh) {
  if (!FillArray(starts, freshCount + 2, 0)) return false;
  Int kept = 0;
  for (Int i = 0; i < anchorOf.GetCount(); ++i)
    if (anchorOf[i] >= -1) {
      ++starts[anchorOf[i] + 2];
      ++kept;
    }
  if (!FillArray(order, kept, 0)) return false;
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

Bool cMergePlanner::PlanFamily(BaseObject* earlier, BaseObject* fresh, Bool compensate) {
  if (!earlier->GetDown() && !fresh->GetDown()) return true;  // nothing to pair or place
  using Kind = cMergePairing::Kind;
  const auto kindOf = [this, fresh](const BaseObject* c) {
    if (work.IsUsersObject(c)) return Kind::Users;
    const Bool locked = work.StandsLocked(c);
    const BaseObject* partner = partners.PartnerOf(c);
    if (partner && partner->GetUp() != fresh) return locked ? Kind::LockedElsewhere : Kind::Away;
    return locked ? Kind::Locked : Kind::Imported;
  };
  const auto elsewhereOf = [this, earlier](const BaseObject* c) {
    BaseObject* partner = partners.PartnerOf(c);
    return partner && partner->GetUp() != earlier ? partner : nullptr;
  };
  cMergePairing& pairing = *pairer;
  if (!pairing.Run(earlier, fresh, kindOf, elsewhereOf)) return false;
  const Int n = pairing.earlierChildren.GetCount();

  // The sorter leaves the children of a NoSort-tagged parent in the order they stand and a
  // child the user tagged NoSort where the user put it: those stay where they stand, what is new
  // follows. (Below a NoSort tag of the import's that is so only once the order is not the file's.)
  Bool usersOrder = KeepsChildrensOrder(earlier) && UsersNoSort(work, earlier);
  if (KeepsChildrensOrder(earlier) && !usersOrder)
    for (Int i = 0, last = -1; i < n && !usersOrder; ++i)
      if (pairing.pairOfEarlier[i] >= 0) {
        usersOrder = pairing.pairOfEarlier[i] < last;
        last = pairing.pairOfEarlier[i];
      }
  const auto staysPut = [&](Int i) {
    const BaseObject* c = pairing.earlierChildren[i];
    return pairing.pairOfEarlier[i] >= 0 && (usersOrder || (work.CarriesNoSort(c) && UsersNoSort(work, c)));
  };
  anchors.Flush();
  Int32 anchor = -1;
  for (Int i = 0; i < n; ++i) {
    BaseObject* c = pairing.earlierChildren[i];
    Int32 place = -2;
    const Kind kind = pairing.kinds[i];
    if (staysPut(i)) {
      place = anchor;
    } else if (pairing.pairOfEarlier[i] >= 0) {
      anchor = pairing.pairOfEarlier[i];
    } else if (kind == Kind::Users || kind == Kind::LockedElsewhere) {
      place = anchor;
    } else if (kind == Kind::Away) {
      if (!away.Append(c)) return false;
    } else if (IsLockedOut(c)) {
      place = anchor;
      if (!plan.keptNames.Append(Kept{c, kind == Kind::Locked, true})) return false;
    } else if (kind == Kind::Locked || HoldsUsersWork(c)) {
      place = anchor;
      if (!plan.keptNames.Append(Kept{c, kind == Kind::Locked})) return false;
    } else if (!plan.removals.Append(c)) {
      return false;
    }
    if (!anchors.Append(place)) return false;
  }

  const auto placeFresh = [&](Int j) {
    const Int32 i = pairing.pairOfFresh[j];
    BaseObject* f = pairing.freshChildren[j];
    if (BaseObject* moved = pairing.elsewhere[j]) return PlaceMoved(moved, f);
    Placed p{nullptr, f, Step::MoveIn};
    if (i >= 0) {
      const Bool locked = pairing.kinds[i] == Kind::Locked;
      p = Placed{pairing.earlierChildren[i], f, locked ? Step::Keep : Step::Refill};
    }
    return plan.placed.Append(p) != nullptr;
  };
  const Int first = plan.placed.GetCount();
  Bool arranged = true;
  if (usersOrder) {
    // What stays first, in the user's order; what is new after it, in the file's.
    for (Int i = 0; arranged && i < n; ++i)
      if (anchors[i] >= -1)
        arranged = staysPut(i) ? placeFresh(pairing.pairOfEarlier[i])
                               : plan.placed.Append(Placed{pairing.earlierChildren[i], nullptr, Step::Keep}) != nullptr;
    for (Int j = 0; arranged && j < pairing.freshChildren.GetCount(); ++j)
      if (pairing.pairOfFresh[j] < 0) arranged = placeFresh(j);
  } else {
    arranged = Arrange(
        anchors, pairing.freshChildren.GetCount(),
        [&](Int32 i) {
          if (staysPut(i)) return placeFresh(pairing.pairOfEarlier[i]);
          return plan.placed.Append(Placed{pairing.earlierChildren[i], nullptr, Step::Keep}) != nullptr;
        },
        [&](Int j) {
          const Int32 i = pairing.pairOfFresh[j];
          return (i >= 0 && staysPut(i)) || placeFresh(j);
        });
  }
  if (!arranged || !plan.families.Append(Family{earlier, first, plan.placed.GetCount() - first, compensate}))
    return false;

  const Int last = plan.placed.GetCount();
  for (Int k = first; k < last; ++k) {
    const Placed p = plan.placed[k];
    Bool ok = true;
    if (p.step == Step::Refill)
      ok = PlanFamily(p.earlier, p.fresh, true);
    else if (p.step == Step::MoveIn)
      ok = PlanMovedIn(p.fresh);
    else if (p.step == Step::Keep && !p.fresh && !work.StaysWhole(p.earlier) && !IsLockedOut(p.earlier))
      ok = PlanKeptForUser(p.earlier);
    if (!ok) return false;
  }
  return true;
}

Bool cMergePlanner::PlaceMoved(BaseObject* moved, BaseObject* fresh) {
  // A locked one stays where it is and stands for the record there.
  if (work.StandsLocked(moved)) return lockedElsewhere.Append(std::make_pair(moved, fresh)) != nullptr;
  return plan.claimed.Append(moved) && plan.placed.Append(Placed{moved, fresh, Step::Refill});
}

Bool cMergePlanner::PlanMovedIn(BaseObject* fresh) {
  if (!partners.Any() || !AnyBelow(fresh, [this](const BaseObject* op) { return partners.PartnerOf(op) != nullptr; }))
    return true;  // it moves in whole
  // Its children move in with it, but a record's earlier object takes the place of the fresh one.
  const Int first = plan.placed.GetCount();
  for (BaseObject* c = fresh->GetDown(); c; c = c->GetNext()) {
    BaseObject* moved = partners.PartnerOf(c);
    if (moved ? !PlaceMoved(moved, c) : !plan.placed.Append(Placed{nullptr, c, Step::MoveIn})) return false;
  }
  const Int last = plan.placed.GetCount();
  if (!plan.families.Append(Family{fresh, first, last - first, false})) return false;
  for (Int k = first; k < last; ++k) {
    const Placed p = plan.placed[k];
    if (!(p.step == Step::Refill ? PlanFamily(p.earlier, p.fresh, true) : PlanMovedIn(p.fresh))) return false;
  }
  return true;
}

Bool cMergePlanner::PlanKeptForUser(BaseObject* earlier) {
  const Int first = plan.placed.GetCount();
  for (BaseObject* c = earlier->GetDown(); c; c = c->GetNext()) {
    if (MovesAway(c)) {
      if (!away.Append(c)) return false;  // it moves to its record's new parent
    } else if (IsLockedOut(c)) {
      if (!plan.placed.Append(Placed{c, nullptr, Step::Keep}) || !plan.keptNames.Append(Kept{c, false, true}))
        return false;
    } else if (work.StaysWhole(c) || HoldsUsersWork(c)) {
      if (!plan.placed.Append(Placed{c, nullptr, Step::Keep})) return false;
    } else if (!plan.removals.Append(c)) {
      return false;
    }
  }
  const Int last = plan.placed.GetCount();
  if (!plan.families.Append(Family{earlier, first, last - first, false})) return false;
  for (Int k = first; k < last; ++k) {
    BaseObject* c = plan.placed[k].earlier;
    if (!work.StaysWhole(c) && !IsLockedOut(c) && !PlanKeptForUser(c)) return false;
  }
  return true;
}

Bool cMergePlanner::MapLocked(BaseObject* earlier, BaseObject* fresh) {
  // What the fresh tree links to inside a locked object is found in what the user kept.
  if (!plan.Remember(fresh, earlier)) return false;
  const auto kindOf = [this](const BaseObject* c) {
    return work.IsUsersObject(c) ? cMergePairing::Kind::Users : cMergePairing::Kind::Imported;
  };
  cMergePairing& pairing = *pairer;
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

Bool cMergePlanner::MapSurviving(BaseObject* fresh) {
  Bool ok = true;
  ForSubtree(fresh, [&](BaseObject* op) { ok = ok && plan.Remember(op, op); });
  return ok;
}

Int32 cMergePlanner::CheckLinks(BaseList2D* element) {
  Int32 code = RESULT_OK;
  ForEachLink(*element->GetDataInstance(), [&](const GeData& value) {
    auto* target = dynamic_cast<BaseObject*>(value.GetLink());
    if (!target || plan.Final(target)) return;
    BaseObject* top = target;
    while (top->GetUp()) top = top->GetUp();
    if (top == plan.freshRoot) code = RESULT_ERR_INSTANCE_BASE;  // it would point nowhere
  });
  return code;
}

Int32 cMergePlanner::CheckLinks(BaseObject* op) {
  Int32 code = RESULT_OK;
  ForSubtree(op, [&](BaseObject* object) {
    ForObjectAndTags(object, [&](BaseList2D* element) {
      if (code == RESULT_OK) code = CheckLinks(element);
    });
  });
  return code;
}

// ---- Tags of a refilled object -------------------------------------------------------------

Bool cMergePlanner::PlanTags(BaseObject* earlier, BaseObject* fresh) {
  // Whether the fresh object's own state is the earlier one's.
  const Bool copyState = !SameState(earlier, fresh);
  if (!earlier->GetFirstTag() && !fresh->GetFirstTag())
    return plan.refills.Append(Refill{earlier, fresh, plan.tags.GetCount(), 0, copyState}) != nullptr;
  TagsOf(earlier, oldTags);
  TagsOf(fresh, newTags);
  const Int m = newTags.GetCount();
  if (!FillArray(pairOfNewTag, m, -1) || !FillArray(sameTag, m, 0)) return false;

  // The import's earlier tags pair with the fresh ones of their type, in order. A pair the
  // import made alike again keeps the earlier tag; else a setting the user changed stays.
  anchors.Flush();
  Int32 anchor = -1;
  Bool usersTags = false;
  for (Int i = 0; i < oldTags.GetCount(); ++i) {
    BaseTag* old = oldTags[i];
    Int32 place = -2;
    if (work.IsUsersTag(old)) {
      place = anchor;
      usersTags = true;
    } else {
      Bool paired = false;
      for (Int j = 0; j < m && !paired; ++j) {
        if (pairOfNewTag[j] >= 0 || newTags[j]->GetType() != old->GetType()) continue;
        paired = true;
        pairOfNewTag[j] = static_cast<Int32>(i);
        anchor = static_cast<Int32>(j);
        if (SameTag(old, newTags[j], !copyState)) {
          sameTag[j] = 1;
        } else if (work.Fingerprinted() && (!IsTagAsImported(old) || !AreTagLinksAsImported(old)) &&
                   !KeepUsersSettings(old, newTags[j], fresh)) {
          return false;
        }
      }
      // One the update no longer makes here whose links the user set stays as the user's (the
      // material the user gave an object, when an option moves the materials to its group).
      if (!paired && !AreTagLinksAsImported(old)) {
        place = anchor;
        usersTags = true;
      }
    }
    if (!anchors.Append(place)) return false;
  }

  const Int first = plan.tags.GetCount();
  Bool tagsStay = !usersTags && oldTags.GetCount() == m;
  for (Int j = 0; tagsStay && j < m; ++j) tagsStay = sameTag[j] && pairOfNewTag[j] == j;
  if (tagsStay) return plan.refills.Append(Refill{earlier, fresh, first, 0, copyState, true}) != nullptr;
  const auto freshTag = [&](Int j) {
    BaseTag* pair = pairOfNewTag[j] >= 0 ? oldTags[pairOfNewTag[j]] : nullptr;
    const PlannedTag planned = sameTag[j] ? PlannedTag{pair, nullptr, false} : PlannedTag{newTags[j], pair, true};
    return plan.tags.Append(planned) != nullptr;
  };
  const auto usersTag = [&](Int32 i) {
    BaseTag* sized = SizedToPolygons(oldTags[i], fresh);
    return sized && plan.tags.Append(PlannedTag{sized, nullptr, sized != oldTags[i]}) != nullptr;
  };
  Bool arranged = true;
  if (!usersTags) {
    for (Int j = 0; arranged && j < m; ++j) arranged = freshTag(j);
  } else {
    arranged = Arrange(anchors, m, usersTag, freshTag);
  }
  return arranged && plan.refills.Append(Refill{earlier, fresh, first, plan.tags.GetCount() - first, copyState}) != nullptr;
}

BaseTag* cMergePlanner::SizedToPolygons(BaseTag* tag, const BaseObject* fresh) {
  if (tag->GetType() != Tuvw || fresh->GetType() != Opolygon) return tag;
  const auto* uvw = static_cast<const UVWTag*>(tag);
  const Int32 count = static_cast<const PolygonObject*>(fresh)->GetPolygonCount();
  if (uvw->GetDataCount() == count) return tag;
  // The entries of the polygons both counts have stay; new polygons get empty ones.
  UVWTag* sized = UVWTag::Alloc(count);
  if (!sized) return nullptr;
  if (!plan.resizedTags.Append(sized)) {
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

Bool cMergePlanner::KeepUsersSettings(const BaseTag* old, BaseTag* tag, BaseObject* owner) {
  // A setting the user changed stays, unless this update changed the option behind it. Links
  // are the file's unless the user set them (the user's work keeps what they lead to).
  const BaseContainer fresh = tag->GetData();
  BaseContainer merged = old->GetData();
  const Bool usersLinks = !AreTagLinksAsImported(old);
  for (Int k = 0;; ++k) {
    const Int32 id = fresh.GetIndexId(k);
    const GeData* value = fresh.GetIndexData(k);
    if (id == -1 || !value) break;
    const Bool link = id == ID_IMPORT_KEY || value->GetType() == DA_ALIASLINK;
    if (id == ID_IMPORT_MARK || (link && !usersLinks) || !merged.GetDataPointer(id) ||
        OptionChanged(tag->GetType(), id, before, after))
      merged.SetData(id, *value);
  }
  tag->SetData(merged);
  // Edges broken at the option's angle are broken again at the user's.
  const Bool angleKept = merged.GetFloat(PHONGTAG_PHONG_ANGLE) != fresh.GetFloat(PHONGTAG_PHONG_ANGLE);
  return tag->GetType() != Tphong || !angleKept || plan.rebreak.Append(owner) != nullptr;
}

Bool cMergePlanner::SameSettings(const BaseContainer& earlier, const BaseContainer& fresh) const {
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
    auto* object = dynamic_cast<BaseObject*>(target);
    BaseObject* final = object ? plan.Final(object) : nullptr;
    if (!final || a->GetLink() != final) return false;
  }
  return true;
}

Bool cMergePlanner::SameState(const BaseObject* earlier, const BaseObject* fresh) const {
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

Bool cMergePlanner::SameTag(const BaseTag* earlier, const BaseTag* fresh, Bool sameGeometry) const {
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

void cMergePlanner::Settle(Refill& r) {
  for (Int k = r.firstTag; k < r.firstTag + r.tagCount; ++k) {
    PlannedTag& planned = plan.tags[k];
    if (planned.earlier && SameTag(planned.earlier, planned.tag, !r.copyState))
      planned = PlannedTag{planned.earlier, nullptr, false};
  }
}

