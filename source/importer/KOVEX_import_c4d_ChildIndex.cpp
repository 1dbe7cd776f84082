/*
 * Answers by-name-and-type questions about a parent's children through a per-parent index: each
 * name maps to a chain of buckets, one per type, and each bucket holds a doubly linked list of
 * entries in child order. Updated keeps an index current by taking in children added at either
 * end, and builds it again when an end it knew has left the parent. Search retries once after a
 * rename and otherwise lets callers fall back to walking the children. Claim hands each matching
 * child out once, using a set of claimed link ids that also holds the objects this import
 * inserted, and the counts NotePlaces records before a clean-up.
 */
#include "KOVEX_import_c4d_ChildIndex.h"

#include "KOVEX_import_c4d_Growth.h"
#include "host/memory.h"

namespace {

// A cursor of -1 means the walk in that direction is used up; kNotStarted makes the next claim
// begin at the bucket's front or back.
constexpr Int32 kNotStarted = -2;  // a bucket's cursor before its first claim
// Up to this many children, the last child of a name is looked for by a walk.
constexpr Int32 kWalkLimit = 16;

// The object of that link while it is still a child of parent.
BaseObject* ChildOf(UInt64 link, const BaseObject* parent) {
  // A zero link, or one that no longer resolves, yields null, as does an object that has since
  // moved under another parent.
  auto* op = link ? dynamic_cast<BaseObject*>(HostResolveLink(link)) : nullptr;
  return op && op->GetUp() == parent ? op : nullptr;
}

Bool Is(const BaseObject* op, const String& name, Int32 type) { return op->GetType() == type && op->GetName() == name; }

}  // namespace

cChildIndex::Index::~Index() { Reset(); }

void cChildIndex::Index::Reset() {
  names.Clear();
  HostFree(buckets);
  HostFree(entries);
  bucketCount = bucketCapacity = entryCount = entryCapacity = 0;
  parent = first = last = 0;
}

cChildIndex::~cChildIndex() {
  indexes.ForEach([](const UInt32&, Index*& index) { HostDelete(index); });
}

// Keyed by the low 32 bits of the link with the whole link as value, so a later link sharing those
// bits replaces the earlier one, and Remembered compares the full id.
void cChildIndex::Remember(UInt64 link) {
  Bool inserted = false;
  if (auto* node = claimed.InsertOrFind(static_cast<UInt32>(link), inserted)) node->value = link;
}

Bool cChildIndex::Remembered(UInt64 link) const {
  const auto* node = claimed.Find(static_cast<UInt32>(link));
  return node && node->value == link;
}

cChildIndex::Bucket* cChildIndex::FindBucket(const Index& index, const String& name, Int32 type) const {
  // Follows the name's chain of buckets until one of that type; null when the name, or that type
  // under it, has none.
  const auto* node = index.names.Find(name);
  for (Int32 b = node ? node->value : -1; b >= 0; b = index.buckets[b].nextBucket)
    if (index.buckets[b].type == type) return &index.buckets[b];
  return nullptr;
}

// Adds an entry for child to the bucket of its name and type, making the bucket when missing. An
// after of 0 or more is an entry of that bucket the new one follows; otherwise atFront puts it at
// the bucket's front, else at its back. False when the child has no link id or memory runs out;
// callers then rebuild or drop the index.
Bool cChildIndex::Add(Index& index, BaseObject* child, Bool atFront, Bool isClaimed, Int32 after) {
  const UInt64 link = HostLinkIdOf(child);
  if (!link) return false;
  Bool inserted = false;
  auto* node = index.names.InsertOrFind(child->GetName(), inserted);
  if (!node) return false;
  // A new name starts with no bucket; -1 ends the chain.
  if (inserted) node->value = -1;
  const Int32 type = child->GetType();
  Int32 b = node->value;
  while (b >= 0 && index.buckets[b].type != type) b = index.buckets[b].nextBucket;
  if (b < 0) {
    if (!GrowArray(index.buckets, index.bucketCapacity, index.bucketCount + 1)) return false;
    b = index.bucketCount++;
    // The new bucket goes to the head of the name's chain, with no entries, both cursors
    // unstarted, no back claims and no place to insert after.
    index.buckets[b] = Bucket{type, -1, -1, kNotStarted, kNotStarted, node->value, 0, -1};
    node->value = b;
  }
  if (!GrowArray(index.entries, index.entryCapacity, index.entryCount + 1)) return false;
  const Int32 e = index.entryCount++;
  Bucket& bucket = index.buckets[b];
  Entry& entry = index.entries[e];
  entry = Entry{link, -1, -1, isClaimed};
  // The first entry of a bucket is both of its ends, whatever after or atFront say.
  if (bucket.front < 0) {
    bucket.front = bucket.back = e;
  } else if (after >= 0) {
    entry.prev = after;
    entry.next = index.entries[after].next;
    if (entry.next >= 0)
      index.entries[entry.next].prev = e;
    else
      bucket.back = e;
    index.entries[after].next = e;
  } else if (atFront) {
    entry.next = bucket.front;
    index.entries[bucket.front].prev = e;
    bucket.front = e;
  } else {
    entry.prev = bucket.back;
    index.entries[bucket.back].next = e;
    bucket.back = e;
  }
  // Claimed entries are also remembered by link, so a later rebuild keeps them claimed.
  if (isClaimed) Remember(link);
  return true;
}

// Appends each child at its bucket's back, from first to last, so each bucket lists them in child
// order; an entry is claimed when its link was remembered before.
Bool cChildIndex::Build(Index& index, BaseObject* parent) {
  index.Reset();
  for (BaseObject* child = parent->GetDown(); child; child = child->GetNext())
    if (!Add(index, child, false, Remembered(HostLinkIdOf(child)))) return false;
  // Set only after every child went in; Reset cleared it, so a failed build leaves the index
  // marked to be made again.
  index.parent = HostLinkIdOf(parent);
  return true;
}

// withNew decides whether children added at the ends since the index was made are indexed now.
// Without it they stay out and the stored ends are left as they were, so a later call with withNew
// still finds them.
cChildIndex::Index* cChildIndex::Updated(BaseObject* parent, Bool withNew) {
  const UInt64 parentLink = HostLinkIdOf(parent);
  if (!parentLink) return nullptr;
  Bool inserted = false;
  auto* node = indexes.InsertOrFind(static_cast<UInt32>(parentLink), inserted);
  if (!node) return nullptr;
  // A new map slot holds null until its Index is allocated; a fresh Index has parent 0 and so is
  // built below.
  if (!node->value && !(node->value = HostNew<Index>())) return nullptr;
  Index& index = *node->value;
  BaseObject* first = parent->GetDown();
  BaseObject* last = parent->GetDownLast();
  Bool current = index.parent == parentLink;
  // Children that appear at either end after the index was made are this import's own. A
  // claim never hands them out, so they are only indexed when a search needs them.
  if (current && HostLinkIdOf(first) != index.first) {
    if (index.first == 0) {
      // The parent had no children: all of them are new.
      for (BaseObject* c = withNew ? last : nullptr; current && c; c = c->GetPred()) current = Add(index, c, true, true);
      if (withNew) index.last = HostLinkIdOf(last);
    } else {
      // When the child the index knew as first has left the parent, the new children cannot be
      // told apart, and the index is built again.
      BaseObject* oldFirst = ChildOf(index.first, parent);
      current = oldFirst != nullptr;
      for (BaseObject* c = current && withNew ? oldFirst->GetPred() : nullptr; current && c; c = c->GetPred())
        current = Add(index, c, true, true);
    }
    if (current && withNew) index.first = HostLinkIdOf(first);
  }
  // A stored last of 0 belongs to an index made while the parent was empty; the branch above takes
  // in its new children.
  if (current && index.last != 0 && HostLinkIdOf(last) != index.last) {
    BaseObject* oldLast = ChildOf(index.last, parent);
    current = oldLast != nullptr;
    if (current && withNew) {
      for (BaseObject* c = oldLast->GetNext(); current && c; c = c->GetNext()) current = Add(index, c, false, true);
      index.last = HostLinkIdOf(last);
    }
  }
  if (current) return &index;
  // An end went away (or the index is new): index the children again.
  if (!Build(index, parent)) {
    index.Reset();
    return nullptr;
  }
  // The ends are stored here so that the next call can tell which children were added at either
  // end.
  index.first = HostLinkIdOf(first);
  index.last = HostLinkIdOf(last);
  return &index;
}

// Gives the entry's object while it is still a child of parent with that name and type. A freed or
// moved object is only skipped, while a rename or a type change sets stale so that the search is
// retried on a rebuilt index.
BaseObject* cChildIndex::Resolve(const Entry& entry, BaseObject* parent, const String& name, Int32 type,
                                 Bool& stale) const {
  BaseObject* op = ChildOf(entry.link, parent);
  if (!op) return nullptr;  // freed or moved away
  if (Is(op, name, type)) return op;
  // Still a child but renamed or of another type; names the map holds as one key share a
  // bucket and are only passed over.
  stale = op->GetType() != type || !ZenkitStringKeysMatch(op->GetName(), name);
  return nullptr;
}

template <typename Look>
Bool cChildIndex::Search(BaseObject* parent, const String& name, Int32 type, Bool withNew, BaseObject*& found,
                         Look look) {
  found = nullptr;
  // At most two tries: a stale answer clears index.parent so the second Updated builds the index
  // again. Staleness twice returns false and the caller walks the children itself; a missing
  // bucket counts as a finished search with found null.
  for (Int32 attempt = 0; attempt < 2; ++attempt) {
    Index* index = Updated(parent, withNew);
    if (!index) return false;
    Bucket* bucket = FindBucket(*index, name, type);
    Bool stale = false;
    found = bucket ? look(*index, *bucket, stale) : nullptr;
    if (!stale) return true;
    index->parent = 0;  // a renamed child: index again
  }
  return false;
}

BaseObject* cChildIndex::FindFirst(BaseObject* parent, const String& name, Int32 type) {
  if (!parent) return nullptr;
  BaseObject* found = nullptr;
  // With withNew, children this import inserted at the ends are found too; the first eligible
  // match in child order wins.
  const Bool searched = Search(parent, name, type, true, found, [&](Index& index, Bucket& bucket, Bool& stale) -> BaseObject* {
    for (Int32 e = bucket.front; e >= 0 && !stale; e = index.entries[e].next) {
      BaseObject* op = Resolve(index.entries[e], parent, name, type, stale);
      if (op && Eligible(op)) return op;
    }
    return nullptr;
  });
  if (searched) return found;
  for (BaseObject* child = parent->GetDown(); child; child = child->GetNext())
    if (Is(child, name, type) && Eligible(child)) return child;
  return nullptr;
}

BaseObject* cChildIndex::FindLast(BaseObject* parent, const String& name, Int32 type) {
  if (!parent) return nullptr;
  Int32 steps = 0;
  // Small parents are walked from the last child. Example: with 10 children and no match the walk
  // ends after 10 steps, below the limit, so the answer is null with no index made; after 16
  // unmatched steps the index takes over.
  for (BaseObject* child = parent->GetDownLast(); child && steps < kWalkLimit; child = child->GetPred(), ++steps)
    if (Is(child, name, type)) return child;
  if (steps < kWalkLimit) return nullptr;  // walked them all
  BaseObject* found = nullptr;
  const Bool searched = Search(parent, name, type, true, found, [&](Index& index, Bucket& bucket, Bool& stale) -> BaseObject* {
    for (Int32 e = bucket.back; e >= 0 && !stale; e = index.entries[e].prev)
      if (BaseObject* op = Resolve(index.entries[e], parent, name, type, stale)) return op;
    return nullptr;
  });
  if (searched) return found;
  for (BaseObject* child = parent->GetDownLast(); child; child = child->GetPred())
    if (Is(child, name, type)) return child;
  return nullptr;
}

// op is remembered as claimed even when parent has no current index, so neither a later build nor
// a walking claim hands it out.
void cChildIndex::Inserted(BaseObject* parent, BaseObject* op) {
  const UInt64 link = HostLinkIdOf(op);
  Remember(link);
  const UInt64 parentLink = HostLinkIdOf(parent);
  const auto* node = indexes.Find(static_cast<UInt32>(parentLink));
  if (!node || !node->value || node->value->parent != parentLink) return;  // indexed when needed
  // What changed at the ends is taken in first, op with it when it stands at an end.
  Index* index = Updated(parent, true);
  if (!index) return;
  // It follows the last sibling of its name, so it belongs at the back of its bucket, or the
  // kept child PlaceForNew gave, so it belongs right after that one's entry.
  const Bucket* bucket = FindBucket(*index, op->GetName(), op->GetType());
  // Updated has already indexed it, because op stands at an end of the children.
  if (bucket && bucket->back >= 0 && index->entries[bucket->back].link == link) return;
  // placeAfter is used only while its entry is still op's direct predecessor; otherwise op is
  // appended at the bucket's back.
  const Int32 after = bucket && bucket->placeAfter >= 0 &&
                              index->entries[bucket->placeAfter].link == HostLinkIdOf(op->GetPred())
                          ? bucket->placeAfter
                          : -1;
  // A failed add marks the index to be made again rather than leaving it incomplete.
  if (!Add(*index, op, false, true, after)) index->parent = 0;
}

// The count NotePlaces stored for that link, or -1 when none was stored or the slot now holds
// another link with the same low 32 bits.
Int32 cChildIndex::Behind(UInt64 link) const {
  const auto* node = places.Find(static_cast<UInt32>(link));
  return node && node->value.link == link ? node->value.behind : -1;
}

// For each kept object, records how many counted, eligible siblings of its name and type stand
// after it. Example: counted children A1, A2, A3 with only A1 kept give A3 0, A2 1 and A1 2, so A1
// is stored with 2; an object with none after it is not stored.
void cChildIndex::NotePlaces(BaseObject* parent, Accept kept, Accept counted) {
  Index index;  // the children as they stand before the clean-up; only read here
  if (!parent || !Build(index, parent)) return;
  for (Int32 b = 0; b < index.bucketCount; ++b) {
    Int32 behind = 0;
    for (Int32 e = index.buckets[b].back; e >= 0; e = index.entries[e].prev) {
      const UInt64 link = index.entries[e].link;
      auto* op = dynamic_cast<BaseObject*>(HostResolveLink(link));
      if (!op || !Eligible(op) || !counted(op)) continue;
      Bool inserted = false;
      if (behind > 0 && kept(op))
        if (auto* node = places.InsertOrFind(static_cast<UInt32>(link), inserted)) node->value = Place{link, behind};
      ++behind;
    }
  }
}

// Answers from the placeAfter that back claims left in the bucket: the child that a new object of
// that name should follow, or null. Without withNew, this call does not take new children into the
// index.
BaseObject* cChildIndex::PlaceForNew(BaseObject* parent, const String& name, Int32 type) {
  if (!parent) return nullptr;
  BaseObject* found = nullptr;
  Search(parent, name, type, false, found, [&](Index& index, Bucket& bucket, Bool&) -> BaseObject* {
    return bucket.placeAfter >= 0 ? ChildOf(index.entries[bucket.placeAfter].link, parent) : nullptr;
  });
  return found;
}

BaseObject* cChildIndex::Claim(BaseObject* parent, const String& name, Int32 type, Bool fromBack, Accept accept) {
  if (!parent) return nullptr;
  BaseObject* found = nullptr;
  const Bool searched = Search(parent, name, type, false, found, [&](Index& index, Bucket& bucket, Bool& stale) -> BaseObject* {
    // Each bucket keeps one cursor per direction, so successive claims resume where the last one
    // stopped instead of passing the claimed entries again.
    Int32& cursor = fromBack ? bucket.fromBack : bucket.fromFront;
    Int32 e = cursor == kNotStarted ? (fromBack ? bucket.back : bucket.front) : cursor;
    for (; e >= 0 && !stale; e = fromBack ? index.entries[e].prev : index.entries[e].next) {
      Entry& entry = index.entries[e];
      if (entry.claimed) continue;
      BaseObject* op = Resolve(entry, parent, name, type, stale);
      if (op && Eligible(op) && (!accept || accept(op))) {
        // backClaims counts the records claimed from the back in this bucket, this one included,
        // whether or not an object is handed out.
        if (fromBack) ++bucket.backClaims;
        // Example: three A children stood before the clean-up and only A1 was kept, with 2 behind
        // it. The first back claim counts 1 and the second 2, so each returns null and leaves
        // placeAfter on A1; the third counts 3 and claims A1.
        if (fromBack && Behind(entry.link) >= bucket.backClaims) {
          // It stands for an earlier record; the object of this one is gone.
          bucket.placeAfter = e;
          // The cursor stays on this entry, so the next claim tries it again.
          cursor = e;
          return nullptr;
        }
        entry.claimed = true;
        Remember(entry.link);
        cursor = fromBack ? entry.prev : entry.next;
        if (fromBack) bucket.placeAfter = -1;
        return op;
      }
    }
    // A stale answer records nothing, since Search retries on a rebuilt index.
    if (!stale) {
      // No match is left in this direction; a claim from the back still counts its record and
      // leaves no place.
      cursor = -1;
      if (fromBack) {
        ++bucket.backClaims;
        bucket.placeAfter = -1;
      }
    }
    return nullptr;
  });
  if (searched) return found;
  // Without an index: the same order by a walk.
  for (BaseObject* child = fromBack ? parent->GetDownLast() : parent->GetDown(); child;
       child = fromBack ? child->GetPred() : child->GetNext()) {
    // The walk has no cursors and ignores the counts NotePlaces stored; remembered links stand in
    // for claimed entries.
    const UInt64 link = HostLinkIdOf(child);
    if (!Is(child, name, type) || Remembered(link) || !Eligible(child) || (accept && !accept(child))) continue;
    Remember(link);
    return child;
  }
  return nullptr;
}
