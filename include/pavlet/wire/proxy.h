#pragma once

// The handshakes that open a connection through a proxy: the messages sent to it and the one reader of its replies.
//
// Five kinds of proxy exist: HTTP CONNECT, SOCKS4, SOCKS4A, SOCKS5 (with optional user/password authentication) and
// the relay, an HTTP-like CONNECT that may add a second header block naming the client's public address. Multi-byte
// numbers in SOCKS messages are big-endian; IPv4 addresses are taken in network order, as LookupHostIp gives them.
//
// Every builder writes into the caller's buffer and returns the message length, or 0 when the buffer is too small or
// a text would change the message's meaning (a line break in a host, user, password or domain, which an HTTP-style
// proxy would read as a header of its own). Nothing here keeps state; any thread may call these.

#include "pavlet/foundation/net_address.h"
#include "pavlet/platform/system.h"

// Proxy types of a proxy slot.
inline constexpr UINT VORA_PROXY_NONE = 0;
inline constexpr UINT VORA_PROXY_HTTP = 1;
inline constexpr UINT VORA_PROXY_SOCKS4 = 2;
inline constexpr UINT VORA_PROXY_SOCKS4A = 3;
inline constexpr UINT VORA_PROXY_SOCKS5 = 4;
inline constexpr UINT VORA_PROXY_RELAY = 5;

// SOCKS4: VN 4, the command, port, address, the user id (null counts as empty) and a zero. 9 + user id bytes.
PAVLET_API int MakeSock4ConnectRequest(char* buffer, int size, BYTE command, USHORT port, ULONG address,
                                       const char* userId);
// SOCKS4A: as SOCKS4 with the address 0.0.0.1, then the host name (not null) and a zero for the proxy to resolve.
PAVLET_API int MakeSock4aConnectRequest(char* buffer, int size, BYTE command, USHORT port, const char* host,
                                        const char* userId);
// SOCKS5 method selection: VER 5, the count and the method bytes.
PAVLET_API int MakeSock5ConfirmRequest(char* buffer, int size, BYTE count, const BYTE* methods);
// The user/password request: VER 1, then each text after its length byte (lengths taken modulo 256).
PAVLET_API int MakeSock5AuthPasswdRequest(char* buffer, int size, const char* user, const char* password);
// SOCKS5 request: VER 5, the command, 0, the address type and the address, then the port. Type 1 takes 4 bytes of
// the address, type 4 takes 16, any other type takes the address as a host name after a length byte (modulo 256).
PAVLET_API int MakeSock5ConnectRequest(char* buffer, int size, BYTE command, BYTE addressType, const void* address,
                                       USHORT port);

namespace pavlet::wire {

// The buffer that the callers build requests into; a result of 0 or of this size and more is an internal error.
inline constexpr int kProxyMessageSize = 4096;
// The HTTP and relay requests are text of at most this many bytes.
inline constexpr int kProxyTextSize = 2048;

// "CONNECT host:port HTTP/1.1", a Basic authorization line when user is not null, the three authenticate lines
// when the domain is not empty as well, and an empty line. Sent without the terminating zero.
PAVLET_INTERNAL_API int MakeHttpConnectRequest(char* buffer, int size, const char* host, USHORT port, const char* user,
                                               const char* password, const char* domain);
// "CONNECT host:port HTTP/1.1" with the relay's User-Agent line and an empty line.
PAVLET_INTERNAL_API int MakeRelayConnectRequest(char* buffer, int size, const char* host, USHORT port);

// True when the text holds a carriage return or a line feed; a null text holds neither.
PAVLET_INTERNAL_API bool HasLineBreak(const char* text);

// The replies, in the order of a handshake.
enum class ProxyReplyKind { kHttpConnect, kSocks4, kSocks5Methods, kSocks5Auth, kSocks5Connect, kRelay };

enum class ProxyVerdict {
    kIncomplete,      // more bytes are needed before anything can be said
    kAccepted,        // go on: connected, method 0 chosen, or the password taken
    kRefused,         // the proxy said no; code holds its reply byte (SOCKS)
    kPasswordMethod,  // SOCKS5 chose user/password authentication
    kIpv6Address,     // a SOCKS5 connect reply with an IPv6 address; code holds its reply byte
};

struct ProxyReply {
    ProxyVerdict verdict = ProxyVerdict::kIncomplete;
    // The bytes that belong to the reply, which the caller removes from the front once it has taken the reply. For
    // an IPv6 address this is its full length, which may be more than has arrived.
    DWORD length = 0;
    BYTE code = 0;
    tagIPV4 publicIp{};  // a relay's "IP" item, all zero when it sent none
};

// Judges the reply at the front of the held bytes; never reads beyond them. HTTP and relay replies are accepted when
// their own header blocks, lower-cased, hold "200 connection established": bytes that follow them are the
// connection's data and cannot make them acceptable. A SOCKS5 connect reply is as long as its address type says
// (a name counts by its length byte); an IPv6 one is reported once 12 bytes have arrived.
PAVLET_INTERNAL_API ProxyReply ReadProxyReply(ProxyReplyKind kind, const BYTE* data, DWORD held);

}  // namespace pavlet::wire
