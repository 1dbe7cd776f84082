/*
 * Looks up key=value lines in a file opened once by the constructor. FindValue rewinds, reads the
 * file block by block into chunk, copies each line into line and splits it at '='. Each lookup
 * scans from the start of the file, so GetString calls can come in any order.
 */
#include "KOVEX_import_c4d_IniReader.h"

#include <algorithm>
#include <cstring>

#include "Zenkit_String.h"
#include "Zenkit_Util.h"

namespace {

// 255 bytes, so one byte of line stays free for the NUL that ReadLine writes.
constexpr Int32 kMaxLineBytes = INI_LINE_SIZE - 1;

Bool IsLineEnd(char byte) { return byte == 10 || byte == 13 || byte == 23; }

}  // namespace

cIniReader::cIniReader(const Filename& name) : file(BaseFile::Alloc()) {
  // A file object that could not be made counts as not opened.
  if (!FileOpenRead(file.get(), name)) error = FileGetError(file.get());
  if (error == 0) length = file->GetLength();
}

cIniReader::~cIniReader() = default;

Bool cIniReader::ReadLine() {
  lineLength = 0;
  for (;;) {
    // A new block is read each time position reaches a multiple of 4096; a 5000-byte file, for
    // example, is read as blocks of 4096 and 904 bytes.
    const Int32 offset = static_cast<Int32>(position % INI_CHUNK_SIZE);
    if (offset == 0) {
      const Int64 wanted = std::min<Int64>(INI_CHUNK_SIZE, length - position);
      // A short block would leave old bytes in the chunk, so it fails like an empty one.
      if (wanted <= 0 || file->ReadBytes(chunk, wanted) != wanted) return false;
    }
    const char byte = chunk[offset];
    ++position;
    if (IsLineEnd(byte)) {
      // Line ends met before any byte are skipped, so a CR LF pair or a run of blank lines never
      // yields an empty line.
      if (lineLength > 0) break;
    } else {
      line[lineLength++] = byte;
    }
    // A line longer than 255 bytes is cut here; its rest comes back as the next line and can be
    // parsed as a pair of its own.
    if (lineLength == kMaxLineBytes || position >= length) break;
  }
  line[lineLength] = 0;
  return true;
}

// Only spaces are removed, and both loops stop at one byte: " a " becomes "a", and an all-blank
// value " " stays one blank.
void cIniReader::TrimBlanks(const char*& text, Int32& count) {
  while (count > 1 && text[count - 1] == ' ') --count;
  while (count > 1 && text[0] == ' ') {
    ++text;
    --count;
  }
}

Bool cIniReader::ParseLine(const char*& key, Int32& keyLength, const char*& value, Int32& valueLength) const {
  const void* equals = lineLength > 0 ? std::memchr(line, '=', static_cast<size_t>(lineLength)) : nullptr;
  if (!equals) return false;
  // Only the first '=' splits, so a=b=c gives the key a and the value b=c; a line starting with
  // '=' gives an empty key.
  const Int32 at = static_cast<Int32>(static_cast<const char*>(equals) - line);
  key = line;
  keyLength = at;
  value = line + at + 1;
  valueLength = lineLength - at - 1;
  TrimBlanks(key, keyLength);
  TrimBlanks(value, valueLength);
  return true;
}

Bool cIniReader::FindValue(const char* key, char* value) {
  if (!key || !value || error != 0 || !file) return false;
  const size_t wantedLength = std::strlen(key);
  // The seek and the reset position go together, so ReadLine's block arithmetic starts again at
  // offset 0.
  position = 0;
  if (!FileSeek(file.get(), 0)) return false;
  while (position < length) {
    if (!ReadLine()) return false;
    const char* lineKey = nullptr;
    const char* lineValue = nullptr;
    Int32 keyLength = 0, valueLength = 0;
    if (!ParseLine(lineKey, keyLength, lineValue, valueLength)) continue;
    if (static_cast<size_t>(keyLength) != wantedLength || std::memcmp(lineKey, key, wantedLength) != 0) continue;
    // valueLength is at most 254 here, because the '=' takes one byte of the line, so the value
    // and its NUL fit the INI_LINE_SIZE buffer.
    std::memcpy(value, lineValue, static_cast<size_t>(valueLength));
    value[valueLength] = 0;
    return true;
  }
  return false;
}

String cIniReader::GetString(const char* key, const String& defaultValue) {
  char value[INI_LINE_SIZE];
  if (!FindValue(key, value)) return defaultValue;
  return StrFromUtf8(value);
}
