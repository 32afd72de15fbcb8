// Feeds hostile data to the raw and gzip decompressors. The first byte scales the destination's capacity.

#include <cstdint>
#include <vector>

#include "crypto_fuzz_support.h"
#include "pavlet/crypto/compress.h"

using pavlet::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pavlet::fuzz::NoMessages sink;
    if (size < 1) return 0;
    const unsigned long capacity = (data[0] + 1ul) * 64;
    std::vector<uint8_t> out(capacity);
    for (auto uncompress : {UncompressRaw, UncompressGzip}) {
        unsigned long written = capacity;
        const int status = uncompress(out.data(), &written, data + 1, size - 1);
        Require(status == 0 ? written <= capacity : written == capacity);
        Require(status <= 0);
    }
    return 0;
}
