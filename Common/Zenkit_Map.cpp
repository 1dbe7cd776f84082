#include "Zenkit_Map.h"

#include "Zenkit_String.h"

UInt64 ZenkitHashString(const String& key) {
  char* bytes = key.GetCStringCopy(STRINGENCODING::XBIT);
  if (!bytes) return 0;
  UInt64 hash = 0;
  // Bytes count as signed: 128..255 add -128..-1 (wrapping, as unsigned 64-bit arithmetic).
  for (const char* p = bytes; *p; ++p)
    hash = hash * 31 + static_cast<UInt64>(static_cast<Int64>(static_cast<signed char>(*p)));
  HostFree(bytes);
  return hash;
}

Bool ZenkitStringKeysMatch(const String& a, const String& b) { return a.Compare(b) == 0 || StrEqual(a, b); }
