// What of an earlier import is the user's, read before an update merges into it: the objects
// and tags the user made (told by the import's marks), what is locked, and what the user's work
// anywhere in the document links to. The merge keeps all of it.
#pragma once
#include "KOVEX_import_c4d_MergeKeys.h"
#include "host/memory.h"
#include "host/scene.h"

class cUsersWork {
 public:
  // Reads the earlier import below earlierRoot and the rest of the document. False: no memory.
  Bool Read(BaseObject* earlierRoot);

  // An object below the earlier root made by the user (a copy of the import's object among
  // them), another import's root or another import's object. In documents imported before the
  // mark existed everything below the root that no other import marked counts as the import's.
  Bool IsUsersObject(const BaseObject* op) const;
  // The first object of the import in the tree that carries op's self, when another carries
  // it too (a copy); null when op's self is its own.
  const BaseObject* FirstOfItsSelf(const BaseObject* op) const;
  // op is a copy of the import's object: the user's from now on, with what it links to.
  // False: no memory.
  Bool AddCopy(BaseObject* op);
  const maxon::BaseArray<const BaseObject*>& Copies() const { return copies; }
  // A tag of the earlier import or of its root that the user made, as read at the start. In
  // documents imported before tags were fingerprinted, every tag of a kind the import makes
  // counts as the import's.
  Bool IsUsersTag(const BaseTag* tag) const;
  // Carries a NoUpdate tag (IsLocked), as read at the start.
  Bool IsLockedObject(const BaseObject* op) const;
  // Carries a NoSort tag, as read at the start: only those need a look at it.
  Bool CarriesNoSort(const BaseObject* op) const;
  // Locked, or what the target tag of a locked object aims at.
  Bool StandsLocked(const BaseObject* op) const;
  // The user's own objects, locked ones and what the user's work links to stay as they are, with
  // everything below them.
  Bool StaysWhole(const BaseObject* op) const;
  Bool IsLinkedByUser(const BaseObject* op) const;
  // A tag the user's work links to: what replaces it takes the links over.
  Bool IsTagLinkedByUser(const BaseTag* tag) const;
  // Whether the earlier import holds any of the user's work, or anything outside it links in.
  Bool Any() const { return anyUsersWork; }
  // Whether the earlier import's tags carry fingerprints, so that a tag the user changed shows.
  Bool Fingerprinted() const { return stamped; }

  // Counts what op and its tags link to (whole: and everything below op) as linked by the user
  // too: what an object the merge keeps links to is kept in turn. False: no memory.
  Bool AddLinksFrom(BaseObject* op, Bool whole);
  // Takes in what AddLinksFrom added; true when that was nothing new.
  Bool SettleLinks();

 private:
  Bool IsUsersTagByMarks(const BaseTag* tag) const;
  // Indexes selves by self, counting on the first of each the objects that carry it. False: no
  // memory.
  Bool IndexSelves();
  // Another import's root or object, or, in a marked import, an object without the mark.
  Bool IsUsersByMarks(const BaseObject* op) const;
  // Adds what the element links to, and is not known yet, to linkedByUser.
  Bool CollectLinks(const BaseList2D* element);
  Bool CollectLockedTargets(const BaseObject* locked);
  // Gathers into linkedByUser what links from below op lead to out of the user's work: a locked
  // object or one of the user's, with all below it (usersWork), or a tag of the user's; notes in
  // anyUsersWork whether there is any.
  Bool CollectUsersLinks(const BaseObject* op, Bool usersWork);
  // And what links from the user's work outside this import lead to: the root's own tags of the
  // user, every object of the document outside the root (other imports among them) with its
  // tags, and the materials.
  Bool CollectLinksOutsideImport();

  BaseObject* earlierRoot = nullptr;
  UInt64 import = 0;    // the earlier import's number; 0: made before numbers
  Bool marked = true;   // the earlier objects carry the import mark
  Bool stamped = true;  // the earlier tags carry fingerprints
  Bool anyUsersWork = false;
  maxon::BaseArray<const BaseObject*> linkedByUser;  // sorted up to sortedLinks
  Int sortedLinks = 0;
  maxon::BaseArray<const BaseObject*> lockedTargets;  // sorted
  maxon::BaseArray<const BaseTag*> linkedTags;        // sorted once settled
  // The import's objects with their selves, in the tree's order, indexed by self.
  struct Self {
    UInt64 self;
    const BaseObject* op;
    Int count;  // on the first of a self: how many carry it
  };
  maxon::BaseArray<Self> selves;
  cIdIndex selfIndex;
  Bool sharedSelves = false;  // some self is carried by more than one object
  // The earlier tree does not change while the merge is planned: what its marks and tags say
  // is read once (sorted).
  maxon::BaseArray<const BaseObject*> markedUsers, locked, noSort;
  maxon::BaseArray<const BaseTag*> usersTags;  // the root's own among them
  maxon::BaseArray<const BaseObject*> copies;  // sorted
};
