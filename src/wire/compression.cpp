#include <zlib.h>

#include <cstring>

#include "pavlet/wire/frames.h"

namespace pavlet::wire {

long CompressBody(BYTE* body, DWORD length, DWORD room, BYTE* scratch) {
    uLongf size = kScratchSize;
    if (compress(scratch, &size, body, length) != Z_OK) return -1;
    // The compressed body replaces the plain one even when it is not smaller.
    if (size > room || size > kMaxBody) return -1;
    std::memcpy(body, scratch, size);
    return static_cast<long>(size);
}

long DecompressBody(BYTE* body, DWORD length, DWORD room, BYTE* scratch) {
    uLongf size = kScratchSize;
    // A stream that would give more than the scratch holds fails here, so a small bomb costs at most one scratch.
    if (uncompress(scratch, &size, body, length) != Z_OK) return -1;
    if (size > room || size > kMaxBody) return -1;
    std::memcpy(body, scratch, size);
    return static_cast<long>(size);
}

}  // namespace pavlet::wire
