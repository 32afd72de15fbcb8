// The messages of the proxy handshakes.

#include <cstring>

#include "pavlet/foundation/text_encoding.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/wire/proxy.h"

namespace {

constexpr BYTE kSocks4 = 4;
constexpr BYTE kSocks5 = 5;
constexpr BYTE kPasswordVersion = 1;
// The last byte of the SOCKS4A marker address 0.0.0.x.
constexpr BYTE kSocks4aMarker = 1;

size_t TextLength(const char* text) {
    return text ? std::strlen(text) : 0;
}

void PutPort(char* at, USHORT port) {
    at[0] = static_cast<char>(port >> 8);
    at[1] = static_cast<char>(port & 0xFF);
}

// The SOCKS4 head: version, command and port; the address follows.
void PutSocks4Head(char* buffer, BYTE command, USHORT port) {
    buffer[0] = static_cast<char>(kSocks4);
    buffer[1] = static_cast<char>(command);
    PutPort(buffer + 2, port);
}

}  // namespace

namespace pavlet::wire {

bool HasLineBreak(const char* text) {
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

int MakeHttpConnectRequest(char* buffer, int size, const char* host, USHORT port, const char* user,
                           const char* password, const char* domain) {
    if (!buffer || size < 1 || !host) return 0;
    if (HasLineBreak(host) || HasLineBreak(user) || HasLineBreak(password) || HasLineBreak(domain)) return 0;
    int length = SafeSprintf(buffer, size, "%s %s:%d %s", "CONNECT", host, port, "HTTP/1.1\r\n");
    if (user) {
        char credentials[kProxyTextSize];
        SafeSprintf(credentials, sizeof credentials, "%s:%s", user, password ? password : "");
        char encoded[kProxyTextSize * 2];
        Base64Encode(credentials, static_cast<int>(std::strlen(credentials)), encoded, sizeof encoded);
        length += SafeAppendSprintf(buffer, size, "Proxy-Authorization: Basic %s\r\n", encoded);
        if (domain && *domain) {
            length += SafeAppendSprintf(buffer, size,
                                        "WWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\n"
                                        "WWW-Authenticate: Basic realm=%s\r\n",
                                        domain);
        }
    }
    length += SafeAppendSprintf(buffer, size, "\r\n");
    // A cut text would be a different request; report it as too small.
    return length >= size - 1 ? 0 : length;
}

int MakeRelayConnectRequest(char* buffer, int size, const char* host, USHORT port) {
    if (!buffer || size < 1 || !host || HasLineBreak(host)) return 0;
    const int length =
        SafeSprintf(buffer, size, "%s%s:%d%s", "CONNECT ", host, port, " HTTP/1.1\r\nUser-Agent: Tarnel/0.1\r\n\r\n");
    return length >= size - 1 ? 0 : length;
}

}  // namespace pavlet::wire

using pavlet::wire::HasLineBreak;

int MakeSock4ConnectRequest(char* buffer, int size, BYTE command, USHORT port, ULONG address, const char* userId) {
    const size_t user = TextLength(userId);
    if (!buffer || size < 9 || 9 + user >= static_cast<size_t>(size) || HasLineBreak(userId)) return 0;
    PutSocks4Head(buffer, command, port);
    std::memcpy(buffer + 4, &address, 4);
    std::memcpy(buffer + 8, userId ? userId : "", user + 1);
    return static_cast<int>(9 + user);
}

int MakeSock4aConnectRequest(char* buffer, int size, BYTE command, USHORT port, const char* host, const char* userId) {
    const size_t user = TextLength(userId);
    if (!buffer || !host || size < 9 || 9 + user >= static_cast<size_t>(size)) return 0;
    const size_t name = std::strlen(host);
    if (10 + user + name >= static_cast<size_t>(size) || HasLineBreak(userId) || HasLineBreak(host)) return 0;
    PutSocks4Head(buffer, command, port);
    const char marker[4] = {0, 0, 0, static_cast<char>(kSocks4aMarker)};
    std::memcpy(buffer + 4, marker, 4);
    std::memcpy(buffer + 8, userId ? userId : "", user + 1);
    std::memcpy(buffer + 9 + user, host, name + 1);
    return static_cast<int>(10 + user + name);
}

int MakeSock5ConfirmRequest(char* buffer, int size, BYTE count, const BYTE* methods) {
    if (!buffer || size < 3 || 2 + count >= size || (count && !methods)) return 0;
    buffer[0] = static_cast<char>(kSocks5);
    buffer[1] = static_cast<char>(count);
    if (count) std::memcpy(buffer + 2, methods, count);
    return 2 + count;
}

int MakeSock5AuthPasswdRequest(char* buffer, int size, const char* user, const char* password) {
    const size_t userLength = TextLength(user) % 256;
    const size_t passwordLength = TextLength(password) % 256;
    if (!buffer || size < 1 || 3 + userLength + passwordLength >= static_cast<size_t>(size)) return 0;
    if (HasLineBreak(user) || HasLineBreak(password)) return 0;
    buffer[0] = static_cast<char>(kPasswordVersion);
    buffer[1] = static_cast<char>(userLength);
    if (userLength) std::memcpy(buffer + 2, user, userLength);
    buffer[2 + userLength] = static_cast<char>(passwordLength);
    if (passwordLength) std::memcpy(buffer + 3 + userLength, password, passwordLength);
    return static_cast<int>(3 + userLength + passwordLength);
}

int MakeSock5ConnectRequest(char* buffer, int size, BYTE command, BYTE addressType, const void* address, USHORT port) {
    if (!buffer || !address || size < 5) return 0;
    size_t length;
    size_t addressBytes;
    size_t at = 4;
    if (addressType == 1 || addressType == 4) {
        addressBytes = addressType == 1 ? 4 : 16;
        if (size < static_cast<int>(addressBytes + 5)) return 0;
        length = addressBytes + 6;
    } else {
        const char* host = static_cast<const char*>(address);
        if (HasLineBreak(host)) return 0;
        addressBytes = std::strlen(host) % 256;
        if (addressBytes + 5 >= static_cast<size_t>(size)) return 0;
        buffer[at++] = static_cast<char>(addressBytes);
        length = addressBytes + 7;
    }
    if (length >= static_cast<size_t>(size)) return 0;
    buffer[0] = static_cast<char>(kSocks5);
    buffer[1] = static_cast<char>(command);
    buffer[2] = 0;
    buffer[3] = static_cast<char>(addressType);
    std::memcpy(buffer + at, address, addressBytes);
    PutPort(buffer + at + addressBytes, port);
    return static_cast<int>(length);
}
