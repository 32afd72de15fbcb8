#include "platform/adapters.h"

#include <atomic>

namespace pavlet {
namespace {

std::atomic<AdaptersInfoReader> g_reader{nullptr};

}  // namespace

DWORD ReadAdaptersInfo(void* buffer, ULONG* size) {
    const AdaptersInfoReader reader = g_reader.load();
    return reader ? reader(buffer, size) : ReadSystemAdaptersInfo(buffer, size);
}

void SetAdaptersInfoReader(AdaptersInfoReader reader) {
    g_reader.store(reader);
}

}  // namespace pavlet
