find_package(OpenSSL REQUIRED)
pavlet_add_benchmark(crypto benchmark::benchmark OpenSSL::Crypto)
# The yardstick's low-level calls are marked as deprecated; they are still the plainest way to reach its algorithms.
target_compile_options(crypto_bench PRIVATE -Wno-deprecated-declarations)
