#include "KOVEX_import_c4d_ImportMark.h"

#include <algorithm>
#include <string>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Memory.h"
#include "KOVEX_import_c4d_MergeKeys.h"
#include "KOVEX_import_c4d_Records.h"
#include "KOVEX_import_c4d_TreeWalk.h"
#include "Zenkit_Map.h"
#include "host/container.h"
#include "host/material.h"
#include "host/polygon.h"

namespace {

// FNV-1a, 64 bits: stable across runs and machines, so fingerprints and keys survive a save.
class Hash64 {
 public:
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ULL;
  }
  template <typename T>
  void Plain(const T& v) {
    Bytes(&v, sizeof v);
  }
  void Add(Float v) { Plain(v == 0.0 ? 0.0 : v); }  // -0 and 0 are one value
  void Add(const Vector& v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(Int32 v) { Plain(v); }
  void Add(Bool v) { Plain(v); }
  void Add(UInt64 v) { Plain(v); }
  void Add(const String& s) {
    const std::string utf8 = s.ToUtf8();
    Plain(utf8.size());
    Bytes(utf8.data(), utf8.size());
  }
  // 0 stands for "none" wherever a hash is stored.
  UInt64 Value() const { return value != 0 ? value : 1; }

 private:
  UInt64 value = 14695981039346656037ULL;
};

template <typename... Fields>
UInt64 KeyOf(const Fields&... fields) {
  Hash64 h;
  (h.Add(fields), ...);
  return h.Value();
}

void HashContainer(const BaseContainer& bc, Hash64& h);

void HashEntry(Int32 id, const GeData& data, Hash64& h) {
  h.Plain(id);
  h.Plain(data.GetType());
  switch (data.GetType()) {
    case DA_LONG: h.Plain(data.GetInt32()); break;
    case DA_LLONG: h.Plain(data.GetInt64()); break;
    case DA_REAL: h.Add(data.GetFloat()); break;
    case DA_VECTOR: h.Add(data.GetVector()); break;
    case DA_STRING: h.Add(data.GetString()); break;
    case DA_FILENAME: h.Add(data.GetFilename().GetString()); break;
    case DA_CONTAINER:
      if (const BaseContainer* sub = data.GetContainer()) HashContainer(*sub, h);
      break;
    default: break;  // other kinds count by their type alone
  }
}

void HashContainer(const BaseContainer& bc, Hash64& h) {
  for (Int i = 0;; ++i) {
    const Int32 id = bc.GetIndexId(i);
    const GeData* data = bc.GetIndexData(i);
    if (id == -1 || !data) break;
    // Links have a fingerprint of their own (LinksFingerprint).
    if (id == ID_IMPORT_MARK || id == ID_IMPORT_KEY || data->GetType() == DA_ALIASLINK) continue;
    HashEntry(id, *data, h);
  }
}

UInt64 SettingsFingerprint(const BaseTag* tag) {
  Hash64 h;
  HashContainer(*tag->GetDataInstance(), h);
  return h.Value();
}

// What the tag's links lead to, by what a save keeps of an element: its kind, and the record
// an object of the import stands for (which a rename leaves) or else its name. 0: no links.
UInt64 LinksFingerprint(const BaseTag* tag) {
  Hash64 h;
  Bool any = false;
  ForEachLink(*tag->GetDataInstance(), [&](const GeData& value) {
    any = true;
    const BaseList2D* target = value.GetLink();
    const UInt64 key = ImportKeyOf(dynamic_cast<const BaseObject*>(target));
    h.Add(target ? target->GetType() : Int32(0));
    if (key != 0)
      h.Add(key);
    else
      h.Add(target ? target->GetName() : String());
  });
  return any ? h.Value() : 0;
}

}  // namespace

// ---- Objects -------------------------------------------------------------------------------

void MarkAsImported(BaseObject* op) {
  if (op) op->GetDataInstance()->SetInt32(ID_IMPORT_MARK, 1);
}

Bool IsMarkedAsImported(const BaseObject* op) { return op && op->GetDataInstance()->GetInt32(ID_IMPORT_MARK) == 1; }

namespace {

// AnyBelow over this import's own objects: another import below start (its root, or objects
// of its number) is neither visited nor entered, since its marks say nothing about this one.
template <typename Visit>
Bool AnyBelowInImport(const BaseObject* start, UInt64 import, Visit visit) {
  const auto mine = [import](const BaseObject* op) { return !IsOtherImport(op) && !IsOtherImportsObject(op, import); };
  return AnyBelow(
      start, [&](const BaseObject* op) { return mine(op) && visit(op); }, mine);
}

// The self's low bits name the object, the high ones the import.
constexpr int kSelfBits = 40;
constexpr UInt64 kSelfMask = (UInt64{1} << kSelfBits) - 1;

void SetSelf(BaseObject* op, UInt64 self) { op->GetDataInstance()->SetInt64(ID_IMPORT_SELF, static_cast<Int64>(self)); }

void StampTags(BaseObject* op);

// The selves of parent's children, and their marks.
void StampFamily(BaseObject* parent, ZenkitMap<MergeKey, Int32>& alike) {
  if (!parent->GetDown()) return;
  const UInt64 self = ImportSelfOf(parent);
  const UInt64 import = ImportNumberOf(self) << kSelfBits;
  alike.Clear();
  for (BaseObject* c = parent->GetDown(); c; c = c->GetNext()) {
    const UInt64 place = MixHash(MixHash(self, TypeAndNameHash(c)), ImportKeyOf(c));
    Bool inserted = false;
    auto* seen = alike.InsertOrFind(MergeKey{place}, inserted);
    // Without the memory the host counted the failure, which ends the import.
    const UInt64 before = seen ? static_cast<UInt64>(seen->value++) : 0;
    SetSelf(c, import | (MixHash(place, before) & kSelfMask));
    MarkAsImported(c);
    StampTags(c);
  }
}

}  // namespace

void ForgetImport(BaseObject* copy) {
  const UInt64 number = ImportNumberOf(ImportSelfOf(copy));
  const auto mine = [number](const BaseObject* op) { return !IsOtherImport(op) && !IsOtherImportsObject(op, number); };
  const auto forget = [](BaseObject* op) {
    op->GetDataInstance()->RemoveData(ID_IMPORT_MARK);
    op->GetDataInstance()->RemoveData(ID_IMPORT_SELF);
  };
  forget(copy);
  AnyBelow(
      copy,
      [&](BaseObject* op) {
        if (mine(op)) forget(op);
        return false;
      },
      mine);
}

Bool HasMarkedObjectBelow(const BaseObject* start, UInt64 import) {
  return AnyBelowInImport(start, import, IsMarkedAsImported);
}

UInt64 ImportSelfOf(const BaseObject* op) {
  return op ? static_cast<UInt64>(op->GetDataInstance()->GetInt64(ID_IMPORT_SELF)) : 0;
}

UInt64 ImportNumberOf(UInt64 self) { return self >> kSelfBits; }

Bool IsOtherImportsObject(const BaseObject* op, UInt64 import) {
  const UInt64 number = ImportNumberOf(ImportSelfOf(op));
  return number != 0 && number != import;
}

UInt64 NewImportNumber(BaseDocument* doc, const String& rootName) {
  UInt64 h = KeyOf(rootName);
  for (;;) {
    const UInt64 number = h >> kSelfBits;
    Bool taken = number == 0;
    for (const BaseObject* top = doc ? doc->GetFirstObject() : nullptr; top && !taken; top = top->GetNext())
      taken = IsOtherImport(top) && ImportNumberOf(ImportSelfOf(top)) == number;
    if (!taken) return number;
    h = MixHash(h, 1);
  }
}

void SetImportKey(BaseObject* op, UInt64 key) {
  if (op && key != 0) op->GetDataInstance()->SetInt64(ID_IMPORT_KEY, static_cast<Int64>(key));
}

UInt64 ImportKeyOf(const BaseObject* op) {
  return op ? static_cast<UInt64>(op->GetDataInstance()->GetInt64(ID_IMPORT_KEY)) : 0;
}

UInt64 ElementKey(const cLoader& loader, const cMemory& memory, Int32 element) {
  if (element < 0 || element >= loader.elementCount) return 0;
  const ElementRecord& e = loader.elements[element];
  Vector low, high;
  const Int32* list = memory.elementPolygons ? memory.elementPolygons[element] : nullptr;
  for (Int32 k = 0; list && loader.points && k < e.polygonCount; ++k) {
    const PolygonRecord& polygon = loader.polygons[list[k]];
    for (Int32 c = 0; c < polygon.cornerCount && c < MAX_RECORD_CORNERS; ++c) {
      const Vector& p = loader.points[polygon.pointIndices[c]];
      const Bool first = k == 0 && c == 0;
      low = first ? p : Vector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
      high = first ? p : Vector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
  }
  return KeyOf(low, high, e.position, e.angle, e.sizeA, e.sizeB, e.height, e.mirrored);
}

UInt64 LightKey(const LightRecord& light) { return KeyOf(light.position, light.target, light.lightType); }

UInt64 CameraKey(const CameraRecord& camera) { return KeyOf(camera.position, camera.target); }

UInt64 TargetKey(UInt64 ownerKey) { return KeyOf(ownerKey, String("target")); }

// ---- Tags ----------------------------------------------------------------------------------

namespace {

void StampTags(BaseObject* op) {
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
    tag->GetDataInstance()->SetInt64(ID_IMPORT_MARK, static_cast<Int64>(SettingsFingerprint(tag)));
    if (const UInt64 links = LinksFingerprint(tag))
      tag->GetDataInstance()->SetInt64(ID_IMPORT_KEY, static_cast<Int64>(links));
  }
}

}  // namespace

void StampImport(BaseObject* root, UInt64 import) {
  SetSelf(root, import << kSelfBits);
  // Each family once its parent has its self: the root's first, then each object's as it is met.
  ZenkitMap<MergeKey, Int32> alike;
  StampFamily(root, alike);
  AnyBelow(root, [&](BaseObject* op) {
    StampFamily(op, alike);
    return false;
  });
}

Bool IsImportTag(const BaseTag* tag) { return tag && tag->GetDataInstance()->GetType(ID_IMPORT_MARK) == DA_LLONG; }

Bool IsTagAsImported(const BaseTag* tag) {
  return IsImportTag(tag) &&
         static_cast<UInt64>(tag->GetDataInstance()->GetInt64(ID_IMPORT_MARK)) == SettingsFingerprint(tag);
}

Bool AreTagLinksAsImported(const BaseTag* tag) {
  // Tags stamped before their links were have no fingerprint of them: taken as the import's.
  const BaseContainer& bc = *tag->GetDataInstance();
  if (!IsImportTag(tag) || bc.GetType(ID_IMPORT_KEY) != DA_LLONG) return true;
  // A link whose target the user deleted (a material, to have it built again) is no choice.
  Bool cut = false;
  ForEachLink(bc, [&](const GeData& value) { cut = cut || !value.GetLink(); });
  return cut || static_cast<UInt64>(bc.GetInt64(ID_IMPORT_KEY)) == LinksFingerprint(tag);
}

Bool HasImportTagBelow(const BaseObject* start, UInt64 import) {
  return AnyBelowInImport(start, import, [](const BaseObject* op) {
    for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
      if (IsImportTag(tag)) return true;
    return false;
  });
}

Bool IsTagKindTheImportMakes(const BaseTag* tag) {
  switch (tag->GetType()) {
    case Tuvw:
    case Tphong:
    case Ttexture:
    case Ttargetexpression:
    case ID_TAG_SORT:
    case ID_TAG_GRASS:
      return true;
    default:
      return false;
  }
}

// ---- What an update leaves alone -----------------------------------------------------------

Bool IsLocked(const BaseObject* op) { return op && op->GetTag(ID_TAG_UPDATE) != nullptr; }

Bool IsOtherImport(const BaseObject* op) { return op && op->GetTag(ID_TAG_KOVEX) != nullptr; }
