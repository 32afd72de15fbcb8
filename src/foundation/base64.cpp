#include <cstring>

#include "pavlet/foundation/text_encoding.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

int Base64Encode(const void* data, int length, char* output, int size) {
    if (size < 0) return -1;
    if (size == 0) return 0;
    std::memset(output, 0, static_cast<size_t>(size));
    if (data == nullptr) return 0;
    const auto* bytes = static_cast<const BYTE*>(data);
    const size_t count = length < 0 ? std::strlen(static_cast<const char*>(data)) : static_cast<size_t>(length);
    if (count == 0) return 0;
    const size_t needed = (count + 2) / 3 * 4;
    if (needed + 1 > static_cast<size_t>(size)) return -1;
    char* out = output;
    for (size_t i = 0; i < count; i += 3) {
        const DWORD group =
            DWORD{bytes[i]} << 16 | (i + 1 < count ? DWORD{bytes[i + 1]} << 8 : 0) | (i + 2 < count ? bytes[i + 2] : 0);
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = i + 1 < count ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    return static_cast<int>(needed);
}

int Base64Decode(const char* text, void* output, int size) {
    if (size < 0) return -1;
    if (size == 0) return 0;
    auto* out = static_cast<BYTE*>(output);
    std::memset(out, 0, static_cast<size_t>(size));
    if (text == nullptr) return 0;
    int written = 0;
    DWORD bits = 0;
    int held = 0;
    for (; *text != '\0'; ++text) {
        const int sextet = SextetOf(*text);
        if (sextet < 0) continue;
        bits = (bits << 6 | static_cast<DWORD>(sextet)) & 0xFFFFFF;
        held += 6;
        if (held < 8) continue;
        held -= 8;
        if (written >= size) return -1;
        out[written++] = static_cast<BYTE>(bits >> held);
    }
    if (written >= size) return -1;
    return written;
}
