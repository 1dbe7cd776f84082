#include "KOVEX_import_c4d_MergePartners.h"

#include <algorithm>

#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_UsersWork.h"

namespace {

MergeKey AddressKey(const BaseObject* op) { return MergeKey{reinterpret_cast<UInt64>(op)}; }

// Sets the hashes of selves apart from those of keys.
constexpr UInt64 kBySelf = 0x5e1f5e1f5e1f5e1fULL;

// An object with the hashes of its type and key, and of its type, key and name, on one side,
// and the hash of the names of the objects above it up to its root (where it stands).
struct Occurrence {
  UInt64 typed, named, place;
  BaseObject* op;
  Bool earlier;
};

}  // namespace

BaseObject* cMergePartners::PartnerOf(const BaseObject* op) const {
  if (partners.count == 0) return nullptr;
  const auto* node = partners.Find(AddressKey(op));
  return node ? node->value : nullptr;
}

void cMergePartners::Unpair(const BaseObject* op) {
  if (auto* mine = partners.Find(AddressKey(op))) {
    if (auto* theirs = mine->value ? partners.Find(AddressKey(mine->value)) : nullptr) theirs->value = nullptr;
    mine->value = nullptr;
  }
}

Bool cMergePartners::Find(BaseObject* earlierRoot, BaseObject* freshRoot, const cUsersWork& work) {
  maxon::BaseArray<Occurrence> all;
  Bool ok = true;
  const auto walk = [&](auto& self, BaseObject* parent, UInt64 place, Bool earlier) -> void {
    for (BaseObject* c = parent->GetDown(); ok && c; c = c->GetNext()) {
      if (earlier && work.IsUsersObject(c)) continue;
      const UInt64 name = TypeAndNameHash(c), key = ImportKeyOf(c), own = ImportSelfOf(c);
      if (key != 0) {
        const UInt64 typed = TypeAndKeyHash(c->GetType(), key);
        ok = all.Append(Occurrence{typed, MixHash(typed, name), place, c, earlier}) != nullptr;
      } else if (own != 0 && !(earlier && work.StandsLocked(c))) {
        // A group has no key; its self names the place the import gave it, so one found
        // elsewhere is where the user moved it. A locked one keeps to the lock rule by its name.
        const UInt64 bySelf = MixHash(own, kBySelf);
        ok = all.Append(Occurrence{bySelf, bySelf, place, c, earlier}) != nullptr;
      }
      if (!earlier || !IsLocked(c)) self(self, c, MixHash(place, name), earlier);
    }
  };
  walk(walk, earlierRoot, 0, true);
  walk(walk, freshRoot, 0, false);
  if (!ok) return false;
  const auto pairRun = [&](Occurrence* first, Occurrence* last) {
    if (last - first != 2 || first->earlier == (first + 1)->earlier) return;
    BaseObject* earlier = first->earlier ? first->op : (first + 1)->op;
    BaseObject* fresh = first->earlier ? (first + 1)->op : first->op;
    if (first->place == (first + 1)->place) return;
    if (work.StandsLocked(earlier) && first->named != (first + 1)->named) return;  // the lock rule
    Bool inserted = false;
    auto* a = partners.InsertOrFind(AddressKey(earlier), inserted);
    auto* b = a ? partners.InsertOrFind(AddressKey(fresh), inserted) : nullptr;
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
