// Typed little-endian reads from a window of the open file. The window is filled with large
// block reads, so a value read is an inline copy, not a call into the host per value. A read
// that runs past the end of the file records the host's read error, as the host's own typed
// reads do.
#pragma once

#include <bit>
#include <cstring>

#include "host/file.h"
#include "host/types.h"

static_assert(std::endian::native == std::endian::little, "values are copied from the file as they lie");

class cFileReader {
 public:
  explicit cFileReader(BaseFile* file) : file_(file) {}
  ~cFileReader();
  cFileReader(const cFileReader&) = delete;
  cFileReader& operator=(const cFileReader&) = delete;

  Int64 GetLength() const { return file_->GetLength(); }
  // Position of the next byte the reader hands out.
  Int64 GetPosition() const { return file_->GetPosition() - (end_ - next_); }
  Bool Seek(Int64 position);
  FILEERROR GetError() const { return file_->GetError(); }
  // The first error a file records stays.
  void SetError(FILEERROR error) { file_->SetError(error); }

  // Answers the number of bytes read (short at the end of the file).
  Int64 ReadBytes(void* buffer, Int64 count);
  // Passes over `count` bytes without reading them where the window does not hold them.
  Bool Skip(Int64 count);
  Bool ReadInt32(Int32* v) { return ReadValue(v); }
  Bool ReadUInt32(UInt32* v) { return ReadValue(v); }
  Bool ReadFloat32(Float32* v) { return ReadValue(v); }
  Bool ReadFloat64(Float64* v) { return ReadValue(v); }
  Bool ReadBool(Bool* v) {
    UChar byte = 0;
    const Bool ok = ReadValue(&byte);
    *v = byte != 0;
    return ok;
  }

  // Tests make the window tiny so that its refills fall inside records.
  static void SetWindowSizeForTesting(Int64 bytes);

 private:
  template <typename T>
  Bool ReadValue(T* v) {
    if (end_ - next_ >= static_cast<Int64>(sizeof(T))) {
      std::memcpy(v, next_, sizeof(T));
      next_ += sizeof(T);
      return true;
    }
    return ReadValueSlow(v, sizeof(T));
  }
  Bool ReadValueSlow(void* v, Int64 size);
  // Moves the unread bytes to the front and reads more, never past the end of the file.
  void Refill();

  BaseFile* file_;
  UChar* window_ = nullptr;
  Int64 capacity_ = 0;
  Bool windowTried_ = false;
  UChar* next_ = nullptr;
  UChar* end_ = nullptr;
};
