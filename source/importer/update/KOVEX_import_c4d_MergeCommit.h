// Carrying a merge's plan out. Nothing here can fail: whatever needs memory was made while
// planning. (An undo step of the earlier root taken before the plan takes the whole merge back.)
#pragma once
#include "host/scene.h"

struct cMergePlan;

// Applies the plan to the earlier tree: the root takes this import's product tag and placement
// (earlierPlacement: where the earlier import had put it, so that the user's own move of the
// root stays), refilled objects their fresh state and tags, what goes goes, and every family its
// children in their final order. What is left of the fresh tree is the caller's to free.
// Answers how many earlier objects went.
Int32 CommitMergePlan(cMergePlan& plan, const Vector& earlierPlacement);
