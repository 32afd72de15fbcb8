/*
 * Compresses and expands whole buffers with a single zlib call, as raw deflate data or in a gzip
 * wrapper. The four public functions differ in the direction and the window value they pass on;
 * Deflate and Inflate do the work. destLen carries the capacity in and, on success alone, the
 * produced size out.
 */
#include "pavlet/crypto/compress.h"

#include <zlib.h>

#include <climits>
#include <ctime>

namespace {

// To zlib a negative window value means a bare stream without header or checksum; 15 stands for a
// 32 KB window.
constexpr int kRawWindow = -15;
// 15 plus 16, by which zlib writes, or insists on, a gzip wrapper.
constexpr int kGzipWindow = 31;
constexpr int kMemoryLevel = 9;

// zlib counts in 32-bit units; a larger buffer is offered only as far as they reach.
uInt Capped(unsigned long size) {
    return size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
}

z_stream Stream(unsigned char* dest, unsigned long destLen, const unsigned char* source, unsigned long sourceLen) {
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = Capped(sourceLen);
    stream.next_out = dest;
    stream.avail_out = Capped(destLen);
    return stream;
}

int Deflate(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen,
            int level, int window) {
    if (!destLen) return Z_STREAM_ERROR;
    z_stream stream = Stream(dest, *destLen, source, sourceLen);
    // zlib checks the first character of the version and the structure size against its own and
    // answers a mismatch with Z_VERSION_ERROR.
    int status = deflateInit2_(&stream, level, Z_DEFLATED, window, kMemoryLevel, Z_DEFAULT_STRATEGY, "1.2.3",
                               static_cast<int>(sizeof(z_stream)));
    if (status != Z_OK) return status;
    // deflate reads the gzip header while it writes it, so the header lives to the end of this call.
    gz_header header{};
    // zlib takes the header only after the init call and before the first deflate. The time stamp
    // makes the output differ between runs over the same data.
    if (window == kGzipWindow) {
        header.text = 1;
        header.time = static_cast<uLong>(std::time(nullptr));
        status = deflateSetHeader(&stream, &header);
        if (status != Z_OK) {
            deflateEnd(&stream);
            return status;
        }
    }
    status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_END) {
        *destLen = stream.total_out;
        return deflateEnd(&stream);
    }
    // The result is dropped, since for an unfinished stream it can be Z_DATA_ERROR, which would
    // hide the real status.
    deflateEnd(&stream);
    // Z_OK after Z_FINISH means that the output filled up before the stream ended.
    return status != Z_OK ? status : Z_BUF_ERROR;
}

int Inflate(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen,
            int window) {
    if (!destLen) return Z_STREAM_ERROR;
    z_stream stream = Stream(dest, *destLen, source, sourceLen);
    int status = inflateInit2_(&stream, window, "1.2.3", static_cast<int>(sizeof(z_stream)));
    if (status != Z_OK) return status;
    status = inflate(&stream, Z_FINISH);
    // Input left over behind the end of the stream is ignored and does not make the call fail.
    if (status == Z_STREAM_END) {
        *destLen = stream.total_out;
        return inflateEnd(&stream);
    }
    const bool consumed = stream.avail_in == 0;
    inflateEnd(&stream);
    if (status == Z_NEED_DICT) return Z_DATA_ERROR;
    // A stream that did not end: truncated when all of the input went in, else the destination was full.
    if (status == Z_BUF_ERROR || status == Z_OK) return consumed ? Z_DATA_ERROR : Z_BUF_ERROR;
    return status;
}

}  // namespace

int CompressRaw(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen,
                int level) {
    return Deflate(dest, destLen, source, sourceLen, level, kRawWindow);
}

int CompressGzip(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen,
                 int level) {
    return Deflate(dest, destLen, source, sourceLen, level, kGzipWindow);
}

int UncompressGzip(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen) {
    return Inflate(dest, destLen, source, sourceLen, kGzipWindow);
}

int UncompressRaw(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen) {
    return Inflate(dest, destLen, source, sourceLen, kRawWindow);
}
