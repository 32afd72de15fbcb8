#pragma once

// The reading of HTTP answers: the header block and the chunked body coding. Both take outside bytes and never read
// beyond what they are given.

#include <cstddef>
#include <functional>

#include "pavlet/transfer/inet_job.h"

namespace pavlet::transfer {

struct HttpHeader {
    char m_szProtocol[32];
    char m_szVersion[32];
    int m_nStatus;
    char m_szReason[256];
    char m_szLocation[2048];  // as sent, trimmed
    DWORD m_dwContentLength;  // kInetUnknown when none
    bool m_bHasRange;
    DWORD m_dwRangeFirst, m_dwRangeLast, m_dwRangeTotal;
    LONG m_tModified;  // seconds since 1970 UTC, 0 when none
    bool m_bChunked;
    bool m_bTooLarge;  // a length or total that the record's 32 bits cannot hold (0xFFFFFFFF means unknown there)
    // The total size of the file: the range's total, else the length, else unknown.
    DWORD TotalSize() const { return m_bHasRange ? m_dwRangeTotal : m_dwContentLength; }
};

// Parses a header block (its closing empty line may be left out): false when the status line has no protocol,
// version and code.
PAVLET_INTERNAL_API bool ParseHttpHeader(const char* text, size_t length, HttpHeader* header);

// Decodes a chunked body as its bytes arrive, handing on the data of each chunk.
class PAVLET_INTERNAL_API ChunkDecoder {
public:
    enum class State { kMore, kDone, kBroken };
    using Sink = std::function<bool(const BYTE* data, size_t length)>;  // false stops with kBroken

    // Takes the next bytes; `used` tells how many belonged to the body (the rest follows its end).
    State Feed(const BYTE* data, size_t length, const Sink& sink, size_t* used);
    State GetState() const { return m_state; }

private:
    enum class Step { kSize, kExtension, kSizeEnd, kData, kDataEnd, kDataEndLf, kTrailer, kTrailerLine, kEnd };
    bool Advance(BYTE byte);

    Step m_step = Step::kSize;
    State m_state = State::kMore;
    ULONGLONG m_nLeft = 0;
    int m_nDigits = 0;
};

}  // namespace pavlet::transfer
