#include <cstring>

#include "pavlet/wire/frames.h"

namespace pavlet::wire {

DWORD RequestFrameSize(const void* data, DWORD available) {
    if (available < kRequestHead) return kRequestHead;
    tagSKEPREQHEAD head;
    std::memcpy(&head, data, sizeof head);
    return kRequestHead + head.m_cExtLen + head.m_wPackedLen;
}

DWORD AnswerFrameSize(const void* data, DWORD available) {
    if (available < kAnswerHead) return kAnswerHead;
    tagSKEPANSHEAD head;
    std::memcpy(&head, data, sizeof head);
    return kAnswerHead + head.m_wPackedLen;
}

long PadBody(BYTE* body, DWORD length, DWORD room, DWORD block) {
    const DWORD padded = (length + block - 1) / block * block;
    if (padded > room || padded > kMaxBody) return -1;
    std::memset(body + length, 0, padded - length);
    return static_cast<long>(padded);
}

}  // namespace pavlet::wire
