// Files, folders and documents on disk.
#pragma once
#include "host/string.h"

enum class FILEOPEN : Int32 { READ = 1, WRITE = 2 };
enum class FILEDIALOG : Int32 { NONE = 0, ANY = 1 };
enum class BYTEORDER : Int32 { V_MOTOROLA = 1, V_INTEL = 2 };
enum class FILESEEK : Int32 { START = 0, RELATIVE = 2 };

// The file's error state; the first error a file records stays.
enum class FILEERROR : Int32 {
  NONE = 0, OPEN = -1, CLOSE = -2, READ = -3, WRITE = -4, SEEK = -5, INVALID = -6,
  OUTOFMEMORY = -7, USERBREAK = -8, WRONG_VALUE = -100, CHUNK_NUMBER = -102,
  VALUE_NO_CHUNK = -103, FILE_END = -104, UNKNOWN_VALUE = -105,
};

// A buffered file. Typed reads copy from a large buffer; a read past the end records
// FILEERROR::READ and answers false.
class BaseFile {
 public:
  static BaseFile* Alloc();
  static void Free(BaseFile*& f);

  Bool Open(const Filename& name, FILEOPEN mode = FILEOPEN::READ, FILEDIALOG dialog = FILEDIALOG::NONE,
            BYTEORDER order = BYTEORDER::V_INTEL, Int32 type = 0, Int32 creator = 0);
  Bool Close();
  Bool Seek(Int64 pos, FILESEEK mode = FILESEEK::START);
  Int64 GetPosition() const;
  Int64 GetLength() const;
  FILEERROR GetError() const { return error_; }
  void SetError(FILEERROR e) { if (error_ == FILEERROR::NONE) error_ = e; }

  Int64 ReadBytes(void* buffer, Int64 count);
  Bool ReadBool(Bool* v);
  Bool ReadChar(Char* v);
  Bool ReadUChar(UChar* v);
  Bool ReadInt16(Int16* v);
  Bool ReadUInt16(UInt16* v);
  Bool ReadInt32(Int32* v);
  Bool ReadUInt32(UInt32* v);
  Bool ReadInt64(Int64* v);
  Bool ReadFloat32(Float32* v);
  Bool ReadFloat64(Float64* v);

  Bool WriteBytes(const void* data, Int64 count);
  Bool WriteBool(Bool v);
  Bool WriteInt32(Int32 v);
  Bool WriteUInt32(UInt32 v);
  Bool WriteInt64(Int64 v);
  Bool WriteFloat32(Float32 v);
  Bool WriteFloat64(Float64 v);

  // Tests make the buffer tiny so block boundaries fall inside records.
  static void SetBufferSizeForTesting(Int64 bytes);

  ~BaseFile();

 private:
  BaseFile() = default;
  template <typename T> Bool ReadValue(T* v);
  template <typename T> Bool WriteValue(T v);
  Bool Fill();
  Bool FlushWrite();

  int fd_ = -1;
  FILEOPEN mode_ = FILEOPEN::READ;
  Bool swap_ = false;
  FILEERROR error_ = FILEERROR::NONE;
  Int64 length_ = 0;
  Int64 bufferStart_ = 0;  // file position of buffer_[0]
  Int64 bufferFill_ = 0;   // valid bytes in the buffer
  Int64 bufferPos_ = 0;    // cursor within the buffer
  unsigned char* buffer_ = nullptr;
  Int64 bufferSize_ = 0;
};

Bool GeFExist(const Filename& name, Bool isFolder = false);
Bool GeFKill(const Filename& name, Int32 flags = 0);
Bool GeFCreateDir(const Filename& folder);
Bool GeFCreateDirRec(const Filename& folder);
// The calling module's own folder (the one holding res/ and melange/).
Filename GeGetPluginPath();
// Standard folders under the host home: 1 = preferences, 9 = documents.
Filename GeGetC4DPath(Int32 kind);
// Hands a file to the system (headless: recorded in the transcript).
Bool GeExecuteFile(const Filename& file);
Bool OpenWebAddress(const String& url);
