// The site finder's blocking reads and writes, and the answer frames that probes read.

#include <cstring>
#include <vector>

#include "pavlet/transfer/site_finder.h"
#include "pavlet/wire/frames.h"

namespace {

constexpr DWORD kPauseMs = 10;
constexpr DWORD kReadLimitMs = 10000;
constexpr int kErrFrame = 10319;

long Clamp(long value, long size) {
    return value < 0 ? 0 : value > size ? size : value;
}

}  // namespace

int CSiteFinder::SendData(SOCKET socket, const void* data, long length) {
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        const int sent = send(socket, next, static_cast<int>(length), 0);
        if (sent > 0) {
            next += sent;
            length -= sent;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            Sleep(kPauseMs);
        } else {
            return -1;
        }
    }
    return 0;
}

long CSiteFinder::RecvData(SOCKET socket, BYTE* buffer, long size, long held, long wanted, DWORD seconds) {
    held = Clamp(held, size);
    wanted = Clamp(wanted, size);
    if (wanted && held >= wanted) return held;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kReadLimitMs) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval limit{static_cast<long>(seconds), 0};
        if (select(0, &readable, nullptr, nullptr, &limit) != 1) {
            WSASetLastError(WSAETIMEDOUT);
            return -1;
        }
        if (held >= size) return held;
        const int got = recv(socket, reinterpret_cast<char*>(buffer + held), static_cast<int>(size - held), 0);
        if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            Sleep(kPauseMs);
            if (held >= wanted) return held;
            continue;
        }
        if (got == 0) {
            WSASetLastError(WSAECONNRESET);
            return -1;
        }
        if (got < 0) return -1;
        held += got;
        if (held >= wanted) return held;
    }
    WSASetLastError(WSAETIMEDOUT);
    return 0;
}

long CSiteFinder::RemoveResponse(BYTE* buffer, long count, long dropped) {
    dropped = Clamp(dropped, count);
    std::memmove(buffer, buffer + dropped, static_cast<size_t>(count - dropped));
    return count - dropped;
}

long CSiteFinder::RecvAns(SOCKET socket, BYTE* buffer, long size) {
    constexpr long kHead = pavlet::wire::kAnswerHead;
    if (!buffer || size < kHead) {
        WSASetLastError(kErrFrame);
        return -1;
    }
    long held = RecvData(socket, buffer, size, 0, kHead, m_nReadTimeout);
    if (held < kHead) return -1;
    tagSKEPANSHEAD head;
    std::memcpy(&head, buffer, sizeof head);
    const long frame = kHead + head.m_wPackedLen;
    const long plain = kHead + head.m_wRawLen;
    if (frame > size || plain > size) {
        WSASetLastError(kErrFrame);
        return -1;
    }
    if (RecvData(socket, buffer, size, held, frame, m_nReadTimeout) < frame) return -1;
    if (!pavlet::wire::IsCompressed(head.m_cFlags)) return frame;
    std::vector<BYTE> scratch(pavlet::wire::kScratchSize);
    const long unpacked = pavlet::wire::DecompressBody(buffer + kHead, head.m_wPackedLen,
                                                       static_cast<DWORD>(size - kHead), scratch.data());
    if (unpacked != head.m_wRawLen) {
        WSASetLastError(kErrFrame);
        return -1;
    }
    return plain;
}
