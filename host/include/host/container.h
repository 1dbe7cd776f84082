// Values (GeData), ordered containers of values (BaseContainer) and parameter ids (DescID).
#pragma once
#include <memory>
#include <utility>
#include <vector>
#include "host/string.h"

class BaseList2D;
class BaseContainer;

// Type ids of GeData values.
enum : Int32 {
  DA_NIL = 0,
  DA_LONG = 15,       // Int32; Bool values are stored as 0 or 1 of this type
  DA_REAL = 19,       // Float
  DA_VECTOR = 23,
  DA_STRING = 130,
  DA_FILENAME = 131,
  DA_CONTAINER = 132,
  DA_ALIASLINK = 133,  // weak link to a BaseList2D (documents too)
  DA_LLONG = 5,        // Int64
};
constexpr Int32 DTYPE_STATICTEXT = 12;
constexpr Int32 CUSTOMDATATYPE_GRADIENT = 1000481;
constexpr Int32 CUSTOMDATATYPE_UNITSCALE = 200000275;

// Base of custom data types carried in GeData values. Copies are deep.
class CustomDataType {
 public:
  virtual ~CustomDataType() = default;
  virtual CustomDataType* Clone() const = 0;
  virtual Bool Equals(const CustomDataType& other) const { return this == &other; }
};

// Weak links: an element registers while it lives; a link to a freed element resolves to null.
UInt64 HostLinkIdOf(const BaseList2D* element);
BaseList2D* HostResolveLink(UInt64 linkId);

class GeData {
 public:
  GeData() = default;
  GeData(Int32 v) { SetInt32(v); }
  GeData(Bool v) { SetInt32(v ? 1 : 0); }
  GeData(Float v) { SetFloat(v); }
  GeData(const Vector& v) { SetVector(v); }
  GeData(const String& v) { SetString(v); }
  GeData(const char* v) { SetString(String(v)); }
  GeData(const Filename& v) { SetFilename(v); }
  GeData(const BaseContainer& v) { SetContainer(v); }
  GeData(Int32 customType, const CustomDataType& data) { SetCustomDataType(customType, data); }
  GeData(const GeData& o) { CopyFrom(o); }
  GeData(GeData&& o) noexcept { MoveFrom(o); }
  // Copies o before freeing this value, since o may lie inside this value's own container.
  GeData& operator=(const GeData& o) {
    if (this != &o) {
      GeData keep(o);
      Free();
      MoveFrom(keep);
    }
    return *this;
  }
  GeData& operator=(GeData&& o) noexcept {
    if (this != &o) {
      GeData keep(std::move(o));
      Free();
      MoveFrom(keep);
    }
    return *this;
  }
  ~GeData() { Free(); }

  void Free();
  Int32 GetType() const { return type_; }
  Bool IsEmpty() const { return type_ == DA_NIL; }

  void SetInt32(Int32 v);
  void SetInt64(Int64 v);
  void SetFloat(Float v);
  void SetVector(const Vector& v);
  void SetString(const String& v);
  void SetFilename(const Filename& v);
  void SetContainer(const BaseContainer& v);
  void SetBaseList2D(BaseList2D* link);
  void SetCustomDataType(Int32 customType, const CustomDataType& data);

  // Getters on a value of another type answer 0, empty or null.
  Int32 GetInt32() const;
  Int64 GetInt64() const;
  Bool GetBool() const { return GetInt32() != 0; }
  Float GetFloat() const;
  const Vector& GetVector() const;
  const String& GetString() const;
  const Filename& GetFilename() const;
  BaseContainer* GetContainer() const;
  BaseList2D* GetLink() const;
  UInt64 GetLinkId() const { return type_ == DA_ALIASLINK ? static_cast<UInt64>(value_.i) : 0; }
  CustomDataType* GetCustomDataType(Int32 customType) const;

  Bool operator==(const GeData& o) const;
  Bool operator!=(const GeData& o) const { return !(*this == o); }

 private:
  void CopyFrom(const GeData& o);
  void MoveFrom(GeData& o) noexcept;
  // One value at a time, its type telling which: a container holds many, and each is read
  // by scanning them. Texts, file names, containers and custom data live apart, owned.
  union Value {
    Value() : i(0) {}
    Int64 i;  // DA_LONG, DA_LLONG, DA_ALIASLINK (the link id)
    Float f;
    Vector v;
    String* s;
    Filename* fn;
    BaseContainer* bc;
    CustomDataType* custom;  // any type not named above
  };
  Int32 type_ = DA_NIL;
  Value value_;
};

struct DescLevel {
  Int32 id = 0, dtype = 0, creator = 0;
  DescLevel() = default;
  DescLevel(Int32 i, Int32 t = 0, Int32 c = 0) : id(i), dtype(t), creator(c) {}
  Bool operator==(const DescLevel& o) const { return id == o.id; }
};

class DescID {
 public:
  DescID() = default;
  DescID(Int32 id) { levels_.emplace_back(id); }
  DescID(const DescLevel& l) { levels_.push_back(l); }
  DescID(const DescLevel& a, const DescLevel& b) { levels_ = {a, b}; }
  Int32 GetDepth() const { return static_cast<Int32>(levels_.size()); }
  const DescLevel& operator[](Int32 i) const { return levels_[static_cast<size_t>(i)]; }
  // True when this id is a prefix of, or equal to, other.
  Bool IsPartOf(const DescID& other, Int32* pos) const;
  Bool operator==(const DescID& o) const { return levels_ == o.levels_; }
  Bool operator!=(const DescID& o) const { return !(*this == o); }

 private:
  std::vector<DescLevel> levels_;
};

// An ordered list of (id, value) entries; several entries may share an id and the typed
// accessors address the first entry of an id.
class BaseContainer {
 public:
  BaseContainer() = default;
  explicit BaseContainer(Int32 id) : id_(id) {}
  BaseContainer(const BaseContainer&) = default;
  BaseContainer& operator=(const BaseContainer&) = default;
  BaseContainer(BaseContainer&&) noexcept = default;
  BaseContainer& operator=(BaseContainer&&) noexcept = default;

  Int32 GetId() const { return id_; }
  void SetId(Int32 id) { id_ = id; }
  Int GetCount() const { return static_cast<Int>(entries_.size()); }
  void FlushAll() { entries_.clear(); }

  const GeData* GetDataPointer(Int32 id) const;
  GeData* GetDataPointer(Int32 id);
  GeData GetData(Int32 id) const;
  // Replaces the first entry of the id or appends one; answers the stored value.
  GeData* SetData(Int32 id, const GeData& v);
  // Appends, also when the id exists.
  GeData* InsData(Int32 id, const GeData& v);
  // Inserts right after `after`; an `after` that is not an entry here appends at the end.
  GeData* InsDataAfter(Int32 id, const GeData& v, const GeData* after);
  Bool RemoveData(Int32 id);
  Bool RemoveIndex(Int index);

  Bool GetBool(Int32 id, Bool def = false) const;
  Int32 GetInt32(Int32 id, Int32 def = 0) const;
  Int64 GetInt64(Int32 id, Int64 def = 0) const;
  Float GetFloat(Int32 id, Float def = 0.0) const;
  Vector GetVector(Int32 id, const Vector& def = Vector()) const;
  String GetString(Int32 id, const String& def = String()) const;
  Filename GetFilename(Int32 id, const Filename& def = Filename()) const;
  BaseList2D* GetLink(Int32 id, const void* doc = nullptr, Int32 instanceOf = 0) const;
  BaseContainer GetContainer(Int32 id) const;
  BaseContainer* GetContainerInstance(Int32 id);
  const BaseContainer* GetContainerInstance(Int32 id) const;
  CustomDataType* GetCustomDataType(Int32 id, Int32 type) const;
  Int32 GetType(Int32 id) const;  // 0 when missing

  void SetBool(Int32 id, Bool v) { SetData(id, GeData(v)); }
  void SetInt32(Int32 id, Int32 v) { SetData(id, GeData(v)); }
  void SetInt64(Int32 id, Int64 v) { GeData d; d.SetInt64(v); SetData(id, d); }
  void SetFloat(Int32 id, Float v) { SetData(id, GeData(v)); }
  void SetVector(Int32 id, const Vector& v) { SetData(id, GeData(v)); }
  void SetString(Int32 id, const String& v) { SetData(id, GeData(v)); }
  void SetFilename(Int32 id, const Filename& v) { SetData(id, GeData(v)); }
  void SetLink(Int32 id, BaseList2D* link) { GeData d; d.SetBaseList2D(link); SetData(id, d); }
  void SetContainer(Int32 id, const BaseContainer& sub) { SetData(id, GeData(sub)); }
  Bool SetParameter(const DescID& id, const GeData& v) { SetData(id[0].id, v); return true; }

  // Storage order walk: -1 past the last entry.
  Int32 GetIndexId(Int index) const;
  const GeData* GetIndexData(Int index) const;
  GeData* GetIndexData(Int index);

  Bool operator==(const BaseContainer& o) const;
  Bool operator!=(const BaseContainer& o) const { return !(*this == o); }

 private:
  friend class BrowseContainer;
  Int32 id_ = 0;
  std::vector<std::pair<Int32, GeData>> entries_;
};

// Walks a container's entries in storage order, duplicates included.
class BrowseContainer {
 public:
  explicit BrowseContainer(const BaseContainer* bc) : bc_(const_cast<BaseContainer*>(bc)) {}
  Bool GetNext(Int32* id, GeData** data);
  void Reset() { index_ = 0; }

 private:
  BaseContainer* bc_;
  size_t index_ = 0;
};
