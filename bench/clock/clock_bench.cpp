// The library's millisecond clock against the system's own clock reading, which is its yardstick: the engines read
// the clock several times a request, so it must stay within a small factor of it.

#include <benchmark/benchmark.h>

#include <ctime>

#include "pavlet/foundation/date_time.h"

namespace {

void SystemClock(benchmark::State& state) {
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(SystemClock);

void NowMillis(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetNowMillis());
}
BENCHMARK(NowMillis);
BENCHMARK(NowMillis)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
