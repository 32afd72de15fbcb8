// The lock guard against std::recursive_mutex, and a block pool against malloc and free under a mutex: each pair in
// the same run, uncontended.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/block_pool.h"

namespace {

void AutoLock(benchmark::State& state) {
    TCriticalSection section;
    int counter = 0;
    for (auto _ : state) {
        TAutoLock guard(&section);
        benchmark::DoNotOptimize(++counter);
    }
}
BENCHMARK(AutoLock);

void RecursiveMutex(benchmark::State& state) {
    std::recursive_mutex mutex;
    int counter = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        benchmark::DoNotOptimize(++counter);
    }
}
BENCHMARK(RecursiveMutex);

constexpr size_t kBlockSize = 64;

void BlockPool(benchmark::State& state) {
    TBlockPool pool(1, 64, kBlockSize, TRUE);
    for (auto _ : state) {
        void* block = pool.Alloc();
        benchmark::DoNotOptimize(block);
        pool.Free(block);
    }
}
BENCHMARK(BlockPool);

// The same round on the pool's last free block, which empties its free list each time.
void BlockPoolLastFreeBlock(benchmark::State& state) {
    TBlockPool pool(1, 4, kBlockSize, TRUE);
    void* held[3] = {pool.Alloc(), pool.Alloc(), pool.Alloc()};
    for (auto _ : state) {
        void* block = pool.Alloc();
        benchmark::DoNotOptimize(block);
        pool.Free(block);
    }
    for (void* block : held) pool.Free(block);
}
BENCHMARK(BlockPoolLastFreeBlock);

// Each call under the lock, as the pool takes its lock once for Alloc and once for Free.
void MallocUnderMutex(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        void* block;
        {
            std::lock_guard<std::mutex> guard(mutex);
            block = std::malloc(kBlockSize);
        }
        benchmark::DoNotOptimize(block);
        {
            std::lock_guard<std::mutex> guard(mutex);
            std::free(block);
        }
    }
}
BENCHMARK(MallocUnderMutex);

}  // namespace

BENCHMARK_MAIN();
