#pragma once

// Allocators of fixed-size blocks that lock themselves: Alloc and Free may be called from any thread. Neither gives
// memory back to the system before it is destroyed (TFixedAlloc also by FreeAll).

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/list.h"

// Hands out blocks of one size from chunks that it allocates on demand and keeps until it is destroyed. Blocks carry
// no header: block i of a chunk starts at chunk + i * block size. Free blocks are reused first in, first out.
class PAVLET_API TBlockPool {
public:
    // An unpooled pool (pooled 0) takes every block from the heap on its own. A pooled one allocates
    // `initialChunks` chunks at once.
    TBlockPool(UINT initialChunks, UINT blocksPerChunk, UINT blockSize, BOOL pooled);
    virtual ~TBlockPool();
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // A block, or null (after a verify report) when no chunk could be allocated.
    void* Alloc();
    // Takes back a block of this pool; neither its origin nor a double free is checked.
    void Free(void* block);
    // Writes every chunk, used and free blocks alike, raw to a new file. Nothing when it cannot be opened.
    void DumpToFile(const char* path);

private:
    bool AddChunk();           // with m_lock held
    void KeepFreeListNodes();  // with m_lock held

    UINT m_nBlocksPerChunk;
    UINT m_nBlockSize;
    BOOL m_bPooled;
    TListPtr m_lstChunk;  // in allocation order; guarded by m_lock
    TListPtr m_lstFree;   // after a head entry of null, once it has had a block; guarded by m_lock
    TCriticalSection m_lock;
};

// The allocator behind the string buffers: a last-in, first-out free list threaded through the free blocks
// themselves, so a block must hold at least a pointer.
class PAVLET_API TFixedAlloc {
public:
    TFixedAlloc(UINT blockSize, UINT blocksPerChunk);
    virtual ~TFixedAlloc();
    TFixedAlloc(const TFixedAlloc&) = delete;
    TFixedAlloc& operator=(const TFixedAlloc&) = delete;

    // A block; when no memory is left this throws as operator new does.
    void* Alloc();
    // Null does nothing.
    void Free(void* block);
    // Frees every chunk; blocks handed out become invalid.
    void FreeAll();

    UINT GetBlockSize() const { return m_nBlockSize; }

private:
    struct CFreeBlock {
        CFreeBlock* pNext;
    };

    UINT m_nBlockSize;
    UINT m_nBlocksPerChunk;
    TPlex* m_pChunks = nullptr;         // newest first; guarded by m_lock
    CFreeBlock* m_pFreeList = nullptr;  // guarded by m_lock
    TCriticalSection m_lock;
};

namespace pavlet {
// The four process-wide allocators of 80, 144, 272 and 528 bytes, 64 blocks a chunk, behind the strings of at most
// 64, 128, 256 and 512 characters. They are made before and destroyed after every other static object.
PAVLET_INTERNAL_API TFixedAlloc& StringAllocator(int index);
inline constexpr int kStringAllocators = 4;
}  // namespace pavlet
