// Records the file moved to another parent: the earlier object that stands for a fresh record
// somewhere else in the tree (its partner), so that the merge moves it there instead of removing
// it and building the record again.
#pragma once
#include "KOVEX_import_c4d_MergeKeys.h"
#include "Zenkit_Map.h"
#include "host/scene.h"

class cUsersWork;

class cMergePartners {
 public:
  // Pairs the objects the import made whose type and key (else type, key and name) is found
  // once on each side, wherever they stand, and those without a key (groups) by their self
  // alike; only those whose place (the names of the objects above them) differs become
  // partners, the rest pair where they stand. A locked object keeps to the lock rule
  // (IsLocked), and nothing below it is looked at; neither is the user's work.
  // False: no memory.
  Bool Find(BaseObject* earlierRoot, BaseObject* freshRoot, const cUsersWork& work);
  Bool Any() const { return partners.count > 0; }
  // The partner of an earlier or a fresh object; null: none.
  BaseObject* PartnerOf(const BaseObject* op) const;
  // The object and its partner pair no more.
  void Unpair(const BaseObject* op);

 private:
  ZenkitMap<MergeKey, BaseObject*> partners;  // by address, both ways; null: paired no more
};
