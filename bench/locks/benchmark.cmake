pavlet_add_benchmark(locks benchmark::benchmark)
