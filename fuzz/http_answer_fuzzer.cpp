// Drives the answer header parser, the chunked decoder and the swap record check with outside bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transfer/http_answer.h"
#include "transfer/inet_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pavlet::transfer::HttpHeader header;
    pavlet::transfer::ParseHttpHeader(reinterpret_cast<const char*>(data), size, &header);

    // The body in two pieces, as it may arrive.
    pavlet::transfer::ChunkDecoder decoder;
    size_t decoded = 0;
    const auto sink = [&](const BYTE*, size_t length) {
        decoded += length;
        return true;
    };
    size_t used = 0;
    decoder.Feed(data, size / 2, sink, &used);
    decoder.Feed(data + size / 2, size - size / 2, sink, &used);
    if (decoded > size) __builtin_trap();

    if (size >= sizeof(tagINETJOB)) {
        tagINETJOB job;
        std::memcpy(&job, data, sizeof job);
        pavlet::transfer::IsSoundJobRecord(job, size);
    }
    return 0;
}
