// Which earlier object stands for which fresh record under one pair of parents: the children of
// an earlier object paired with those of the fresh object that stands for it.
#pragma once
#include "KOVEX_import_c4d_MergeKeys.h"
#include "Zenkit_Map.h"
#include "host/memory.h"
#include "host/scene.h"

class cMergePairing {
 public:
  // How the merge sees an earlier child; only Imported and Locked ones are paired here. Away: an
  // imported object whose record now stands under another parent; LockedElsewhere: a locked one
  // standing for a record under another parent (it stays where it is and pairs with nothing here).
  enum class Kind : Int32 { Imported, Locked, Users, Away, LockedElsewhere };

  // Pairs the children of fresh with those of earlier, in this order of preference:
  // - where both lists begin alike, each child with its like (an update with an unchanged file);
  // - the same type, name and import key; a locked child takes its record from an unlocked
  //   one of the same name and key (the file holds fewer of them);
  // - the same type and key under another name (renumbered, renamed by the user); a locked
  //   child only under the same name without the import's count;
  // - a locked child with the fresh child of its type and name without the count, where the
  //   file holds only that one, unless its record stands here under another name (the file
  //   renamed it);
  // - the same type and name, in order among the rest.
  // So locks follow the lock rule (IsLocked). kindOf(child) sorts the earlier children;
  // elsewhereOf(child) gives a fresh child's partner under another parent (then it pairs with
  // nothing here).
  template <typename KindOf, typename ElsewhereOf>
  Bool Run(BaseObject* earlier, BaseObject* fresh, KindOf kindOf, ElsewhereOf elsewhereOf) {
    Start();
    for (BaseObject* c = earlier->GetDown(); c; c = c->GetNext())
      if (!earlierChildren.Append(c)) return false;
    for (BaseObject* c = fresh->GetDown(); c; c = c->GetNext())
      if (!freshChildren.Append(c)) return false;
    const auto prefetch = [](const maxon::BaseArray<BaseObject*>& list) {
      return [&list](Int k) { PrefetchObject(list[k]); };
    };
    return VisitPrefetched(earlierChildren.GetCount(), prefetch(earlierChildren),
                           [&](Int i) { return AddEarlier(earlierChildren[i], kindOf(earlierChildren[i])); }) &&
           VisitPrefetched(freshChildren.GetCount(), prefetch(freshChildren),
                           [&](Int j) { return AddFresh(freshChildren[j], elsewhereOf(freshChildren[j])); }) &&
           PairAll();
  }

  // What the last Run found: both lists of children, the earlier ones' kinds, per fresh child
  // its partner under another parent, and per child on each side the other side's index or -1.
  maxon::BaseArray<BaseObject*> earlierChildren, freshChildren;
  maxon::BaseArray<Kind> kinds;
  maxon::BaseArray<BaseObject*> elsewhere;
  maxon::BaseArray<Int32> pairOfEarlier, pairOfFresh;
  // The separator before the import's count at the end of a name.
  String separator;

 private:
  // Up to this many earlier x fresh children the pairs are found by scanning.
  static constexpr Int kScanLimit = 64;

  // What pairs a child: the hashes of its type and name, its import key, its type.
  struct Id {
    UInt64 name, base, key;  // base: the name without the import's count
    Int32 type;
  };
  Id IdOf(const BaseObject* op) const;
  static UInt64 ExactHash(const Id& id);
  static UInt64 KeyHash(const Id& id);
  static UInt64 NameOnly(const Id& id);

  // Each chain holds the earlier children of one hash in order.
  struct Chain {
    Int32 head = -1, tail = -1;
  };
  using Chains = ZenkitMap<MergeKey, Chain>;

  void Start();
  Bool AddEarlier(BaseObject* child, Kind kind);
  Bool AddFresh(BaseObject* child, BaseObject* partnerElsewhere);
  Bool PairAll();

  Bool Pairable(Int i) const;
  Bool PairableInOrder(Int i) const;
  Bool FreeFresh(Int j) const;
  Bool SameKey(Int i, Int j) const;

  static Bool Append(Chains& chains, UInt64 hash, Int32 member, maxon::BaseArray<Int32>& next);
  static Int32 Head(const Chains& chains, UInt64 hash);
  // Over the earlier children from `first` on (those before are paired).
  Bool BuildTables(Int first);
  // Each free fresh child in order with the first earlier child that matches it: from the chain
  // of its hash, or (chains null) from all of them.
  template <typename HashOf, typename Match>
  void PairEach(const Chains* chains, const maxon::BaseArray<Int32>& next, HashOf hashOf, Match match);
  void LocksTakeTheirTwins();
  Bool PairLockedByName(Bool scan);
  void Pair(Int32 i, Int j);

  Bool anyLocked = false;
  maxon::BaseArray<Id> earlierIds, freshIds;
  maxon::BaseArray<Int32> nextExact, nextKey, nextName, nextFreshName, nextFreshKey;
  Chains exact, byKey, named, freshNamed, freshKeyed;
};
