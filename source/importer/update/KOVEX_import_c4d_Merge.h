// The update's merge. An update builds the new file the way a first import would, under a root
// of its own outside the document (the fresh tree), and only when that has succeeded merges it
// into the earlier import (the earlier tree). So a failed or cancelled update changes nothing,
// and what it leaves is a first import of the new file plus what the user locked or added.
//
// The merge is planned first (cMergePlanner: what stays, is refilled, goes or is kept for the
// user, with the pairing of objects and records it rests on), then committed (CommitMergePlan),
// which cannot fail.
#pragma once
#include "KOVEX_import_c4d_MergePlan.h"
#include "host/memory.h"
#include "host/scene.h"

class cParameters;

class cMerge {
 public:
  // before: the options the earlier import kept in its product tag; after: this update's.
  // earlierPlacement: where the earlier import put its root.
  cMerge(const cParameters& before, const cParameters& after, Vector earlierPlacement);
  cMerge(const cMerge&) = delete;
  cMerge& operator=(const cMerge&) = delete;

  // Plans the merge of the fresh tree into the earlier one; the earlier tree and the document
  // do not change. 0, or the result code of a merge that cannot be made: a fresh instance whose
  // base has no place (the user locked the group that would hold it), or no memory.
  Int32 Plan(BaseObject* earlierRoot, BaseObject* freshRoot) { return planner.Plan(earlierRoot, freshRoot); }
  // Carries the plan out. Nothing here can fail. What is left of the fresh tree is the caller's
  // to free.
  void Commit();

  // After Plan: the object that stands for a fresh object once the merge is done.
  BaseObject* Final(BaseObject* fresh) const { return plan.Final(fresh); }
  // After Plan: fresh objects whose phong edges must be broken again, at the angle the user
  // kept in their phong tag, before the commit.
  const maxon::BaseArray<BaseObject*>& PhongToBreakAgain() const { return plan.rebreak; }
  // After Commit: how many earlier objects went.
  Int32 RemovedCount() const { return removed; }

 private:
  Vector earlierPlacement;
  cMergePlan plan;
  cMergePlanner planner;
  Int32 removed = 0;
};
