#include "KOVEX_import_c4d_MergeKeys.h"

UInt64 MixHash(UInt64 h, UInt64 v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

namespace {

UInt64 TypeAndText(const BaseObject* op, const std::u32string& text, size_t length) {
  UInt64 h = 1469598103934665603ULL;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<UInt64>(text[i])) * 1099511628211ULL;
  return MixHash(h, static_cast<UInt64>(static_cast<UInt32>(op->GetType())));
}

}  // namespace

UInt64 TypeAndNameHash(const BaseObject* op) {
  const std::u32string& name = op->GetName().CodePoints();
  return TypeAndText(op, name, name.size());
}

UInt64 TypeAndBaseNameHash(const BaseObject* op, const String& separator) {
  const std::u32string& name = op->GetName().CodePoints();
  const std::u32string& sep = separator.CodePoints();
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= U'0' && name[end - 1] <= U'9') --end;
  const Bool counted = end < name.size() && !sep.empty() && end >= sep.size() &&
                       name.compare(end - sep.size(), sep.size(), sep) == 0;
  return TypeAndText(op, name, counted ? end - sep.size() : name.size());
}

UInt64 TypeAndKeyHash(Int32 type, UInt64 key) { return MixHash(key, static_cast<UInt64>(static_cast<UInt32>(type))); }

Bool FillArray(maxon::BaseArray<Int32>& a, Int n, Int32 value) {
  a.Flush();
  if (!a.Resize(n)) return false;
  for (Int32& v : a) v = value;
  return true;
}
