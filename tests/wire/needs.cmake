# The tests build compressed bodies of their own.
find_package(ZLIB REQUIRED)
target_link_libraries(wire_tests PRIVATE ZLIB::ZLIB)
