/*
 * Implements a buffered binary file that is opened either for reading or for writing, plus file
 * and folder helpers, all on POSIX calls. BaseFile keeps one heap buffer covering the file from
 * bufferStart_ on: bufferFill_ counts its valid bytes and bufferPos_ the bytes already consumed or
 * written, so the file position is their sum. Reads refill the buffer from the descriptor, writes
 * collect in it until FlushWrite, and Seek and Close flush it or drop it first. Typed values pass
 * through ReadValue and WriteValue, which swap bytes when the requested byte order differs from
 * the host's.
 */
#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/state.h"
#include "files/file_util.h"
#include "host/memory.h"

namespace fs = std::filesystem;

namespace {

// One mebibyte; a nonpositive size set for testing falls back to it.
constexpr Int64 kDefaultBufferSize = Int64{1} << 20;
// Applies only to files opened afterwards, since Open sizes the buffer when it opens.
Int64 g_bufferSize = kDefaultBufferSize;

// read() until `count` bytes or the end of the file; -1 on failure.
Int64 ReadFully(int fd, unsigned char* dst, Int64 count) {
  // A short count with no error means the end of the file was reached first; interrupted calls are
  // retried and do not count as failures.
  Int64 done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, dst + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Loops because write() may accept fewer bytes than asked; EINTR restarts the call without losing
// the bytes already done.
bool WriteFully(int fd, const unsigned char* src, Int64 count) {
  Int64 done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, src + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += n;
  }
  return true;
}

// Reverses the object's bytes through a byte array, so it works for floats as well as integers.
template <typename T>
T ByteSwap(T v) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  std::reverse(b, b + sizeof(T));
  std::memcpy(&v, b, sizeof(T));
  return v;
}

std::string PathOf(const Filename& name) { return name.ToUtf8(); }

// Stands in for the home when none is set; removed when the process that made it ends.
class ProcessTempHome {
 public:
  // The folder is made on the first call only; if mkdtemp fails the path stays empty, the caller
  // gets an empty string, and the next call tries again.
  const std::string& Path() {
    if (path_.empty()) {
      char pattern[] = "/tmp/headless-host-XXXXXX";
      if (::mkdtemp(pattern)) {
        path_ = pattern;
        owner_ = ::getpid();
      }
    }
    return path_;
  }
  ~ProcessTempHome() {
    // Only the process that made the folder removes it, so a forked child ending does not delete
    // the parent's folder; removal errors are ignored.
    if (path_.empty() || owner_ != ::getpid()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  std::string path_;
  pid_t owner_ = 0;
};

}  // namespace

// ---- BaseFile -------------------------------------------------------------------------

BaseFile* BaseFile::Alloc() { return HostNew<BaseFile>(); }

void BaseFile::Free(BaseFile*& f) { HostDelete(f); }

// Close flushes pending written bytes before the buffer that holds them is freed.
BaseFile::~BaseFile() {
  Close();
  std::free(buffer_);
}

void BaseFile::SetBufferSizeForTesting(Int64 bytes) { g_bufferSize = bytes > 0 ? bytes : kDefaultBufferSize; }

Bool BaseFile::Open(const Filename& name, FILEOPEN mode, FILEDIALOG, BYTEORDER order, Int32, Int32) {
  if (IsOpen()) Close();
  error_ = FILEERROR::NONE;
  length_ = bufferStart_ = bufferFill_ = bufferPos_ = 0;
  mode_ = mode;
  // Swapping is needed exactly when the requested order and the host order differ: on a
  // little-endian host V_MOTOROLA gives true == true, so swap_ is true, and any other order gives
  // false.
  swap_ = (order == BYTEORDER::V_MOTOROLA) == (std::endian::native == std::endian::little);

  const std::string path = PathOf(name);
  // Only plain READ and WRITE modes are accepted; every other mode fails with FILEERROR::OPEN.
  if (path.empty() || (mode != FILEOPEN::READ && mode != FILEOPEN::WRITE)) {
    SetError(FILEERROR::OPEN);
    return false;
  }
  const int flags = mode == FILEOPEN::READ ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  struct stat st {};
  // Directories and other non-regular files are refused, so st_size below is a real file length.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    SetError(FILEERROR::OPEN);
    return false;
  }

  // A small file needs no more buffer than its length.
  const Int64 wanted =
      mode == FILEOPEN::READ ? std::clamp<Int64>(st.st_size, 1, g_bufferSize) : g_bufferSize;
  // The buffer is kept across opens and reallocated only when the wanted size changes; for example
  // a 300-byte file gets a 300-byte buffer, and an empty file gets 1 byte so malloc is never asked
  // for zero.
  if (wanted != bufferSize_) {
    std::free(buffer_);
    // When HostAllocShouldFail() reports true the allocation counts as failed without calling
    // malloc.
    buffer_ = HostAllocShouldFail() ? nullptr : static_cast<unsigned char*>(std::malloc(static_cast<size_t>(wanted)));
    if (!buffer_) HostRecordOutOfMemory(__FILE__, __LINE__);
    bufferSize_ = buffer_ ? wanted : 0;
  }
  if (!buffer_) {
    ::close(fd);
    SetError(FILEERROR::OUTOFMEMORY);
    return false;
  }
  fd_ = fd;
  // A written file starts empty because O_TRUNC cut it; WriteBytes then grows length_.
  length_ = mode == FILEOPEN::READ ? static_cast<Int64>(st.st_size) : 0;
  return true;
}

Bool BaseFile::Close() {
  if (!IsOpen()) return false;
  // The descriptor is closed even when the flush failed; either failure makes the result false.
  Bool ok = mode_ != FILEOPEN::WRITE || FlushWrite();
  if (::close(fd_) != 0) {
    SetError(FILEERROR::CLOSE);
    ok = false;
  }
  fd_ = -1;
  length_ = bufferStart_ = bufferFill_ = bufferPos_ = 0;
  return ok;
}

Int64 BaseFile::GetPosition() const { return bufferStart_ + bufferPos_; }

Int64 BaseFile::GetLength() const { return length_; }

// Only START and RELATIVE are handled; any other mode, or a relative offset that overflows Int64,
// fails. The target must lie within 0 to the current length, so a file cannot be extended by
// seeking.
Bool BaseFile::Seek(Int64 pos, FILESEEK mode) {
  Int64 target = pos;
  const bool known = mode == FILESEEK::START ||
                     (mode == FILESEEK::RELATIVE && !__builtin_add_overflow(GetPosition(), pos, &target));
  if (!IsOpen() || !known || target < 0 || target > GetLength()) {
    SetError(FILEERROR::SEEK);
    return false;
  }
  // Example: bufferStart_ 4096, bufferFill_ 1000 and a target of 4500 give bufferPos_ 404; the end
  // of the buffered bytes, 5096, is still accepted.
  if (mode_ == FILEOPEN::READ && target >= bufferStart_ && target <= bufferStart_ + bufferFill_) {
    bufferPos_ = target - bufferStart_;  // still inside the buffer: no system call
    return true;
  }
  // Pending bytes must reach the file at their old offset before the descriptor moves.
  if (mode_ == FILEOPEN::WRITE && !FlushWrite()) return false;
  if (::lseek(fd_, target, SEEK_SET) < 0) {
    SetError(FILEERROR::SEEK);
    return false;
  }
  bufferStart_ = target;
  bufferFill_ = bufferPos_ = 0;
  return true;
}

// The bytes just consumed are skipped by moving bufferStart_ past them; a read of zero bytes means
// end of file and returns false without setting an error.
Bool BaseFile::Fill() {
  bufferStart_ += bufferFill_;
  bufferFill_ = bufferPos_ = 0;
  const Int64 n = ReadFully(fd_, buffer_, bufferSize_);
  if (n < 0) {
    SetError(FILEERROR::READ);
    return false;
  }
  bufferFill_ = n;
  return n > 0;
}

// Returns the number of bytes copied; fewer than count means end of file or a read error, and only
// the error sets FILEERROR::READ.
Int64 BaseFile::ReadBytes(void* buffer, Int64 count) {
  if (!IsOpen() || mode_ != FILEOPEN::READ) {
    SetError(FILEERROR::READ);
    return 0;
  }
  if (count <= 0 || !buffer) return 0;
  auto* dst = static_cast<unsigned char*>(buffer);
  Int64 done = 0;
  while (done < count) {
    if (bufferPos_ == bufferFill_) {
      const Int64 rest = count - done;
      // Example with a 1 MiB buffer and a 3 MiB request: the buffered bytes are copied first, then
      // the rest is read directly, and the buffer is left empty at the new position.
      if (rest >= bufferSize_) {
        // A large block goes straight to the caller's memory, not through the buffer.
        bufferStart_ += bufferFill_;
        bufferFill_ = bufferPos_ = 0;
        const Int64 n = ReadFully(fd_, dst + done, rest);
        if (n < 0) {
          SetError(FILEERROR::READ);
          break;
        }
        bufferStart_ += n;
        done += n;
        break;
      }
      if (!Fill()) break;
    }
    const Int64 take = std::min(bufferFill_ - bufferPos_, count - done);
    std::memcpy(dst + done, buffer_ + bufferPos_, static_cast<size_t>(take));
    bufferPos_ += take;
    done += take;
  }
  return done;
}

template <typename T>
Bool BaseFile::ReadValue(T* v) {
  T raw;
  // Fast path: the whole value is already buffered, so no call to ReadBytes is needed.
  if (bufferFill_ - bufferPos_ >= static_cast<Int64>(sizeof(T))) {
    std::memcpy(&raw, buffer_ + bufferPos_, sizeof(T));
    bufferPos_ += static_cast<Int64>(sizeof(T));
  } else if (ReadBytes(&raw, sizeof(T)) != static_cast<Int64>(sizeof(T))) {
    SetError(FILEERROR::READ);
    return false;
  }
  if (swap_) raw = ByteSwap(raw);
  // A null v reads and skips the value.
  if (v) *v = raw;
  return true;
}

Bool BaseFile::ReadBool(Bool* v) {
  UChar b = 0;
  if (!ReadValue(&b)) return false;
  // One byte, and any nonzero byte reads as true.
  if (v) *v = b != 0;
  return true;
}
Bool BaseFile::ReadChar(Char* v) { return ReadValue(v); }
Bool BaseFile::ReadUChar(UChar* v) { return ReadValue(v); }
Bool BaseFile::ReadInt16(Int16* v) { return ReadValue(v); }
Bool BaseFile::ReadUInt16(UInt16* v) { return ReadValue(v); }
Bool BaseFile::ReadInt32(Int32* v) { return ReadValue(v); }
Bool BaseFile::ReadUInt32(UInt32* v) { return ReadValue(v); }
Bool BaseFile::ReadInt64(Int64* v) { return ReadValue(v); }
Bool BaseFile::ReadFloat32(Float32* v) { return ReadValue(v); }
Bool BaseFile::ReadFloat64(Float64* v) { return ReadValue(v); }

// The buffer is emptied and bufferStart_ advanced even when the write fails, so the position
// counts the bytes handed to the file.
Bool BaseFile::FlushWrite() {
  if (bufferFill_ == 0) return true;
  const bool ok = WriteFully(fd_, buffer_, bufferFill_);
  bufferStart_ += bufferFill_;
  bufferFill_ = bufferPos_ = 0;
  if (!ok) SetError(FILEERROR::WRITE);
  return ok;
}

Bool BaseFile::WriteBytes(const void* data, Int64 count) {
  if (!IsOpen() || mode_ != FILEOPEN::WRITE || count < 0 || (count > 0 && !data)) {
    SetError(FILEERROR::WRITE);
    return false;
  }
  const auto* src = static_cast<const unsigned char*>(data);
  // Blocks at least as large as the buffer are written straight through after the pending bytes,
  // which keeps file order.
  if (count >= bufferSize_) {
    if (!FlushWrite()) return false;
    if (!WriteFully(fd_, src, count)) {
      SetError(FILEERROR::WRITE);
      return false;
    }
    bufferStart_ += count;
  } else {
    // A small block that does not fit flushes first, then always fits because count is below
    // bufferSize_.
    if (bufferFill_ + count > bufferSize_ && !FlushWrite()) return false;
    std::memcpy(buffer_ + bufferFill_, src, static_cast<size_t>(count));
    bufferFill_ += count;
    bufferPos_ = bufferFill_;
  }
  // Since Seek can move back over written bytes, the length only grows to the furthest byte
  // written.
  length_ = std::max(length_, bufferStart_ + bufferFill_);
  return true;
}

template <typename T>
Bool BaseFile::WriteValue(T v) {
  if (swap_) v = ByteSwap(v);
  return WriteBytes(&v, sizeof(T));
}

// Stored as a single byte, 1 or 0, matching what ReadBool accepts.
Bool BaseFile::WriteBool(Bool v) { return WriteValue<UChar>(v ? 1 : 0); }
Bool BaseFile::WriteChar(Char v) { return WriteValue(v); }
Bool BaseFile::WriteUChar(UChar v) { return WriteValue(v); }
Bool BaseFile::WriteInt16(Int16 v) { return WriteValue(v); }
Bool BaseFile::WriteUInt16(UInt16 v) { return WriteValue(v); }
Bool BaseFile::WriteInt32(Int32 v) { return WriteValue(v); }
Bool BaseFile::WriteUInt32(UInt32 v) { return WriteValue(v); }
Bool BaseFile::WriteInt64(Int64 v) { return WriteValue(v); }
Bool BaseFile::WriteFloat32(Float32 v) { return WriteValue(v); }
Bool BaseFile::WriteFloat64(Float64 v) { return WriteValue(v); }

// ---- files and folders ------------------------------------------------------------------

bool headless::ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // The string is sized from fstat, then shrunk to the bytes actually read, so a file that
    // shrank meanwhile gives the shorter text; on a read error it is left empty.
    text.resize(static_cast<size_t>(st.st_size));
    const Int64 n = ReadFully(fd, reinterpret_cast<unsigned char*>(text.data()), st.st_size);
    ok = n >= 0;
    text.resize(ok ? static_cast<size_t>(n) : 0);
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

Bool GeFExist(const Filename& name, Bool isFolder) {
  struct stat st {};
  const std::string path = PathOf(name);
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // The kind must match: a regular file asked for as a folder gives false, and so does a folder
  // asked for as a file.
  return isFolder == S_ISDIR(st.st_mode);
}

Bool GeFKill(const Filename& name, Int32) {
  const std::string path = PathOf(name);
  std::error_code ec;
  // fs::remove returns false when nothing was there, so a missing file gives false.
  return !path.empty() && fs::remove(path, ec) && !ec;
}

Bool GeFCreateDir(const Filename& folder) {
  const std::string path = PathOf(folder);
  if (path.empty()) return false;
  // A folder that already exists counts as success, but an existing file of that name does not.
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && GeFExist(folder, true));
}

Bool GeFCreateDirRec(const Filename& folder) {
  const std::string path = PathOf(folder);
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  // Success is judged by the folder existing afterwards, not by the error code.
  return GeFExist(folder, true);
}

Filename GeGetPluginPath() {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host || !host->state().callingModule) return Filename();
  return Filename(String(host->state().callingModule->folder));
}

Filename GeGetC4DPath(Int32 kind) {
  static ProcessTempHome tempHome;
  const headless::Host* host = headless::Host::CurrentOrNull();
  const std::string home = host && !host->options().home.empty() ? host->options().home : tempHome.Path();
  if (home.empty()) return Filename();
  // Kind 1 maps to "prefs", kind 9 to "documents", and any other kind k to "other" plus its
  // number, e.g. 4 gives "other4". The folder is created under the home, and an empty Filename is
  // returned if that fails.
  const std::string sub = kind == 1 ? "prefs" : kind == 9 ? "documents" : "other" + std::to_string(kind);
  const Filename folder = Filename(String(home)) + String(sub);
  return GeFCreateDirRec(folder) ? folder : Filename();
}

namespace {
// Nothing is run or opened: the request is only recorded in the current host's transcript, and
// false means there is no host.
Bool HandToSystem(headless::TranscriptEntry::Kind kind, const String& what) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return false;
  host->transcript().Add({kind, what.ToUtf8(), 0, 0});
  return true;
}
}  // namespace

Bool GeExecuteFile(const Filename& file) {
  return HandToSystem(headless::TranscriptEntry::Kind::ExecuteFile, file.GetString());
}

Bool OpenWebAddress(const String& url) { return HandToSystem(headless::TranscriptEntry::Kind::WebAddress, url); }
