// Planning the merge: what becomes of each object of the earlier import and of the fresh tree,
// decided before anything changes. Under each pair of parents the children are paired
// (cMergePairing); records the file moved to another parent are looked for once a plan leaves
// something without a pair (cMergePartners). Then:
// - an earlier object paired with a fresh one is refilled: it takes the fresh one's state and
//   tags and keeps its identity (links to it), its hidden state and the user's tags; its
//   children are planned the same way;
// - a locked earlier object stays as it is, in place of its fresh pair (the lock rule, IsLocked);
// - a fresh object without a pair moves in, with everything below it but the records whose
//   earlier objects take their place there;
// - an earlier object of the import without a pair goes, unless it holds the user's work (a
//   user's tag on it, the user's work or a lock below it, or a link to it): it is then kept for
//   the user, what is below it planned alike; one that the user's work anywhere in the document
//   or another kept object links to (an instance the user locked shows it) stays whole;
// - the user's own objects and other imports stay as they are (cUsersWork).
// Siblings stand in the fresh tree's order; each earlier object kept without a pair follows the
// nearest earlier sibling before it that has a pair (first, when none). A child the user tagged
// NoSort keeps its place so; below a parent whose NoSort tag keeps its children in order (the
// user's, or the import's once they no longer stand in the file's order) what stays keeps its
// order, the fresh objects after it. Tags alike: the fresh
// object's tags replace the earlier import's, paired by type in order; an earlier tag the file
// made alike again stays in place of its pair; a setting the user changed stays unless the update
// changed the option behind it; the user's own tags keep their places (one holding an entry per
// polygon sized to the object's new polygons).
#pragma once
#include <utility>

#include "KOVEX_import_c4d_MergeKeys.h"
#include "KOVEX_import_c4d_MergePartners.h"
#include "KOVEX_import_c4d_UsersWork.h"
#include "Zenkit_Map.h"
#include "host/memory.h"
#include "host/scene.h"

class cMergePairing;
class cParameters;

// The plan: what the commit does, in its order.
struct cMergePlan {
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
    Bool tagsStay = false;   // its tags are the file's as they stand, in their order: untouched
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
    Bool lockedOut = false;  // its record now stands in a group the user locked
  };

  cMergePlan() = default;
  ~cMergePlan();
  cMergePlan(const cMergePlan&) = delete;
  cMergePlan& operator=(const cMergePlan&) = delete;

  // The object that stands for a fresh object once the merge is done; null: not known (or not
  // yet: known once the plan is mapped).
  BaseObject* Final(BaseObject* fresh) const;
  // A later one for the same fresh object wins.
  Bool Remember(BaseObject* fresh, BaseObject* final);
  // Makes what was remembered known to Final. False: no memory.
  Bool IndexFinals();
  // The fresh tag that replaces an earlier one the user's work links to; null: none.
  BaseTag* Replacement(const BaseTag* earlier) const;
  // Drops the lists of a plan made again (the fresh-to-final map is only filled by the last).
  void Forget();

  BaseObject* earlierRoot = nullptr;
  BaseObject* freshRoot = nullptr;
  maxon::BaseArray<Placed> placed;
  maxon::BaseArray<Family> families;
  maxon::BaseArray<Refill> refills;
  maxon::BaseArray<PlannedTag> tags;
  maxon::BaseArray<BaseObject*> removals;
  // Earlier objects moved to their record's new parent: they leave their old place first.
  maxon::BaseArray<BaseObject*> claimed;
  maxon::BaseArray<Kept> keptNames;  // said on the console at the commit
  // Fresh objects whose phong edges must be broken again, at the angle the user kept in their
  // phong tag, before the commit.
  maxon::BaseArray<BaseObject*> rebreak;
  maxon::BaseArray<BaseTag*> resizedTags;  // the plan's until the commit, said on the console
  maxon::BaseArray<std::pair<BaseTag*, BaseTag*>> retagged;  // earlier tag -> its replacement, sorted
  // Copies the user made of the import's objects: they lose the import's marks at the commit.
  maxon::BaseArray<BaseObject*> copies;
  // Fresh object's link id -> the object standing for it, in the order remembered, and its
  // index by id (IndexFinals).
  struct FinalOf {
    UInt64 id;
    BaseObject* object;
  };
  maxon::BaseArray<FinalOf> finals;
  cIdIndex finalIndex;
};

class cMergePlanner {
 public:
  // before: the options the earlier import kept in its product tag; after: this update's.
  cMergePlanner(const cParameters& before, const cParameters& after, cMergePlan& plan);
  ~cMergePlanner();
  cMergePlanner(const cMergePlanner&) = delete;
  cMergePlanner& operator=(const cMergePlanner&) = delete;

  // Plans the merge of the fresh tree into the earlier one; neither tree nor the document
  // changes. 0, or the result code of a merge that cannot be made: a fresh instance whose base
  // has no place (the user locked the group that would hold it), or no memory.
  Int32 Plan(BaseObject* earlierRoot, BaseObject* freshRoot);

 private:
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
  // there was one, and the plan must be made again. One whose record now stands below a
  // locked object is kept where it is (lockedOut), whole.
  Bool AllMovesClaimed();
  // Of the earlier objects that carry one self the one standing for a fresh record is the
  // import's (none: the first in the tree), the others are copies the user made: the user's
  // from now on. Found ones make the plan unsettled. False: no memory.
  Bool FindCopies(Bool& settled);
  Bool IsLockedOut(const BaseObject* op) const;
  Bool HoldsUsersWork(const BaseObject* op) const;
  // An earlier object of the import that goes to its record's new parent (a locked one stays).
  Bool MovesAway(const BaseObject* op) const;
  // What links from the objects the plan keeps without a pair lead to is kept in turn.
  Bool CollectKeptLinks();
  // Once the plan stands: which object stands for each fresh one, and the tags of each pair.
  Bool MapPlan();
  Bool MapLocked(BaseObject* earlier, BaseObject* fresh);
  Bool MapSurviving(BaseObject* fresh);
  Bool PlanTags(BaseObject* earlier, BaseObject* fresh);
  // A tag of the user's on a refilled object, or, where it holds an entry per polygon of a
  // count the fresh object no longer has, a copy sized to the fresh polygons that takes its
  // place (resizedTags). Null: no memory.
  BaseTag* SizedToPolygons(BaseTag* tag, const BaseObject* fresh);
  Bool KeepUsersSettings(const BaseTag* old, BaseTag* tag, BaseObject* owner);
  // Once the user's settings are in the fresh tags: a fresh tag now alike to the earlier one
  // it replaces leaves that in place (the rest of the earlier import stays untouched).
  void Settle(cMergePlan::Refill& refill);
  Bool SameSettings(const BaseContainer& earlier, const BaseContainer& fresh) const;
  Bool SameState(const BaseObject* earlier, const BaseObject* fresh) const;
  // sameGeometry: the objects carrying the two have the same points and polygons.
  Bool SameTag(const BaseTag* earlier, const BaseTag* fresh, Bool sameGeometry) const;
  template <typename EmitEarlier, typename EmitFresh>
  Bool Arrange(const maxon::BaseArray<Int32>& anchorOf, Int freshCount, EmitEarlier emitEarlier, EmitFresh emitFresh);
  // Links of what stays from the fresh tree: each to a fresh object that has a place; else
  // the code of the merge that cannot be made.
  Int32 CheckLinks(BaseObject* op);
  Int32 CheckLinks(BaseList2D* element);

  const cParameters& before;
  const cParameters& after;
  cMergePlan& plan;
  cUsersWork work;
  cMergePartners partners;
  // Earlier objects whose record the file moved to another parent: taken out where they stand.
  maxon::BaseArray<BaseObject*> away;
  // Locked earlier objects standing for a fresh object under another parent.
  maxon::BaseArray<std::pair<BaseObject*, BaseObject*>> lockedElsewhere;
  // Earlier objects whose record the file moved below a locked object (sorted): they stay.
  maxon::BaseArray<const BaseObject*> lockedOut;
  // Work lists, each used up before the next family is planned.
  cMergePairing* pairer = nullptr;
  maxon::BaseArray<Int32> anchors, starts, order, pairOfNewTag;
  maxon::BaseArray<Int32> sameTag;  // per fresh tag: 1 when its earlier pair stays in its place
  maxon::BaseArray<BaseTag*> oldTags, newTags;
};
