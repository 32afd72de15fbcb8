#pragma once

// What the client engine's sources share.

#include "pavlet/client/cli_model.h"
#include "pavlet/client/client_job.h"
#include "pavlet/client/peer.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/diagnostics.h"

namespace pavlet::client {

inline constexpr ULONG kSecondLevel = CVoraCliModel::VORA_OVLEVT_SECOND_LEVEL;
// The wait service's flags: fire once, in an I/O thread.
inline constexpr ULONG kWaitFlags = WT_EXECUTEONLYONCE | WT_EXECUTEINIOTHREAD;

enum : ULONG { kSignalPool = 0, kMessagePool = 1, kTransactionPool = 2 };
inline constexpr UINT kPoolBlocks = 64;

// The size of a transaction block: the record, the request buffer with its two spare bytes and the answer buffer.
// Counted in 64 bits, since two buffer sizes near 4 GiB add up to more than a 32-bit word holds.
inline unsigned long long TransactionBlockSize(ULONG reqBufSize, ULONG ansBufSize) {
    const unsigned long long size = sizeof(tagSKEPTRANSACTION) + 2ull + reqBufSize + ansBufSize;
    return (size + 7) / 8 * 8;
}
// Chunks of transaction blocks stay within this many bytes (but hold one block at least), so that large buffers do
// not ask a 32-bit address space for one piece of 64 of them. The default buffers keep their 64 blocks a chunk.
inline constexpr unsigned long long kTransactionChunkBytes = 8u << 20;

// A worker that runs a peer's completion handler delivers what the handler finished itself, right after it, instead
// of posting a wake-up for another worker: the thread is at hand, and the packet would cost a trip through the port.
struct InlineDelivery {
    CVoraPeer* peer = nullptr;
    bool due = false;
};
InlineDelivery& ThreadInlineDelivery();

// The next id of a counter. After wrap-around 0 would come; no id is ever 0.
inline LONG NextId(volatile LONG* counter) {
    LONG id = InterlockedIncrement(counter);
    if (id == 0) id = InterlockedIncrement(counter);
    return id;
}

// Clears key material in a way that the compiler keeps.
inline void Wipe(void* data, size_t size) {
    volatile BYTE* bytes = static_cast<volatile BYTE*>(data);
    while (size--) *bytes++ = 0;
}

}  // namespace pavlet::client

#define PAV_HERE __FILE__, __LINE__
