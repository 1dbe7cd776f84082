#include "Zenkit_Map.h"

#include "Zenkit_String.h"

// Hashes the key's single-byte form without making it, so a lookup never allocates and one
// name always hashes alike.
UInt64 ZenkitHashString(const String& key) {
  UInt64 hash = 0;
  for (const Utf32Char c : key.CodePoints()) {
    if (c == 0) break;  // the byte form ends at the first zero
    const unsigned char byte = c > 255 ? static_cast<unsigned char>('?') : static_cast<unsigned char>(c);
    // Bytes count as signed: 128..255 add -128..-1 (wrapping, as unsigned 64-bit arithmetic).
    hash = hash * 31 + static_cast<UInt64>(static_cast<Int64>(static_cast<signed char>(byte)));
  }
  return hash;
}

Bool ZenkitStringKeysMatch(const String& a, const String& b) { return a.Compare(b) == 0 || StrEqual(a, b); }
