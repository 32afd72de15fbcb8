#pragma once

// What the server model's sources share and hosts never see.

#include <atomic>
#include <cstring>

#include "pavlet/crypto/trsa.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"
#include "platform/bounded_text.h"

namespace pavlet {

// Close causes.
enum : DWORD {
    kCauseUnknownKind = 0,
    kCauseUnhandledKind = 1,
    kCausePostFailed = 2,
    kCauseHandOverFailed = 3,
    kCauseBusiness = 4,
    kCauseMinusOne = 5,
    kCausePeerClosed = 7,
    kCauseDropped = 8,
    kCauseManual = 9,
    kCauseBadHeader = 10,
    kCauseVicious = 11,
    kCauseException = 12,
    kCauseSameAddress = 13,
    kCauseInPoolOverload = 16,
    kCausePoolOverload = 17,
    kCauseQueueOverload = 18,
    kCauseAllocFailed = 19,
    kCauseWorkRefused = 20,
};

// Business errors produced by the library.
enum : long { kErrConnectionGone = -2, kErrUnpack = -3, kErrNoAnswer = -6, kErrPack = -7 };

// Thrown on a thread that Shutdown gave up on, once its handler returns: the thread ends without touching anything
// that Clearup may already have freed.
struct ThreadAbandoned {};

// What outlives a model's thread record: whether Shutdown gave the thread up.
struct ServerThreadLife {
    std::atomic<bool> abandoned{false};
};

// Ends the calling thread when Shutdown gave it up.
void LeaveIfAbandoned();
void SetThreadLife(ServerThreadLife* life);

struct ServerKeySlot {
    BYTE clientKeyPresent = 0;
    R_RSA_PUBLIC_KEY clientKey{};
    BYTE sessionKeyPresent = 0;
    char sessionKey[256] = {};
};

// Raises a peak after an increment; a concurrent raise may be lost and is corrected by the next one.
inline void RaisePeak(volatile LONG* peak, LONG value) {
    if (value > __atomic_load_n(peak, __ATOMIC_RELAXED)) InterlockedExchange(peak, value);
}

}  // namespace pavlet
