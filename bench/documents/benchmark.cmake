# The yardstick is libxml2, reading the same texts in the same run.
find_package(LibXml2 REQUIRED)
pavlet_add_benchmark(documents benchmark::benchmark LibXml2::LibXml2)
