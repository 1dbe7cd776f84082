/*
 * Hashes an object's type with its name, its name minus the import's trailing count, or an import
 * key, and sizes the merge's work arrays and id index.
 */
#include "KOVEX_import_c4d_MergeKeys.h"

UInt64 MixHash(UInt64 h, UInt64 v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

namespace {

constexpr UInt64 kTextSeed = 1469598103934665603ULL;

UInt64 TextStep(UInt64 h, char32_t c) { return (h ^ static_cast<UInt64>(c)) * 1099511628211ULL; }

UInt64 WithType(UInt64 textHash, const BaseObject* op) {
  return MixHash(textHash, static_cast<UInt64>(static_cast<UInt32>(op->GetType())));
}

// Where the name ends without the import's count (separator and a number at its end).
size_t BaseNameEnd(const std::u32string& name, const String& separator) {
  const std::u32string& sep = separator.CodePoints();
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= U'0' && name[end - 1] <= U'9') --end;
  // Counted only when a digit was stripped and the separator directly precedes it: with separator
  // ".", "Cube.12" gives 4, "Cube12" its full length 6.
  const Bool counted = end < name.size() && !sep.empty() && end >= sep.size() &&
                       name.compare(end - sep.size(), sep.size(), sep) == 0;
  return counted ? end - sep.size() : name.size();
}

}  // namespace

UInt64 TypeAndNameHash(const BaseObject* op) {
  UInt64 h = kTextSeed;
  for (const char32_t c : op->GetName().CodePoints()) h = TextStep(h, c);
  return WithType(h, op);
}

void TypeAndNameHashes(const BaseObject* op, const String& separator, UInt64& name, UInt64& base) {
  const std::u32string& text = op->GetName().CodePoints();
  const size_t end = BaseNameEnd(text, separator);
  UInt64 h = kTextSeed;
  for (size_t i = 0; i < text.size(); ++i) {
    // base is the hash as it stood just before position end, so one pass yields both.
    if (i == end) base = WithType(h, op);
    h = TextStep(h, text[i]);
  }
  name = WithType(h, op);
  // Nothing stripped: the loop never reaches end, so base equals the full-name hash.
  if (end == text.size()) base = name;
}

UInt64 TypeAndKeyHash(Int32 type, UInt64 key) { return MixHash(key, static_cast<UInt64>(static_cast<UInt32>(type))); }

Bool FillArray(maxon::BaseArray<Int32>& a, Int n, Int32 value) {
  a.Flush();
  if (!a.Resize(n)) return false;
  for (Int32& v : a) v = value;
  return true;
}

Bool cIdIndex::Reset(Int count) {
  // Power of two, at least 16 and twice count, keeping the table at most half full: count 20 gives
  // 64.
  Int size = 16;
  while (size < 2 * count) size *= 2;
  return FillArray(slots, size, -1);
}
