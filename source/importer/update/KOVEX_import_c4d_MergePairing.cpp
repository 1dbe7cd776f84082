#include "KOVEX_import_c4d_MergePairing.h"

#include "KOVEX_import_c4d_ImportMark.h"

cMergePairing::Id cMergePairing::IdOf(const BaseObject* op) const {
  Id id{0, 0, ImportKeyOf(op), op->GetType()};
  TypeAndNameHashes(op, separator, id.name, id.base);
  return id;
}
UInt64 cMergePairing::ExactHash(const Id& id) { return MixHash(id.name, id.key); }
UInt64 cMergePairing::KeyHash(const Id& id) { return TypeAndKeyHash(id.type, id.key); }
UInt64 cMergePairing::NameOnly(const Id& id) { return id.name; }

void cMergePairing::Start() {
  earlierChildren.Flush();
  freshChildren.Flush();
  kinds.Flush();
  elsewhere.Flush();
  earlierIds.Flush();
  freshIds.Flush();
  anyLocked = false;
}

Bool cMergePairing::AddEarlier(BaseObject* child, Kind kind) {
  anyLocked = anyLocked || kind == Kind::Locked;
  return kinds.Append(kind) && earlierIds.Append(IdOf(child));
}

Bool cMergePairing::AddFresh(BaseObject* child, BaseObject* partnerElsewhere) {
  return freshIds.Append(IdOf(child)) && elsewhere.Append(partnerElsewhere);
}

Bool cMergePairing::PairAll() {
  const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
  if (!FillArray(pairOfEarlier, n, -1) || !FillArray(pairOfFresh, m, -1)) return false;
  // Where both lists begin alike each pairs with its like, as the steps below would pair them.
  Int same = 0;
  while (same < n && same < m && Pairable(same) && !elsewhere[same] && earlierIds[same].name == freshIds[same].name &&
         SameKey(same, same)) {
    Pair(static_cast<Int32>(same), same);
    ++same;
  }
  if (same == n || same == m) return true;
  const Bool scan = (n - same) * (m - same) <= kScanLimit;
  if (!scan && !BuildTables(same)) return false;
  PairEach(scan ? nullptr : &exact, nextExact, ExactHash,
           [&](Int i, Int j) { return Pairable(i) && earlierIds[i].name == freshIds[j].name && SameKey(i, j); });
  if (anyLocked) LocksTakeTheirTwins();
  PairEach(scan ? nullptr : &byKey, nextKey, KeyHash, [&](Int i, Int j) {
    return freshIds[j].key != 0 && Pairable(i) && earlierIds[i].type == freshIds[j].type && SameKey(i, j) &&
           (kinds[i] != Kind::Locked || earlierIds[i].base == freshIds[j].base);
  });
  if (anyLocked && !PairLockedByName(scan)) return false;
  PairEach(scan ? nullptr : &named, nextName, NameOnly,
           [&](Int i, Int j) { return PairableInOrder(i) && earlierIds[i].name == freshIds[j].name; });
  return true;
}

Bool cMergePairing::Pairable(Int i) const {
  return (kinds[i] == Kind::Imported || kinds[i] == Kind::Locked) && pairOfEarlier[i] < 0;
}

// Among same-named records a locked child's key decides (the lock rule, IsLocked): with one it is
// not paired in order.
Bool cMergePairing::PairableInOrder(Int i) const {
  return Pairable(i) && (kinds[i] != Kind::Locked || earlierIds[i].key == 0);
}

Bool cMergePairing::FreeFresh(Int j) const { return pairOfFresh[j] < 0 && !elsewhere[j]; }

Bool cMergePairing::SameKey(Int i, Int j) const { return earlierIds[i].key == freshIds[j].key; }

Bool cMergePairing::Append(Chains& chains, UInt64 hash, Int32 member, maxon::BaseArray<Int32>& next) {
  Bool inserted = false;
  auto* node = chains.InsertOrFind(MergeKey{hash}, inserted);
  if (!node) return false;
  Chain& chain = node->value;
  if (chain.head < 0)
    chain.head = member;
  else
    next[chain.tail] = member;
  chain.tail = member;
  return true;
}

Int32 cMergePairing::Head(const Chains& chains, UInt64 hash) {
  const auto* node = chains.Find(MergeKey{hash});
  return node ? node->value.head : -1;
}

Bool cMergePairing::BuildTables(Int first) {
  const Int n = earlierChildren.GetCount();
  if (!FillArray(nextExact, n, -1) || !FillArray(nextKey, n, -1) || !FillArray(nextName, n, -1)) return false;
  exact.Clear();
  byKey.Clear();
  named.Clear();
  for (Int i = first; i < n; ++i) {
    if (kinds[i] != Kind::Imported && kinds[i] != Kind::Locked) continue;
    const Id& id = earlierIds[i];
    const Int32 member = static_cast<Int32>(i);
    if (!Append(exact, ExactHash(id), member, nextExact) || !Append(named, NameOnly(id), member, nextName) ||
        (id.key != 0 && !Append(byKey, KeyHash(id), member, nextKey)))
      return false;
  }
  return true;
}

template <typename HashOf, typename Match>
void cMergePairing::PairEach(const Chains* chains, const maxon::BaseArray<Int32>& next, HashOf hashOf, Match match) {
  const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
  for (Int j = 0; j < m; ++j) {
    if (!FreeFresh(j)) continue;
    if (!chains) {
      for (Int i = 0; i < n; ++i)
        if (match(i, j)) {
          Pair(static_cast<Int32>(i), j);
          break;
        }
      continue;
    }
    for (Int32 i = Head(*chains, hashOf(freshIds[j])); i >= 0; i = next[i])
      if (match(i, j)) {
        Pair(i, j);
        break;
      }
  }
}

// Of records alike in name and key the file holds fewer: the locked child keeps its own, an
// unlocked one gives it up (the lock rule, IsLocked).
void cMergePairing::LocksTakeTheirTwins() {
  const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
  for (Int i = 0; i < n; ++i) {
    if (kinds[i] != Kind::Locked || pairOfEarlier[i] >= 0 || earlierIds[i].key == 0) continue;
    for (Int j = 0; j < m; ++j) {
      const Int32 twin = pairOfFresh[j];
      if (twin < 0 || kinds[twin] != Kind::Imported || earlierIds[twin].name != earlierIds[i].name ||
          !SameKey(i, j))
        continue;
      pairOfEarlier[twin] = -1;
      Pair(static_cast<Int32>(i), j);
      break;
    }
  }
}

// A locked child that no key paired stands for the record of its type and name (without the
// import's count) where the file holds only one such record (the lock rule, IsLocked): among
// several the placement decides, and one left over by the others is no more the lock's. One
// whose record is left here under another name (the file renamed it) stands beside it.
Bool cMergePairing::PairLockedByName(Bool scan) {
  const Int n = earlierChildren.GetCount(), m = freshChildren.GetCount();
  if (!scan) {
    if (!FillArray(nextFreshName, m, -1) || !FillArray(nextFreshKey, m, -1)) return false;
    freshNamed.Clear();
    freshKeyed.Clear();
    for (Int j = 0; j < m; ++j)
      if (!Append(freshNamed, freshIds[j].base, static_cast<Int32>(j), nextFreshName) ||
          !Append(freshKeyed, KeyHash(freshIds[j]), static_cast<Int32>(j), nextFreshKey))
        return false;
  }
  // (A record of another name that only shares its placement pairs with its own object.)
  const auto renamed = [&](Int i) {
    const Id& id = earlierIds[i];
    const auto same = [&](Int j) {
      return FreeFresh(j) && freshIds[j].type == id.type && freshIds[j].key == id.key && freshIds[j].base != id.base;
    };
    if (id.key == 0) return false;
    if (scan) {
      for (Int j = 0; j < m; ++j)
        if (same(j)) return true;
      return false;
    }
    for (Int32 j = Head(freshKeyed, KeyHash(id)); j >= 0; j = nextFreshKey[j])
      if (same(j)) return true;
    return false;
  };
  for (Int i = 0; i < n; ++i) {
    if (kinds[i] != Kind::Locked || pairOfEarlier[i] >= 0 || renamed(i)) continue;
    const UInt64 base = earlierIds[i].base;
    Int32 only = -1, count = 0;
    const auto see = [&](Int j) {
      if (freshIds[j].base != base) return;
      only = static_cast<Int32>(j);
      ++count;
    };
    if (scan) {
      for (Int j = 0; j < m; ++j) see(j);
    } else {
      for (Int32 j = Head(freshNamed, base); j >= 0 && count < 2; j = nextFreshName[j]) see(j);
    }
    if (count == 1 && FreeFresh(only)) Pair(static_cast<Int32>(i), only);
  }
  return true;
}

void cMergePairing::Pair(Int32 i, Int j) {
  pairOfEarlier[i] = static_cast<Int32>(j);
  pairOfFresh[j] = i;
}
