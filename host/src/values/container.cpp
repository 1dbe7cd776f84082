/*
 * Implements GeData, a tagged value that keeps integers, floats, vectors and link ids inline and
 * owns a heap copy of strings, filenames, containers and custom data. Also implements
 * BaseContainer, an insertion-ordered list of (id, GeData) pairs searched linearly. Setters build
 * the new value before freeing the old one, so a value can be set from its own contents. Getters
 * convert between integer and float kinds and fall back to shared empty constants or caller
 * defaults on a type mismatch. Links are stored as host ids and resolved on each read.
 */
#include "host/container.h"

#include <unordered_map>

namespace {
// Getters return these by reference when the type does not match, so the returned reference stays
// valid.
const Vector kNoVector;
const String kNoString;
const Filename kNoFilename;
}  // namespace

namespace {

// The kinds whose value lives apart, owned by the GeData.
enum class Owned { None, String, Filename, Container, Custom };

// Any type not listed, including every custom type id, is treated as an owned custom pointer.
// Links hold only an id and own nothing.
Owned OwnedKind(Int32 type) {
  switch (type) {
    case DA_NIL:
    case DA_LONG:
    case DA_LLONG:
    case DA_ALIASLINK:
    case DA_REAL:
    case DA_VECTOR: return Owned::None;
    case DA_STRING: return Owned::String;
    case DA_FILENAME: return Owned::Filename;
    case DA_CONTAINER: return Owned::Container;
    default: return Owned::Custom;
  }
}

}  // namespace

// Leaves the value DA_NIL with a cleared payload, so a second Free deletes nothing.
void GeData::Free() {
  switch (OwnedKind(type_)) {
    case Owned::String: delete value_.s; break;
    case Owned::Filename: delete value_.fn; break;
    case Owned::Container: delete value_.bc; break;
    case Owned::Custom: delete value_.custom; break;
    case Owned::None: break;
  }
  type_ = DA_NIL;
  value_ = Value();
}

// Null owned pointers are copied as null and custom data is copied through Clone. The copy is
// built in a local first, so an allocation failure leaves this value unchanged.
void GeData::CopyFrom(const GeData& o) {
  Value copy;
  switch (OwnedKind(o.type_)) {
    case Owned::String: copy.s = o.value_.s ? new String(*o.value_.s) : nullptr; break;
    case Owned::Filename: copy.fn = o.value_.fn ? new Filename(*o.value_.fn) : nullptr; break;
    case Owned::Container: copy.bc = o.value_.bc ? new BaseContainer(*o.value_.bc) : nullptr; break;
    case Owned::Custom: copy.custom = o.value_.custom ? o.value_.custom->Clone() : nullptr; break;
    case Owned::None: copy = o.value_; break;
  }
  type_ = o.type_;
  value_ = copy;
}

// The source is left DA_NIL so its later Free does not delete the pointer now held here.
void GeData::MoveFrom(GeData& o) noexcept {
  type_ = o.type_;
  value_ = o.value_;
  o.type_ = DA_NIL;
  o.value_ = Value();
}

// Int32 and Int64 share value_.i; the stored type only decides how it is reported.
void GeData::SetInt32(Int32 v) { Free(); type_ = DA_LONG; value_.i = v; }
void GeData::SetInt64(Int64 v) { Free(); type_ = DA_LLONG; value_.i = v; }
void GeData::SetFloat(Float v) { Free(); type_ = DA_REAL; value_.f = v; }
void GeData::SetVector(const Vector& v) {
  const Vector copy = v;  // v may be this value's own
  Free();
  type_ = DA_VECTOR;
  value_.v = copy;
}
void GeData::SetString(const String& v) {
  auto* copy = new String(v);  // before Free: v may be this value's own text
  Free();
  type_ = DA_STRING;
  value_.s = copy;
}
void GeData::SetFilename(const Filename& v) {
  auto* copy = new Filename(v);
  Free();
  type_ = DA_FILENAME;
  value_.fn = copy;
}
void GeData::SetContainer(const BaseContainer& v) {
  // Copying first matters here too: v may be this very container or one that holds this value.
  auto* copy = new BaseContainer(v);
  Free();
  type_ = DA_CONTAINER;
  value_.bc = copy;
}
// Only the host's id for the object is kept; GetLink resolves it again on each read.
void GeData::SetBaseList2D(BaseList2D* link) {
  const auto id = static_cast<Int64>(HostLinkIdOf(link));
  Free();
  type_ = DA_ALIASLINK;
  value_.i = id;
}
void GeData::SetCustomDataType(Int32 customType, const CustomDataType& data) {
  CustomDataType* copy = data.Clone();
  Free();
  type_ = customType;
  value_.custom = copy;
}

// Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2; non-numeric kinds give 0.
Int32 GeData::GetInt32() const {
  if (type_ == DA_LONG || type_ == DA_LLONG) return static_cast<Int32>(value_.i);
  if (type_ == DA_REAL) return static_cast<Int32>(value_.f);
  return 0;
}
Int64 GeData::GetInt64() const {
  if (type_ == DA_LONG || type_ == DA_LLONG) return value_.i;
  if (type_ == DA_REAL) return static_cast<Int64>(value_.f);
  return 0;
}
Float GeData::GetFloat() const {
  if (type_ == DA_REAL) return value_.f;
  if (type_ == DA_LONG || type_ == DA_LLONG) return static_cast<Float>(value_.i);
  return 0.0;
}
const Vector& GeData::GetVector() const { return type_ == DA_VECTOR ? value_.v : kNoVector; }
const String& GeData::GetString() const { return type_ == DA_STRING && value_.s ? *value_.s : kNoString; }
const Filename& GeData::GetFilename() const { return type_ == DA_FILENAME && value_.fn ? *value_.fn : kNoFilename; }
// Returns the held container itself, not a copy, even from a const value.
BaseContainer* GeData::GetContainer() const { return type_ == DA_CONTAINER ? value_.bc : nullptr; }
BaseList2D* GeData::GetLink() const {
  return type_ == DA_ALIASLINK ? HostResolveLink(static_cast<UInt64>(value_.i)) : nullptr;
}
// The type must equal customType exactly and be a custom kind; otherwise null.
CustomDataType* GeData::GetCustomDataType(Int32 customType) const {
  return type_ == customType && OwnedKind(type_) == Owned::Custom ? value_.custom : nullptr;
}

// Types must match exactly, so Int32 5 and Int64 5 differ. Containers are equal when both are null
// or their contents match. Custom values are equal only when both are present and Equals agrees.
Bool GeData::operator==(const GeData& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case DA_NIL: return true;
    case DA_LONG:
    case DA_LLONG:
    case DA_ALIASLINK: return value_.i == o.value_.i;
    case DA_REAL: return value_.f == o.value_.f;
    case DA_VECTOR: return value_.v == o.value_.v;
    case DA_STRING: return GetString() == o.GetString();
    case DA_FILENAME: return GetFilename() == o.GetFilename();
    case DA_CONTAINER: return value_.bc && o.value_.bc ? *value_.bc == *o.value_.bc : value_.bc == o.value_.bc;
    default: return value_.custom && o.value_.custom && value_.custom->Equals(*o.value_.custom);
  }
}

// A prefix test: [5] is part of [5, 7] with *pos set to 1, and an empty id is part of any id.
Bool DescID::IsPartOf(const DescID& other, Int32* pos) const {
  if (levels_.size() > other.levels_.size()) return false;
  for (size_t i = 0; i < levels_.size(); ++i)
    if (!(levels_[i] == other.levels_[i])) return false;
  if (pos) *pos = static_cast<Int32>(levels_.size());
  return true;
}

// ---- BaseContainer ---------------------------------------------------------------------

const GeData* BaseContainer::GetDataPointer(Int32 id) const {
  // Linear search; with repeated ids only the first entry is ever found.
  for (const auto& e : entries_)
    if (e.first == id) return &e.second;
  return nullptr;
}
GeData* BaseContainer::GetDataPointer(Int32 id) {
  for (auto& e : entries_)
    if (e.first == id) return &e.second;
  return nullptr;
}
// Returns a copy, or a DA_NIL value when the id is absent.
GeData BaseContainer::GetData(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return d ? *d : GeData();
}
// Overwrites the first entry with this id; otherwise appends.
GeData* BaseContainer::SetData(Int32 id, const GeData& v) {
  if (GeData* d = GetDataPointer(id)) {
    *d = v;
    return d;
  }
  return InsData(id, v);
}
// Appends even when the id already exists. Pointers returned earlier may be invalidated when the
// list grows.
GeData* BaseContainer::InsData(Int32 id, const GeData& v) {
  // Most containers hold a few entries: room for four at once spares growing one by one.
  if (entries_.capacity() == 0) entries_.reserve(4);
  entries_.emplace_back(id, v);
  return &entries_.back().second;
}
// `after` is matched by address; a pointer not into this container, null included, appends at the
// end.
GeData* BaseContainer::InsDataAfter(Int32 id, const GeData& v, const GeData* after) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (&entries_[i].second == after) {
      auto it = entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i + 1), {id, v});
      return &it->second;
    }
  }
  return InsData(id, v);
}
// Removes only the first entry with the id.
Bool BaseContainer::RemoveData(Int32 id) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == id) return RemoveIndex(static_cast<Int>(i));
  return false;
}
Bool BaseContainer::RemoveIndex(Int index) {
  if (index < 0 || index >= GetCount()) return false;
  entries_.erase(entries_.begin() + index);
  return true;
}

// Any nonzero integer reads as true; a float 0.5 converts to 0 and reads as false.
Bool BaseContainer::GetBool(Int32 id, Bool def) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetInt32() != 0 : def;
}
Int32 BaseContainer::GetInt32(Int32 id, Int32 def) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetInt32() : def;
}
Int64 BaseContainer::GetInt64(Int32 id, Int64 def) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetInt64() : def;
}
Float BaseContainer::GetFloat(Int32 id, Float def) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetFloat() : def;
}
// Vectors and strings need the exact type; unlike the numeric getters, no conversion is made.
Vector BaseContainer::GetVector(Int32 id, const Vector& def) const {
  const GeData* d = GetDataPointer(id);
  return d && d->GetType() == DA_VECTOR ? d->GetVector() : def;
}
String BaseContainer::GetString(Int32 id, const String& def) const {
  const GeData* d = GetDataPointer(id);
  return d && d->GetType() == DA_STRING ? d->GetString() : def;
}
// A string entry is also accepted and turned into a Filename.
Filename BaseContainer::GetFilename(Int32 id, const Filename& def) const {
  const GeData* d = GetDataPointer(id);
  if (d && d->GetType() == DA_FILENAME) return d->GetFilename();
  if (d && d->GetType() == DA_STRING) return Filename(d->GetString());
  return def;
}
BaseList2D* BaseContainer::GetLink(Int32 id, const void*, Int32) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetLink() : nullptr;
}
BaseContainer BaseContainer::GetContainer(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return d && d->GetContainer() ? *d->GetContainer() : BaseContainer();
}
// Points into the entry, so it stays valid only until the container changes.
BaseContainer* BaseContainer::GetContainerInstance(Int32 id) {
  GeData* d = GetDataPointer(id);
  return d ? d->GetContainer() : nullptr;
}
const BaseContainer* BaseContainer::GetContainerInstance(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetContainer() : nullptr;
}
CustomDataType* BaseContainer::GetCustomDataType(Int32 id, Int32 type) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetCustomDataType(type) : nullptr;
}
Int32 BaseContainer::GetType(Int32 id) const {
  const GeData* d = GetDataPointer(id);
  return d ? d->GetType() : DA_NIL;
}

// Out-of-range indexes give -1.
Int32 BaseContainer::GetIndexId(Int index) const {
  return index >= 0 && index < GetCount() ? entries_[static_cast<size_t>(index)].first : -1;
}
const GeData* BaseContainer::GetIndexData(Int index) const {
  return index >= 0 && index < GetCount() ? &entries_[static_cast<size_t>(index)].second : nullptr;
}
GeData* BaseContainer::GetIndexData(Int index) {
  return index >= 0 && index < GetCount() ? &entries_[static_cast<size_t>(index)].second : nullptr;
}

// Entries are compared pairwise in order, so the same entries in another order compare unequal.
Bool BaseContainer::operator==(const BaseContainer& o) const {
  return id_ == o.id_ && entries_ == o.entries_;
}

// Each call yields the next entry and advances index_; false once past the last entry or without a
// container.
Bool BrowseContainer::GetNext(Int32* id, GeData** data) {
  if (!bc_ || index_ >= bc_->entries_.size()) return false;
  auto& e = bc_->entries_[index_++];
  if (id) *id = e.first;
  if (data) *data = &e.second;
  return true;
}
