// Reads key=value lines of a small text file (the downloaded version file) through the host's
// BaseFile. Lines end at bytes 10, 13 and 23, at the end of the file or after 255 bytes; a
// line without '=' is ignored; key and value lose their blanks at both ends; the first line
// with the key wins, and keys match byte for byte.
#pragma once
#include "host/file.h"
#include "host/memory.h"
#include "host/string.h"

inline constexpr Int32 INI_CHUNK_SIZE = 4096;
inline constexpr Int32 INI_LINE_SIZE = 256;  // 255 bytes and the NUL

class cIniReader {
 public:
  explicit cIniReader(const Filename& name);
  ~cIniReader();
  cIniReader(const cIniReader&) = delete;
  cIniReader& operator=(const cIniReader&) = delete;

  // value receives at most 255 bytes and a NUL (INI_LINE_SIZE bytes). False when no line
  // has the key or the file cannot be read.
  Bool FindValue(const char* key, char* value);
  // The value decoded from UTF-8, or a copy of defaultValue when FindValue finds nothing.
  String GetString(const char* key, const String& defaultValue);

  HostOwned<BaseFile> file;
  Int64 position = 0;        // bytes consumed since the last rewind
  Int64 length = 0;          // read once at opening
  Int32 error = 0;           // FILEERROR of a failed opening, else 0
  char chunk[INI_CHUNK_SIZE] = {};
  char line[INI_LINE_SIZE] = {};

 private:
  // The next line into `line`; false when a block cannot be read.
  Bool ReadLine();
  // Splits `line` at its first '='; false when there is none (or the line is empty).
  Bool ParseLine(const char*& key, Int32& keyLength, const char*& value, Int32& valueLength) const;
  static void TrimBlanks(const char*& text, Int32& count);

  Int32 lineLength = 0;  // the line may hold NUL bytes, so its length is kept
};
