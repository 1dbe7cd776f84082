// The update's merge. An update builds the new file the way a first import would, under a root
// of its own outside the document (the fresh tree), and only when that has succeeded merges it
// into the earlier import (the earlier tree). So a failed or cancelled update changes nothing,
// and what it leaves is a first import of the new file plus what the user locked or added.
//
// Every fresh object is paired with the earlier object standing for the same record: under
// another parent where that record is the only one of its type and key (or type, key and name)
// on both sides, and the earlier object moves there; else under each pair of parents by its
// import key (whatever name the object carries), then by type and name in order among those
// the import made. A locked object stands for the record of its type and name under its
// parent where there is one such record, else only for the record of its key; the target of
// a locked object counts as locked. Then:
// - an earlier object paired with a fresh one takes the fresh one's state and tags and keeps
//   its identity (links to it), its hidden state, the user's tags and what is below it;
// - a locked earlier object stays as it is, in place of its fresh pair;
// - a fresh object without a pair moves in, with everything below it;
// - an earlier object of the import without a pair goes, unless something of the user's is
//   below it or on it (a lock, an object or tag of the user, another import): it then stays;
//   one that the user's work anywhere in the document or another kept object links to (an
//   instance the user locked shows it) stays whole;
// - the user's own objects and other imports stay as they are.
// Siblings stand in the fresh tree's order, and each object kept from the earlier tree right
// after the earlier sibling it followed. Tags alike: the fresh object's tags replace the earlier
// import's, a setting the user changed stays unless the update changed the option behind it,
// and the user's own tags keep their places (one holding an entry per polygon sized to the
// object's new polygons).
#pragma once
#include <utility>

#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Map.h"
#include "host/memory.h"
#include "host/scene.h"
#include "host/string.h"

// A key of the merge's maps that is already 64 bits of its own (an address, a link id, a hash).
struct MergeKey {
  UInt64 value;
};
template <>
struct ZenkitKeyTraits<MergeKey> {
  static UInt64 Hash(MergeKey key) {
    UInt64 h = key.value ^ (key.value >> 31);
    h *= 0x7fb5d329728ea185ULL;
    return h ^ (h >> 27);
  }
  static Bool Match(MergeKey a, MergeKey b) { return a.value == b.value; }
};

class cMerge {
 public:
  // before: the options the earlier import kept in its product tag; after: this update's.
  cMerge(const cParameters& before, const cParameters& after, Vector earlierPlacement);
  ~cMerge();
  cMerge(const cMerge&) = delete;
  cMerge& operator=(const cMerge&) = delete;

  // Pairs the two trees and readies the fresh one; the earlier tree and the document do not
  // change. 0, or the result code of a merge that cannot be made: a fresh instance whose base
  // has no place (the user locked the group that would hold it), or no memory.
  Int32 Plan(BaseObject* earlierRoot, BaseObject* freshRoot);
  // Carries the plan out. Nothing here can fail. (An undo step of the earlier root taken before
  // the plan takes the whole merge back.) What is left of the fresh tree is the caller's to free.
  void Commit();

  // After Plan: the object that stands for a fresh object once the merge is done.
  BaseObject* Final(BaseObject* fresh) const;
  // After Plan: fresh objects whose phong edges must be broken again, at the angle the user
  // kept in their phong tag, before the commit.
  const maxon::BaseArray<BaseObject*>& PhongToBreakAgain() const { return rebreak; }
  // After Commit: how many earlier objects went.
  Int32 RemovedCount() const { return removed; }

 private:
  enum class Step : Int32 { Keep, Refill, MoveIn };
  struct Placed {
    BaseObject* earlier;  // null: the fresh object moves in
    BaseObject* fresh;    // null: the earlier object stays as it is
    Step step;
  };
  struct Family {
    BaseObject* parent;  // an earlier object, or a fresh one that moves in
    Int first, count;    // its children in their final order, in `placed`
    Bool compensate;     // kept children hold their place in the world when the root moves
  };
  struct Refill {
    BaseObject* earlier;
    BaseObject* fresh;
    Int firstTag, tagCount;  // its tags in their final order, in `tags`
    Bool copyState;          // the fresh object's own state differs from the earlier one's
  };
  // A tag in its object's final order: one of the user's, a fresh one, or the earlier import's
  // tag of the same settings and data, which stays in place of its fresh pair.
  struct PlannedTag {
    BaseTag* tag;
    BaseTag* earlier;  // the earlier import's tag paired with a fresh one; null otherwise
    Bool fresh;
  };
  struct Kept {
    BaseObject* op;
    Bool locked;
  };
  class Pairing;

  // Pairs the objects of each type and key (or type, key and name) that is found once on
  // each side, wherever they stand: partners.
  Bool FindPartners();
  BaseObject* PartnerOf(const BaseObject* op) const;
  // Whether the plan moves a fresh object in or leaves an earlier one of the import unpaired.
  Bool LeavesUnpaired() const;
  // Decides what becomes of the children of the two (and below): pairs, keeps, removes, moves.
  Bool PlanFamily(BaseObject* earlier, BaseObject* fresh, Bool compensate);
  Bool PlanKeptForUser(BaseObject* earlier);
  // A fresh object moving in takes the earlier objects of records the file moved below it.
  Bool PlanMovedIn(BaseObject* fresh);
  // Plans an earlier object in the place of the fresh one its record stands for now.
  Bool PlaceMoved(BaseObject* moved, BaseObject* fresh);
  // A partner that no plan moves (its new parent is not planned) pairs no more: false when
  // there was one, and the plan must be made again.
  Bool AllMovesClaimed();
  // Once the plan stands: which object stands for each fresh one, and the tags of each pair.
  Bool MapPlan();
  // Locked, or the target of a locked object.
  Bool StandsLocked(const BaseObject* op) const;
  Bool PlanTags(BaseObject* earlier, BaseObject* fresh);
  // A tag of the user's on a refilled object, or, where it holds an entry per polygon of a
  // count the fresh object no longer has, a copy sized to the fresh polygons that takes its
  // place (resizedTags). Null: no memory.
  BaseTag* SizedToPolygons(BaseTag* tag, const BaseObject* fresh);
  Bool KeepUsersSettings(const BaseTag* old, BaseTag* tag, BaseObject* owner);
  // Once every pair is known: which fresh states and tags differ from the earlier ones they
  // stand for (the rest of the earlier import stays untouched).
  void Settle(Refill& refill);
  Bool SameSettings(const BaseContainer& earlier, const BaseContainer& fresh) const;
  Bool SameState(const BaseObject* earlier, const BaseObject* fresh) const;
  // sameGeometry: the objects carrying the two have the same points and polygons.
  Bool SameTag(const BaseTag* earlier, const BaseTag* fresh, Bool sameGeometry) const;
  template <typename EmitEarlier, typename EmitFresh>
  Bool Arrange(const maxon::BaseArray<Int32>& anchorOf, Int freshCount, EmitEarlier emitEarlier, EmitFresh emitFresh);
  Bool MapLocked(BaseObject* earlier, BaseObject* fresh);
  Bool MapSurviving(BaseObject* fresh);
  Bool HoldsUsersWork(const BaseObject* op) const;
  // The user's own objects, locked ones and what the user's work links to stay as they are,
  // with everything below them.
  Bool StaysWhole(const BaseObject* op) const;
  Bool IsLinkedByUser(const BaseObject* op) const;
  // Adds what the element links to, and is not known yet, to linkedByUser.
  Bool CollectLinks(const BaseList2D* element);
  // Gathers into linkedByUser what links from below op lead to out of the user's work: a
  // locked object or one of the user's, with all below it (usersWork), or a tag of the user's;
  // notes in anyUsersWork whether there is any.
  Bool CollectUsersLinks(const BaseObject* op, Bool usersWork);
  // And what links from the user's work outside this import lead to: the root's own tags of
  // the user, every object of the document outside the root (other imports among them) with
  // its tags, and the materials.
  Bool CollectLinksOutsideImport();
  // And what links from the objects a plan keeps without a pair lead to.
  Bool CollectKeptLinks();
  // Drops a plan's lists (the fresh-to-final map is only filled by the last plan).
  void ForgetPlan();
  Bool IsUsersTag(const BaseTag* tag) const;
  Bool IsUsersObject(const BaseObject* op) const;
  // Links of what stays from the fresh tree: each to a fresh object that has a place; else
  // the code of the merge that cannot be made.
  Int32 CheckLinks(BaseObject* op);
  Int32 CheckLinks(BaseList2D* element);
  void Relink(BaseObject* op);
  void RelinkContainer(BaseList2D* element);
  void ApplyRefill(const Refill& refill);
  // Whether op and everything above it up to the root sit where their parent is (group nulls,
  // polygon objects): the root's move then moves what is below them in the world.
  Bool InRootsFrame(const BaseObject* op) const;
  void KeepInWorld(BaseObject* kept, const Vector& rootShift) const;
  Bool Remember(BaseObject* fresh, BaseObject* final);
  Bool CollectLockedTargets(const BaseObject* locked);

  const cParameters& before;
  const cParameters& after;
  Vector earlierPlacement;
  BaseObject* earlierRoot = nullptr;
  BaseObject* freshRoot = nullptr;
  Bool marked = true;   // the earlier objects carry the import mark
  Bool stamped = true;  // the earlier tags carry fingerprints
  Bool anyUsersWork = false;
  maxon::BaseArray<Placed> placed;
  maxon::BaseArray<Family> families;
  maxon::BaseArray<Refill> refills;
  maxon::BaseArray<PlannedTag> tags;
  maxon::BaseArray<BaseObject*> removals;
  maxon::BaseArray<Kept> keptNames;  // said on the console at the commit
  maxon::BaseArray<BaseObject*> rebreak;
  maxon::BaseArray<BaseTag*> resizedTags;  // the merge's until the commit, said on the console
  maxon::BaseArray<const BaseObject*> linkedByUser;  // sorted
  maxon::BaseArray<const BaseObject*> lockedTargets;  // sorted
  ZenkitMap<MergeKey, BaseObject*> partners;  // by address, both ways; null: paired no more
  // Earlier objects a plan moves to their record's new parent: taken out where they stand
  // (away), placed where the record is (claimed).
  maxon::BaseArray<BaseObject*> away, claimed;
  // Locked earlier objects standing for a fresh object under another parent.
  maxon::BaseArray<std::pair<BaseObject*, BaseObject*>> lockedElsewhere;
  // Work lists, each used up before the next family is planned.
  Pairing* pairer = nullptr;
  maxon::BaseArray<Int32> anchors, starts, order, pairOfNewTag;
  maxon::BaseArray<Int32> sameTag;  // per fresh tag: 1 when its earlier pair stays in its place
  maxon::BaseArray<BaseTag*> oldTags, newTags;
  ZenkitMap<MergeKey, BaseObject*> finals;  // fresh object's link id -> the object standing for it
  Int32 removed = 0;
};
