pavlet_add_benchmark(clock benchmark::benchmark)
