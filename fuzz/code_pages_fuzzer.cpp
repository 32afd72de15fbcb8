// Converts any bytes from and back to each code page, into outputs of every size up to the one needed.

#include <cstdint>
#include <cstring>
#include <vector>

#include "pavlet/platform/system.h"

namespace {

constexpr UINT kCodePages[] = {936, 950, 1252, CP_UTF7, CP_UTF8};

void RoundTrip(UINT codePage, const char* text, int length, int capacity) {
    const int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0) return;
    // Exactly sized buffers let the sanitizer see a write past the end.
    std::vector<WCHAR> wide(static_cast<size_t>(std::min(needed, capacity)));
    const int written = MultiByteToWideChar(codePage, 0, text, length, wide.empty() ? nullptr : wide.data(),
                                            static_cast<int>(wide.size()));
    if (written <= 0) return;
    const int bytes = WideCharToMultiByte(codePage, 0, wide.data(), written, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    std::vector<char> back(static_cast<size_t>(std::min(bytes, capacity)) + 1);
    WideCharToMultiByte(codePage, 0, wide.data(), written, back.data(), static_cast<int>(back.size()) - 1, nullptr,
                        nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const int capacity = data[0];
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    for (const UINT codePage : kCodePages) {
        RoundTrip(codePage, text, length, capacity);
        RoundTrip(codePage, text, length, 1 << 30);
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    }
    return 0;
}
