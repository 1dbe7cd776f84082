#include "KOVEX_import_c4d_MergeKeys.h"

UInt64 MixHash(UInt64 h, UInt64 v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

UInt64 TypeAndNameHash(const BaseObject* op) {
  UInt64 h = 1469598103934665603ULL;
  for (const Utf32Char c : op->GetName().CodePoints()) h = (h ^ static_cast<UInt64>(c)) * 1099511628211ULL;
  return MixHash(h, static_cast<UInt64>(static_cast<UInt32>(op->GetType())));
}

UInt64 TypeAndKeyHash(Int32 type, UInt64 key) { return MixHash(key, static_cast<UInt64>(static_cast<UInt32>(type))); }

Bool FillArray(maxon::BaseArray<Int32>& a, Int n, Int32 value) {
  a.Flush();
  if (!a.Resize(n)) return false;
  for (Int32& v : a) v = value;
  return true;
}
