# The client engine against the bare-socket load generator of the server benchmark, both driving the same echo.
pavlet_add_benchmark(client benchmark::benchmark)
target_sources(client_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../server/load.cpp ${CMAKE_CURRENT_LIST_DIR}/../server/epoll_echo.cpp)
target_include_directories(client_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../server)
