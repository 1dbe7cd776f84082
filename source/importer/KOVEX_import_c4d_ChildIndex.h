// The children of a parent by name and type, so that the by-name lookups of an import cost
// one hash lookup however many children a parent has. One index per parent, made when first
// asked for and brought up to date at every use: children inserted at either end since are
// added (an import inserts new objects first), children removed, moved or renamed are noticed
// when met. Everything is held by weak link ids, so a freed object is never followed.
//
// An update matches the objects of the earlier import to the ones it is about to build:
// same-named siblings stand in the order of the file's records (Parts that walk their records
// from the last insert each new object first; the hierarchy puts a new object after the last
// sibling of its name), so Claim hands them out in that order, from the front for a builder
// that walks forward, from the back for one that walks backward, each once per import.
// Children made by this import are never handed out.
#pragma once
#include "Zenkit_Map.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cChildIndex {
 public:
  cChildIndex() = default;
  ~cChildIndex();
  cChildIndex(const cChildIndex&) = delete;
  cChildIndex& operator=(const cChildIndex&) = delete;

  // The first child of parent, in child order, of that type and name; null when none.
  BaseObject* FindFirst(BaseObject* parent, const String& name, Int32 type);
  // The last child of parent of that type and name; null when none.
  BaseObject* FindLast(BaseObject* parent, const String& name, Int32 type);
  // The next child of that type and name not handed out yet, from the first child on (from
  // the last one back with fromBack), skipping children made by this import and, when
  // `accept` is given, children it refuses (passed over for good); null when none.
  using Accept = Bool (*)(const BaseObject*);
  BaseObject* Claim(BaseObject* parent, const String& name, Int32 type, Bool fromBack, Accept accept = nullptr);
  // The import has put op under parent elsewhere than at an end (right after the last sibling
  // of its name, or where PlaceForNew said): the index takes it in as one of this import's own.
  void Inserted(BaseObject* parent, BaseObject* op);
  // Update, before the clean-up removes what `counted` accepts: notes, for each child that
  // `kept` accepts (the clean-up leaves it), how many children of its name and type that
  // `counted` accepts stand after it. A claim from the back then hands a kept child only to
  // the record of its place: the claims before that one find nothing, since their objects
  // are gone.
  void NotePlaces(BaseObject* parent, Accept kept, Accept counted);
  // Where a new object goes whose claim from the back found nothing because a kept child
  // stands for an earlier record: right after that child, so that the next update finds them
  // in record order again; null when it goes first.
  BaseObject* PlaceForNew(BaseObject* parent, const String& name, Int32 type);
  // From now on FindFirst and Claim pass over the children that `test` refuses (null: none
  // are refused). An update sets it so that what the user made is never taken for the import's.
  void OnlyFind(Accept test) { eligible = test; }

 private:
  struct Entry {
    UInt64 link;
    Int32 prev, next;  // neighbours of the same name and type, in child order; -1 ends
    Bool claimed;
  };
  // The children of one name and type.
  struct Bucket {
    Int32 type;
    Int32 front, back;  // entries; -1 when empty
    Int32 fromFront;    // where a claim from the front goes on (entries before it are done)
    Int32 fromBack;     // where a claim from the back goes on (entries after it are done)
    Int32 nextBucket;   // the bucket of another type with the same name; -1 ends
    Int32 backClaims;   // claims from the back so far, the ones that found nothing included
    Int32 placeAfter;   // the kept entry the last claim from the back passed by; -1: none
  };
  struct Index {
    UInt64 parent = 0;  // 0: not built
    UInt64 first = 0, last = 0;
    ZenkitMap<String, Int32> names;  // name -> its first bucket
    Bucket* buckets = nullptr;
    Int32 bucketCount = 0, bucketCapacity = 0;
    Entry* entries = nullptr;
    Int32 entryCount = 0, entryCapacity = 0;
    ~Index();
    void Reset();
  };

  // The parent's index brought up to date (withNew: with the children inserted at its ends
  // since, else only checked); null when it cannot be kept (no link id, no memory).
  Index* Updated(BaseObject* parent, Bool withNew);
  Bool Build(Index& index, BaseObject* parent);
  // Adds a child at the front or the back of its bucket, or right after the entry `after`
  // (-1: none); false without memory.
  Bool Add(Index& index, BaseObject* child, Bool atFront, Bool claimed, Int32 after = -1);
  Bucket* FindBucket(const Index& index, const String& name, Int32 type) const;
  // The object of the entry while it is still that child; stale is set when it is still a
  // child of parent but no longer of that name and type (the index must be built again).
  BaseObject* Resolve(const Entry& entry, BaseObject* parent, const String& name, Int32 type, Bool& stale) const;
  // Runs look(index, bucket, stale) over the parent's children of that name and type (not at
  // all when there are none), indexing again once when it meets a renamed child. False when
  // no index can be had.
  template <typename Look>
  Bool Search(BaseObject* parent, const String& name, Int32 type, Bool withNew, BaseObject*& found, Look look);
  void Remember(UInt64 link);
  Bool Remembered(UInt64 link) const;

  // Per parent, keyed by the low half of its link id (the whole id is checked).
  ZenkitMap<UInt32, Index*> indexes;  // owned by this object
  // Every child handed out or made during this import, so a rebuilt index knows them again.
  ZenkitMap<UInt32, UInt64> claimed;
  // What NotePlaces found, per kept child.
  struct Place {
    UInt64 link;
    Int32 behind;
  };
  ZenkitMap<UInt32, Place> places;
  // How many children of its name and type stood after a kept child; -1 when not noted.
  Int32 Behind(UInt64 link) const;
  Accept eligible = nullptr;
  Bool Eligible(BaseObject* op) const { return !eligible || eligible(op); }
};
