// Files, folders and documents on disk.
#pragma once
#include "host/memory.h"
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

// A buffered file. Typed reads copy from a large buffer (no system call per value); writes
// collect in the same buffer and reach the disk on Close, Seek and destruction.
// Byte order: V_INTEL is little-endian, V_MOTOROLA big-endian.
// Errors: the first error a file records stays until the next Open (SetError does not
// overwrite it). Reads go on after an error.
//  - Open: READ needs an existing regular file, WRITE creates or truncates; a failure
//    answers false and records OPEN. No dialog is ever shown; type and creator are ignored.
//  - A typed read past the end answers false and records READ; the value is left as it was.
//  - ReadBytes answers the count read, short at the end of the file; a short count records
//    no error by itself (callers compare the count), an I/O failure records READ.
//  - Seek is absolute (START) or from the current position (RELATIVE); a position below 0
//    or beyond the length answers false and records SEEK.
//  - Reading a file opened for WRITE records READ, writing one opened for READ records WRITE.
class BaseFile {
 public:
  // Null on failure. Free closes an open file, frees and nulls.
  static BaseFile* Alloc();
  static void Free(BaseFile*& f);

  Bool Open(const Filename& name, FILEOPEN mode = FILEOPEN::READ, FILEDIALOG dialog = FILEDIALOG::NONE,
            BYTEORDER order = BYTEORDER::V_INTEL, Int32 type = 0, Int32 creator = 0);
  // Writes what is buffered and closes; false (and CLOSE or WRITE recorded) when that fails,
  // false without an error when no file is open.
  Bool Close();
  Bool IsOpen() const { return fd_ >= 0; }
  Bool Seek(Int64 pos, FILESEEK mode = FILESEEK::START);
  Int64 GetPosition() const;
  Int64 GetLength() const;
  FILEERROR GetError() const { return error_; }
  void SetError(FILEERROR e) { if (error_ == FILEERROR::NONE) error_ = e; }

  Int64 ReadBytes(void* buffer, Int64 count);
  Bool ReadBool(Bool* v);  // one byte, any non-zero byte is true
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
  Bool WriteBool(Bool v);  // one byte, 0 or 1
  Bool WriteChar(Char v);
  Bool WriteUChar(UChar v);
  Bool WriteInt16(Int16 v);
  Bool WriteUInt16(UInt16 v);
  Bool WriteInt32(Int32 v);
  Bool WriteUInt32(UInt32 v);
  Bool WriteInt64(Int64 v);
  Bool WriteFloat32(Float32 v);
  Bool WriteFloat64(Float64 v);

  // Tests make the buffer tiny so block boundaries fall inside records; applies to files
  // opened afterwards. 0 or less restores the default (1 MiB).
  static void SetBufferSizeForTesting(Int64 bytes);

  ~BaseFile();
  BaseFile(const BaseFile&) = delete;
  BaseFile& operator=(const BaseFile&) = delete;

 private:
  template <typename T, typename... Args> friend T* HostNew(Args&&... args);
  BaseFile() = default;
  template <typename T> Bool ReadValue(T* v);
  template <typename T> Bool WriteValue(T v);
  Bool Fill();        // next block after the buffer; false at the end or on failure
  Bool FlushWrite();  // writes the buffered bytes

  int fd_ = -1;
  FILEOPEN mode_ = FILEOPEN::READ;
  Bool swap_ = false;
  FILEERROR error_ = FILEERROR::NONE;
  Int64 length_ = 0;       // reading: the file's length; writing: the end of what was written
  Int64 bufferStart_ = 0;  // file position of buffer_[0]
  Int64 bufferFill_ = 0;   // valid bytes in the buffer (reading) or bytes waiting (writing)
  Int64 bufferPos_ = 0;    // cursor within the buffer
  unsigned char* buffer_ = nullptr;
  Int64 bufferSize_ = 0;
};

// True when a file (isFolder false: anything but a folder) or a folder exists there.
Bool GeFExist(const Filename& name, Bool isFolder = false);
// Deletes a file or an empty folder; false when there was nothing to delete or it failed.
Bool GeFKill(const Filename& name, Int32 flags = 0);
// One level: the parent must exist. True when the folder exists afterwards.
Bool GeFCreateDir(const Filename& folder);
// Creates missing parents too. True when the folder exists afterwards.
Bool GeFCreateDirRec(const Filename& folder);
// The calling module's own folder (the one holding res/ and melange/); empty when the host
// is not calling into a module.
Filename GeGetPluginPath();
// Standard folders under the host home, created on demand: 1 = "<home>/prefs",
// 9 = "<home>/documents", any other kind "<home>/other<kind>". Without a home they lie in a
// folder of this process under /tmp, removed when the process ends.
Filename GeGetC4DPath(Int32 kind);
// Hands a file or address to the system: headless, recorded in the transcript (ExecuteFile,
// WebAddress) and answered true; false when no host runs.
Bool GeExecuteFile(const Filename& file);
Bool OpenWebAddress(const String& url);
