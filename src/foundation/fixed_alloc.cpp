#include <algorithm>

#include "pavlet/foundation/block_pool.h"

TFixedAlloc::TFixedAlloc(UINT blockSize, UINT blocksPerChunk)
    : m_nBlockSize(std::max<UINT>(blockSize, sizeof(CFreeBlock))),
      m_nBlocksPerChunk(std::max<UINT>(blocksPerChunk, 1)) {}

TFixedAlloc::~TFixedAlloc() {
    FreeAll();
}

void* TFixedAlloc::Alloc() {
    TAutoLock guard(&m_lock);
    if (m_pFreeList == nullptr) {
        TPlex* chunk = TPlex::Create(m_pChunks, m_nBlocksPerChunk, m_nBlockSize);
        // Threaded from the last block down, so that the chunk's first block is handed out first.
        BYTE* block = static_cast<BYTE*>(chunk->data()) + size_t{m_nBlocksPerChunk} * m_nBlockSize;
        for (UINT i = 0; i < m_nBlocksPerChunk; ++i) {
            block -= m_nBlockSize;
            auto* free = reinterpret_cast<CFreeBlock*>(block);
            free->pNext = m_pFreeList;
            m_pFreeList = free;
        }
    }
    CFreeBlock* block = m_pFreeList;
    m_pFreeList = block->pNext;
    return block;
}

void TFixedAlloc::Free(void* block) {
    if (block == nullptr) return;
    TAutoLock guard(&m_lock);
    auto* free = static_cast<CFreeBlock*>(block);
    free->pNext = m_pFreeList;
    m_pFreeList = free;
}

void TFixedAlloc::FreeAll() {
    TAutoLock guard(&m_lock);
    if (m_pChunks) m_pChunks->FreeDataChain();
    m_pChunks = nullptr;
    m_pFreeList = nullptr;
}

namespace pavlet {
namespace {

// Built before any other static object of the library and destroyed after all of them, since strings in static
// objects live on their blocks.
__attribute__((init_priority(101)))
TFixedAlloc g_stringAllocators[kStringAllocators] = {{80, 64}, {144, 64}, {272, 64}, {528, 64}};

}  // namespace

TFixedAlloc& StringAllocator(int index) {
    return g_stringAllocators[index];
}

}  // namespace pavlet
