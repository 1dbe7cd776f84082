/*
 * A buffered reader over a host file. A window is allocated lazily on the first Refill, and next_
 * and end_ bound the bytes not yet handed out. Seek empties the window, and Skip moves within it
 * when it can. Reads that need more than the buffered bytes go through Refill. Byte blocks at
 * least one window long bypass the window, and when allocation fails every read goes to the file
 * directly.
 */
#include "KOVEX_import_c4d_FileReader.h"

#include <algorithm>

#include "host/memory.h"

namespace {

constexpr Int64 kDefaultWindowSize = Int64{1} << 20;
Int64 g_windowSize = kDefaultWindowSize;

}  // namespace

// Zero or a negative value restores the 1 MiB default. A value of 3 becomes 8, the size of a
// Float64. The size affects only windows allocated later.
void cFileReader::SetWindowSizeForTesting(Int64 bytes) {
  // At least one value of the widest type must fit.
  g_windowSize = bytes > 0 ? std::max<Int64>(bytes, sizeof(Float64)) : kDefaultWindowSize;
}

cFileReader::~cFileReader() {
  HostFree(window_);
}

Bool cFileReader::Seek(Int64 position) {
  // Bytes already buffered belong to the old position, so they are dropped before the file moves.
  next_ = end_ = window_;
  return file_->Seek(position, FILESEEK::START);
}

Bool cFileReader::Skip(Int64 count) {
  if (count <= end_ - next_) {
    next_ += std::max<Int64>(0, count);
    return true;
  }
  // Beyond the buffered bytes, it seeks to the position after the skipped bytes, which also
  // empties the window.
  return Seek(GetPosition() + count);
}

void cFileReader::Refill() {
  // Allocation is attempted once; after a failure, windowTried_ stops every later Refill from
  // retrying.
  if (!window_ && !windowTried_) {
    // Without a window every read goes to the file directly: slower, still correct.
    windowTried_ = true;
    window_ = static_cast<UChar*>(HostAlloc(g_windowSize, __FILE__, __LINE__));
    capacity_ = window_ ? g_windowSize : 0;
    next_ = end_ = window_;
  }
  if (!window_) return;
  const Int64 unread = end_ - next_;
  // The unread tail moves to the front so the fill can append after it. For example, with capacity
  // 8, next_ at 6 and end_ at 8, two bytes move to 0..1 and up to 6 more are read.
  if (unread > 0 && next_ != window_) std::memmove(window_, next_, static_cast<size_t>(unread));
  next_ = window_;
  end_ = window_ + unread;
  // The fill is capped by what remains in the file, so a short file never asks for bytes past its
  // end.
  const Int64 left = std::max<Int64>(0, file_->GetLength() - file_->GetPosition());
  const Int64 wanted = std::min(capacity_ - unread, left);
  if (wanted > 0) end_ += std::max<Int64>(0, file_->ReadBytes(end_, wanted));
}

Bool cFileReader::ReadValueSlow(void* v, Int64 size) {
  Refill();
  if (end_ - next_ >= size) {
    std::memcpy(v, next_, static_cast<size_t>(size));
    next_ += size;
    return true;
  }
  if (!window_) {
    if (file_->ReadBytes(v, size) == size) return true;
  } else {
    // With a window, the value is cut off by the end of the file, so the leftover bytes are
    // discarded and later reads start past them.
    next_ = end_;  // the value is cut off by the end of the file
  }
  file_->SetError(FILEERROR::READ);
  // The caller gets zeros, not a partial value, and the file carries a READ error.
  std::memset(v, 0, static_cast<size_t>(size));
  return false;
}

Int64 cFileReader::ReadBytes(void* buffer, Int64 count) {
  if (count <= 0) return 0;
  auto* dst = static_cast<UChar*>(buffer);
  Int64 done = std::min(count, static_cast<Int64>(end_ - next_));
  if (done > 0) {
    std::memcpy(dst, next_, static_cast<size_t>(done));
    next_ += done;
  }
  if (done == count) return done;
  // The remainder fills at least a whole window, so copying it through the window would only add a
  // second memcpy.
  if (count - done >= capacity_) {
    // Large blocks go straight to the caller.
    return done + std::max<Int64>(0, file_->ReadBytes(dst + done, count - done));
  }
  // A single Refill, so near the end of the file the result may be smaller than count.
  Refill();
  const Int64 more = std::min(count - done, static_cast<Int64>(end_ - next_));
  if (more > 0) {
    std::memcpy(dst + done, next_, static_cast<size_t>(more));
    next_ += more;
  }
  return done + more;
}
