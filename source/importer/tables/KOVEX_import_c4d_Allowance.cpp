/*
 * Keeps a running count of the bytes an import holds against its limit. Take checks and adds in
 * one step. Reserve sets bytes aside, and TakeReserved later hands them to tables. cHolding tracks
 * one table's share so that Release gives all of it back. A refused take records what the import
 * would then have held, and DescribeRefusal and Refuse report that figure.
 */
#include "KOVEX_import_c4d_Allowance.h"

#include <algorithm>
#include <cstdio>

#include "Zenkit_Console.h"
#include "host/file.h"

Bool cAllowance::Take(Int64 bytes) {
  // Comparing against limit - held, not held + bytes, keeps a huge request from overflowing the
  // sum.
  if (bytes < 0 || bytes > limit - held) {
    refused = held + std::max<Int64>(bytes, 0);
    return false;
  }
  held += bytes;
  return true;
}

void cAllowance::Give(Int64 bytes) { held -= bytes; }

Bool cAllowance::Reserve(Int64 bytes) {
  if (!Take(bytes)) return false;
  reserved += bytes;
  return true;
}

Bool cAllowance::TakeReserved(Int64 bytes) {
  // With 100 reserved, a take of 150 draws 100 and takes 50 anew. A negative take draws nothing
  // and Take refuses it.
  const Int64 drawn = std::clamp<Int64>(bytes, 0, reserved);
  if (!Take(bytes - drawn)) return false;
  // The drawn bytes were held already: they only change hands.
  reserved -= drawn;
  return true;
}

void cAllowance::Unreserve() {
  held -= reserved;
  reserved = 0;
}

void cAllowance::DescribeRefusal(char* text, Int size) const {
  std::snprintf(text, static_cast<size_t>(size),
                "would take %lld bytes of memory, more than the %lld bytes allowed for this file (8 x its size + 64 MB)",
                static_cast<long long>(refused), static_cast<long long>(limit));
}

Int32 cAllowance::Refuse(const char* what) const {
  char text[160];
  DescribeRefusal(text, sizeof(text));
  ConsolePrintf("Error: %s %s", what, text);
  return static_cast<Int32>(FILEERROR::WRONG_VALUE);
}

Bool cHolding::Take(Int64 bytes, Bool reserved) {
  if (allowance && !(reserved ? allowance->TakeReserved(bytes) : allowance->Take(bytes))) return false;
  this->bytes += bytes;
  return true;
}

void cHolding::Give(Int64 part) {
  // A holding that holds nothing never touches its allowance, which may be gone by then.
  if (part == 0) return;
  if (allowance) allowance->Give(part);
  bytes -= part;
}
