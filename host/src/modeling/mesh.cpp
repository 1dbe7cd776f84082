/*
 * Implements the per-thread scratch store behind WorkArray, the gathering of the tags that follow
 * polygons, and the compaction that drops polygons together with those tags' entries. The store
 * keeps up to kBlocks freed blocks and serves later requests from them best fit. Otherwise it
 * allocates a fresh power-of-two block.
 */
#include "modeling/mesh.h"

#include "core/huge_pages.h"
#include "host/memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace headless::modeling {

ScratchStore::~ScratchStore() {
  for (Int32 i = 0; i < count_; ++i) std::free(blocks_[i].data);
}

void* ScratchStore::Take(size_t bytes, size_t* capacity) {
  // Best fit: the smallest kept block that is large enough. The last block fills its slot, so the
  // kept order changes.
  Int32 best = -1;
  for (Int32 i = 0; i < count_; ++i)
    if (blocks_[i].bytes >= bytes && (best < 0 || blocks_[i].bytes < blocks_[best].bytes)) best = i;
  if (best >= 0) {
    const Block b = blocks_[best];
    blocks_[best] = blocks_[--count_];
    *capacity = b.bytes;
    return b.data;
  }
  // Fresh sizes are powers of two from 4096; a request for 5000 bytes gets 8192.
  size_t size = 4096;
  while (size < bytes) size *= 2;
  // The test hook's failure is recorded there; a real one here.
  if (HostAllocShouldFail()) return nullptr;
  void* data = nullptr;
  // Only blocks of 4 MB or more take this path. Being a power of two, such a size is a multiple of
  // kHugePage, as aligned_alloc requires.
  if (size >= 2 * kHugePage) {
    data = std::aligned_alloc(kHugePage, size);
#if defined(MADV_HUGEPAGE)
    // Like the allocator's large blocks: huge pages only while the kernel has them free.
    if (data && headless::AdviceForBlock(size) == headless::HugePageAdvice::Take) madvise(data, size, MADV_HUGEPAGE);
#endif
  } else {
    data = std::malloc(size);
  }
  if (!data) HostRecordOutOfMemory(__FILE__, __LINE__);
  *capacity = size;
  return data;
}

void ScratchStore::Give(void* data, size_t capacity) {
  if (!data) return;
  // Blocks above kMaxKeptBlock are always freed.
  if (capacity <= kMaxKeptBlock) {
    if (count_ < kBlocks) {
      blocks_[count_++] = {data, capacity};
      return;
    }
    // Full: the smallest block makes room for a larger one.
    Int32 smallest = 0;
    for (Int32 i = 1; i < count_; ++i)
      if (blocks_[i].bytes < blocks_[smallest].bytes) smallest = i;
    // A given block larger than the store's smallest trades places with it, and the smaller block
    // is freed below.
    if (blocks_[smallest].bytes < capacity) {
      std::swap(blocks_[smallest].data, data);
      std::swap(blocks_[smallest].bytes, capacity);
    }
  }
  std::free(data);
}

ScratchStore& Scratch() {
  // thread_local: each thread has its own store, and its destructor frees the kept blocks when the
  // thread ends.
  thread_local ScratchStore store;
  return store;
}

Followers FollowersOf(BaseObject& op) {
  Followers f;
  for (BaseTag* tag = op.GetFirstTag(); tag; tag = tag->GetNext()) {
    // A phong tag with no side marked is not a follower, so commands spend nothing on it.
    if (auto* uvw = dynamic_cast<UVWTag*>(tag)) f.uvws.push_back(uvw);
    else if (auto* phong = dynamic_cast<PhongTag*>(tag); phong && !phong->BrokenSides().empty())
      f.broken.push_back(&phong->BrokenSides());
  }
  return f;
}

void DropPolygons(Polygons& polys, const Followers& f, const std::vector<char>& removed) {
  size_t out = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    if (removed[i]) continue;
    polys[out] = polys[i];
    for (UVWTag* tag : f.uvws)
      if (i < tag->Entries().size()) tag->Entries()[out] = tag->Entries()[i];
    // out never exceeds i, so each entry is read before its slot is overwritten.
    for (PolygonSides* sides : f.broken) sides->Set(out, sides->Get(i));
    ++out;
  }
  polys.resize(out);
  for (UVWTag* tag : f.uvws) tag->Entries().resize(out);
  for (PolygonSides* sides : f.broken) sides->resize(out);
}

}  // namespace headless::modeling
