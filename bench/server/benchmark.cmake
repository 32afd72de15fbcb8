# The server against a bare epoll echo of the same frames and against an Asio echo, under one load generator.
pavlet_add_benchmark(server benchmark::benchmark)
