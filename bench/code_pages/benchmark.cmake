# The yardstick is the system converter of Linux.
if(NOT WIN32)
  pavlet_add_benchmark(code_pages benchmark::benchmark)
endif()
