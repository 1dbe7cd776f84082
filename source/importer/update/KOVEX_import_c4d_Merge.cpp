/*
 * Builds the planner on the plan it fills (plan is declared first); Commit carries that plan out.
 */
#include "KOVEX_import_c4d_Merge.h"

#include "KOVEX_import_c4d_MergeCommit.h"

cMerge::cMerge(const cParameters& before, const cParameters& after, Vector earlierPlacement_)
    : earlierPlacement(earlierPlacement_), planner(before, after, plan) {}

void cMerge::Commit() { removed = CommitMergePlan(plan, earlierPlacement); }
