// The memory an import may hold: 8 x the file's size + 64 MB. Every table the import makes from
// the file takes its bytes here in the call that checks them, and gives them back when it is
// freed, so that a file whose tables would need more is refused instead of taking the machine.
#pragma once

#include <type_traits>

#include "KOVEX_import_c4d_Growth.h"
#include "host/memory.h"
#include "host/types.h"
#include "Zenkit_OutOfMemory.h"

class cAllowance {
 public:
  static constexpr Int64 kPerFileByte = 8;
  static constexpr Int64 kBase = Int64{64} << 20;
  // What the import holds whatever the file: the host and the module it runs in, with their
  // libraries and built-in tables (about 13 MB in the headless host), the reader's window of
  // 1 MB, the options and the header's texts.
  static constexpr Int64 kFixed = Int64{16} << 20;

  // 8 x the file's length + 64 MB.
  void SetFileLength(Int64 length) { limit = kPerFileByte * length + kBase; }
  Int64 Limit() const { return limit; }
  // Everything held so far, the reserve and the fixed part included.
  Int64 Held() const { return held; }

  // Check and take in one call: false, with nothing taken, when `bytes` more would pass the
  // limit.
  [[nodiscard]] Bool Take(Int64 bytes);
  void Give(Int64 bytes);

  // Bytes held now for tables made later, so that a file whose tables could not be made is
  // refused while it is read. TakeReserved draws on them first; Unreserve gives back what no
  // table took.
  [[nodiscard]] Bool Reserve(Int64 bytes);
  [[nodiscard]] Bool TakeReserved(Int64 bytes);
  void Unreserve();

  // "would take N bytes of memory, more than the M bytes allowed for this file (8 x its size +
  // 64 MB)" for the last take refused.
  void DescribeRefusal(char* text, Int size) const;
  // Prints "Error: " + what + " " + that description and answers the host's wrong-value file
  // error, as a refusal by the reader does.
  Int32 Refuse(const char* what) const;

  // The memory a block of the host allocator of that many bytes takes: its header of 8 bytes,
  // in steps of 16, at least 32.
  static constexpr Int64 BlockBytes(Int64 size) {
    const Int64 rounded = (size + 8 + 15) / 16 * 16;
    return rounded < 32 ? 32 : rounded;
  }
  // The heap bytes of a host String of that many characters: 4 bytes each and a terminator in
  // one block; the shortest texts keep none.
  static constexpr Int64 StringBytes(Int64 characters) { return characters < 4 ? 0 : BlockBytes(4 * (characters + 1)); }

 private:
  Int64 limit = kBase;
  Int64 held = kFixed;
  Int64 reserved = 0;
  Int64 refused = 0;  // what the last refused take would have made the import hold
};

// The bytes one table holds against an allowance; they go back when it is released or goes.
// Without an allowance every take succeeds.
class cHolding {
 public:
  explicit cHolding(cAllowance* anAllowance = nullptr) : allowance(anAllowance) {}
  ~cHolding() { Release(); }
  cHolding(const cHolding&) = delete;
  cHolding& operator=(const cHolding&) = delete;

  void Attach(cAllowance* anAllowance) {
    Release();
    allowance = anAllowance;
  }
  // Check and take in one call; `reserved` draws on the allowance's reserve first.
  [[nodiscard]] Bool Take(Int64 bytes, Bool reserved = false);
  // Gives back part of the bytes, or all of them.
  void Give(Int64 part);
  void Release() { Give(bytes); }
  Int64 Bytes() const { return bytes; }

 private:
  cAllowance* allowance = nullptr;
  Int64 bytes = 0;
};

// What a held block answers when it cannot be made: the allowance refused its bytes, or the
// allocator had none.
enum class HoldResult { OK, REFUSED, NO_MEMORY };

// A block of the host allocator whose bytes are held against an allowance while it lives.
template <typename T>
class cHeldBlock {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit cHeldBlock(cAllowance* allowance = nullptr) : holding(allowance) {}
  ~cHeldBlock() { Free(); }
  cHeldBlock(const cHeldBlock&) = delete;
  cHeldBlock& operator=(const cHeldBlock&) = delete;

  void Attach(cAllowance* allowance) {
    Free();
    holding.Attach(allowance);
  }
  // Room for `count` items (zero-filled when `clear`) in place of the block held before.
  HoldResult Alloc(Int64 count, Bool clear = false, Bool reserved = false) {
    Free();
    if (count <= 0) return HoldResult::OK;
    if (count > kMaxBytes / static_cast<Int64>(sizeof(T))) return HoldResult::NO_MEMORY;
    const Int64 bytes = count * static_cast<Int64>(sizeof(T));
    if (!holding.Take(bytes, reserved)) return HoldResult::REFUSED;
    void* block = clear ? HostAllocClear(bytes, __FILE__, __LINE__) : HostAlloc(bytes, __FILE__, __LINE__);
    if (!block) {
      holding.Release();
      return HoldResult::NO_MEMORY;
    }
    items = static_cast<T*>(block);
    capacity = count;
    return HoldResult::OK;
  }
  // Room for at least `needed` items, keeping those held, grown as GrowArray grows. On failure
  // the block stays as it was.
  HoldResult Grow(Int64 needed) {
    if (needed <= capacity) return HoldResult::OK;
    const Int64 grown = GrownCapacity(capacity, needed);
    if (grown > kMaxBytes / static_cast<Int64>(sizeof(T))) return HoldResult::NO_MEMORY;
    const Int64 more = (grown - capacity) * static_cast<Int64>(sizeof(T));
    if (!holding.Take(more)) return HoldResult::REFUSED;
    void* block = HostRealloc(items, grown * static_cast<Int64>(sizeof(T)), __FILE__, __LINE__);
    if (!block) {
      holding.Give(more);
      return HoldResult::NO_MEMORY;
    }
    items = static_cast<T*>(block);
    capacity = grown;
    return HoldResult::OK;
  }
  void Free() {
    HostFree(items);
    capacity = 0;
    holding.Release();
  }

  T* Get() const { return items; }
  T& operator[](Int64 i) const { return items[i]; }
  Int64 Capacity() const { return capacity; }

 private:
  static constexpr Int64 kMaxBytes = Int64{1} << 46;  // beyond any count the records can give
  cHolding holding;
  T* items = nullptr;
  Int64 capacity = 0;
};
