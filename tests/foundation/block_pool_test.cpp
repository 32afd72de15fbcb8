#include "pavlet/foundation/block_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "support/fixtures.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PAVLET_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PAVLET_TEST_SANITIZED 1
#endif
#endif

namespace {

// Heap calls made by this thread while counting is on: through the sanitizers' allocator hooks when they own the
// heap, else through this program's own operator new, which the library's calls reach as well.
thread_local bool t_countHeap = false;
thread_local long t_heapCalls = 0;

[[maybe_unused]] void CountHeapCall() {
    if (t_countHeap) ++t_heapCalls;
}

}  // namespace

#if defined(PAVLET_TEST_SANITIZED)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
// The pool's test of a chunk too large needs an allocator that answers null rather than ending the process. The
// sanitizers look these up in the program, so they must be visible.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
namespace {
// The sanitizers take both hooks or neither.
const bool g_hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { CountHeapCall(); },
                                              [](const volatile void*) {}) != 0;
}  // namespace
#elif !defined(_WIN32)
#if defined(__GNUC__) && !defined(__clang__)
// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
    CountHeapCall();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
#endif

namespace {

using pavlet::test::MessageCatcher;
using pavlet::test::TempFolder;

// The number of chunks a pool holds, seen through the size of its dump.
size_t ChunkCount(TBlockPool& pool, size_t chunkBytes) {
    TempFolder folder;
    pool.DumpToFile(folder.Path("dump").c_str());
    return folder.Read("dump").size() / chunkBytes;
}

TEST(BlockPool, GrowsByWholeChunksOnDemand) {
    TBlockPool pool(0, 4, 16, TRUE);
    EXPECT_EQ(ChunkCount(pool, 64), 0u);
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(pool.Alloc());
    EXPECT_EQ(ChunkCount(pool, 64), 1u);
    // Blocks of one chunk lie one block size apart, in address order.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(static_cast<BYTE*>(blocks[i]) - static_cast<BYTE*>(blocks[i - 1]), 16);
    blocks.push_back(pool.Alloc());
    EXPECT_EQ(ChunkCount(pool, 64), 2u);
    for (void* block : blocks) pool.Free(block);
}

TEST(BlockPool, ReusesFreedBlocksFirstInFirstOut) {
    TBlockPool pool(1, 4, 16, TRUE);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    void* c = pool.Alloc();
    pool.Free(a);
    pool.Free(b);
    void* d = pool.Alloc();
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), b);
    pool.Free(c);
    pool.Free(d);
}

TEST(BlockPool, DumpsEveryChunkRaw) {
    TBlockPool pool(2, 10, 16, TRUE);
    std::vector<BYTE*> blocks;
    for (int i = 0; i < 20; ++i) {
        blocks.push_back(static_cast<BYTE*>(pool.Alloc()));
        std::memset(blocks.back(), 'a' + i, 16);
    }
    TempFolder folder;
    pool.DumpToFile(folder.Path("dump").c_str());
    const std::string dump = folder.Read("dump");
    ASSERT_EQ(dump.size(), 320u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(dump.substr(i * 16, 16), std::string(16, char('a' + i)));
    // A file that cannot be made is passed over.
    pool.DumpToFile(folder.Path("missing/dump").c_str());
    for (BYTE* block : blocks) pool.Free(block);
}

TEST(BlockPool, UnpooledBlocksComeFromTheHeap) {
    TBlockPool pool(3, 4, 32, FALSE);
    TempFolder folder;
    pool.DumpToFile(folder.Path("dump").c_str());
    EXPECT_EQ(folder.Read("dump").size(), 0u);
    void* block = pool.Alloc();
    std::memset(block, 0, 32);
    pool.Free(block);
}

// A steady state of allocations and releases takes nothing from the heap, also when the last free block goes to and
// fro: the free list used to give its node block back each time it emptied and take a new one at the next Free.
TEST(BlockPool, SteadyStateAllocatesNothing) {
#if defined(_WIN32)
    GTEST_SKIP() << "the library's heap calls cannot be counted from outside its DLL";
#elif defined(PAVLET_TEST_SANITIZED)
    ASSERT_TRUE(g_hooksInstalled);
#endif
    TBlockPool pool(1, 4, 16, TRUE);
    void* held[3];
    for (void*& block : held) block = pool.Alloc();
    // The pool's own chunk list takes its node block at the first chunk; warm both lists once before counting.
    pool.Free(pool.Alloc());
    t_heapCalls = 0;
    t_countHeap = true;
    for (int round = 0; round < 10000; ++round) pool.Free(pool.Alloc());
    void* a = pool.Alloc();
    pool.Free(a);
    t_countHeap = false;
    EXPECT_EQ(t_heapCalls, 0);
    for (void* block : held) pool.Free(block);
    // The counting sees the library's calls: an unpooled pool takes each block from the heap.
    TBlockPool unpooled(0, 4, 16, FALSE);
    t_heapCalls = 0;
    t_countHeap = true;
    void* block = unpooled.Alloc();
    t_countHeap = false;
    EXPECT_EQ(t_heapCalls, 1);
    unpooled.Free(block);
}

TEST(BlockPool, ReportsAChunkThatCannotBeAllocated) {
    MessageCatcher catcher;
    TBlockPool pool(1, 0x40000000, 0x40000000, TRUE);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("pBlock!=NULL", "pBlock!=NULL"));
}

TEST(BlockPool, ServesManyThreadsWithoutHandingABlockOutTwice) {
    TBlockPool pool(0, 8, sizeof(void*) * 2, TRUE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            std::vector<int*> held;
            for (int round = 0; round < 2000; ++round) {
                auto* block = static_cast<int*>(pool.Alloc());
                *block = t;
                held.push_back(block);
                if (held.size() > 5) {
                    for (int* mine : held) EXPECT_EQ(*mine, t);
                    for (int* mine : held) pool.Free(mine);
                    held.clear();
                }
            }
            for (int* mine : held) pool.Free(mine);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(FixedAlloc, HandsOutChunksInOrderAndReusesLastFreedFirst) {
    TFixedAlloc alloc(24, 3);
    auto* a = static_cast<BYTE*>(alloc.Alloc());
    auto* b = static_cast<BYTE*>(alloc.Alloc());
    EXPECT_EQ(b - a, 24);
    alloc.Free(nullptr);
    alloc.Free(a);
    EXPECT_EQ(alloc.Alloc(), a);
    alloc.Free(b);
    alloc.Free(a);
    EXPECT_EQ(alloc.Alloc(), a);
    EXPECT_EQ(alloc.Alloc(), b);
    // A fourth live block needs a second chunk.
    std::set<void*> live{a, b, alloc.Alloc(), alloc.Alloc()};
    EXPECT_EQ(live.size(), 4u);
    alloc.FreeAll();
    void* fresh = alloc.Alloc();
    std::memset(fresh, 0, 24);
}

TEST(FixedAlloc, GlobalAllocatorsHaveTheStringBlockSizes) {
    const UINT sizes[] = {80, 144, 272, 528};
    for (int i = 0; i < pavlet::kStringAllocators; ++i) EXPECT_EQ(pavlet::StringAllocator(i).GetBlockSize(), sizes[i]);
}

}  // namespace
