#include "pavlet/foundation/block_pool.h"

#include <cstdint>
#include <cstdlib>

#include "pavlet/platform/file_io.h"

TBlockPool::TBlockPool(UINT initialChunks, UINT blocksPerChunk, UINT blockSize, BOOL pooled)
    : m_nBlocksPerChunk(blocksPerChunk),
      m_nBlockSize(blockSize),
      m_bPooled(pooled),
      m_lstChunk(10),
      m_lstFree(static_cast<int>(blocksPerChunk)) {
    if (!m_bPooled) return;
    TAutoLock guard(&m_lock);
    for (UINT i = 0; i < initialChunks; ++i)
        if (!AddChunk()) break;
}

TBlockPool::~TBlockPool() {
    m_lstFree.RemoveAll();
    while (!m_lstChunk.IsEmpty()) std::free(m_lstChunk.RemoveHead());
}

// A list that empties gives its node blocks back to the heap, and the next Free would take them again. From the
// first chunk on, the free list therefore keeps one entry of no block at its head, so that a pool whose last free
// block goes to and fro allocates nothing.
void TBlockPool::KeepFreeListNodes() {
    if (m_lstFree.IsEmpty()) m_lstFree.AddHead(static_cast<void*>(nullptr));
}

bool TBlockPool::AddChunk() {
    // Counted in 64 bits, so that a 32-bit target cannot wrap round to a chunk too small for its blocks.
    const unsigned long long chunkSize = static_cast<unsigned long long>(m_nBlocksPerChunk) * m_nBlockSize;
    const bool fits = chunkSize > 0 && chunkSize <= SIZE_MAX;
    auto* chunk = static_cast<BYTE*>(fits ? std::malloc(size_t(chunkSize)) : nullptr);
    if (!PAV_VERIFY(chunk != nullptr, "pBlock!=NULL")) return false;
    m_lstChunk.AddTail(chunk);
    KeepFreeListNodes();
    for (UINT i = 0; i < m_nBlocksPerChunk; ++i) m_lstFree.AddTail(chunk + size_t{i} * m_nBlockSize);
    return true;
}

void* TBlockPool::Alloc() {
    if (!m_bPooled) return ::operator new(m_nBlockSize);
    TAutoLock guard(&m_lock);
    if (m_lstFree.GetCount() <= 1 && !AddChunk()) return nullptr;
    POSITION first = m_lstFree.GetHeadPosition();
    m_lstFree.GetNext(first);
    void* block = m_lstFree.GetAt(first);
    m_lstFree.RemoveAt(first);
    return block;
}

void TBlockPool::Free(void* block) {
    if (!m_bPooled) {
        ::operator delete(block);
        return;
    }
    TAutoLock guard(&m_lock);
    KeepFreeListNodes();
    m_lstFree.AddTail(block);
}

void TBlockPool::DumpToFile(const char* path) {
    pavlet::FilePtr file = pavlet::OpenStream(path, "wb");
    if (!file) return;
    const size_t chunkSize = size_t{m_nBlocksPerChunk} * m_nBlockSize;
    TAutoLock guard(&m_lock);
    for (POSITION position = m_lstChunk.GetHeadPosition(); position != nullptr;)
        std::fwrite(m_lstChunk.GetNext(position), 1, chunkSize, file.get());
}
