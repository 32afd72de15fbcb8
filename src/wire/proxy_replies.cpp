// The one reader of proxy replies. Each caller maps its verdicts to error codes of its own.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "pavlet/foundation/text_split.h"
#include "pavlet/wire/proxy.h"
#include "platform/ascii_case.h"

namespace pavlet::wire {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kEstablished = "200 connection established";
constexpr BYTE kAddressIpv4 = 1;
constexpr BYTE kAddressName = 3;
constexpr BYTE kAddressIpv6 = 4;
// A SOCKS5 connect reply with an IPv6 address is judged once this much of it is there.
constexpr DWORD kIpv6Judged = 12;
// A relay reply that does not start as an HTTP status line brings this many bytes more.
constexpr DWORD kRelayExtra = 5;

std::string_view View(const BYTE* data, DWORD length) {
    return {reinterpret_cast<const char*>(data), length};
}

// The end of the header block that starts at `from`, just past its empty line, or npos.
size_t BlockEnd(std::string_view text, size_t from) {
    const size_t found = text.find(kHeaderEnd, from);
    return found == std::string_view::npos ? found : found + kHeaderEnd.size();
}

bool SaysEstablished(std::string_view block) {
    std::string lower(block);
    for (char& c : lower) c = AsciiLower(c);
    return lower.find(kEstablished) != std::string::npos;
}

ProxyReply Judged(bool accepted, DWORD length, BYTE code = 0) {
    ProxyReply reply;
    reply.verdict = accepted ? ProxyVerdict::kAccepted : ProxyVerdict::kRefused;
    reply.length = length;
    reply.code = code;
    return reply;
}

ProxyReply ReadHttp(std::string_view text) {
    const size_t end = BlockEnd(text, 0);
    if (end == std::string_view::npos) return {};
    return Judged(SaysEstablished(text.substr(0, end)), static_cast<DWORD>(end));
}

tagIPV4 RelayAddress(std::string_view block) {
    const std::string items(block);
    char value[64] = {};
    GetValueByKeyStrSep(items.c_str(), value, sizeof value, "IP", "\r\n", ':');
    return ParseIPv4(value);
}

ProxyReply ReadRelay(std::string_view text) {
    const size_t first = BlockEnd(text, 0);
    if (first == std::string_view::npos) return {};
    size_t end = first;
    tagIPV4 address{};
    const size_t second = BlockEnd(text, first);
    if (second != std::string_view::npos) {
        address = RelayAddress(text.substr(first, second - first));
        end = second;
    }
    const bool http = text.size() >= 5 && EqualNoCase(text.substr(0, 5), "HTTP/");
    // The extra bytes are taken only as far as they have come.
    const size_t consumed = http ? end : std::min<size_t>(end + kRelayExtra, text.size());
    ProxyReply reply = Judged(SaysEstablished(text.substr(0, end)), static_cast<DWORD>(consumed));
    reply.publicIp = address;
    return reply;
}

ProxyReply ReadTwoBytes(const BYTE* data, DWORD held, ProxyReplyKind kind) {
    if (held < 2) return {};
    const BYTE code = data[1];
    if (kind == ProxyReplyKind::kSocks5Methods && code == 2) {
        ProxyReply reply = Judged(false, 2, code);
        reply.verdict = ProxyVerdict::kPasswordMethod;
        return reply;
    }
    return Judged(code == 0, 2, code);
}

ProxyReply ReadSocks5Connect(const BYTE* data, DWORD held) {
    if (held < 4) return {};
    const BYTE type = data[3];
    DWORD length = 10;
    if (type == kAddressIpv6) {
        if (held < kIpv6Judged) return {};
        ProxyReply reply = Judged(false, 22, data[1]);
        reply.verdict = ProxyVerdict::kIpv6Address;
        return reply;
    }
    if (type == kAddressName) {
        if (held < 5) return {};
        length = 7u + data[4];
    }
    // Any other address type is taken as the four bytes of type 1.
    static_assert(kAddressIpv4 == 1);
    if (held < length) return {};
    return Judged(data[1] == 0, length, data[1]);
}

}  // namespace

ProxyReply ReadProxyReply(ProxyReplyKind kind, const BYTE* data, DWORD held) {
    if (!data) return {};
    switch (kind) {
        case ProxyReplyKind::kHttpConnect:
            return ReadHttp(View(data, held));
        case ProxyReplyKind::kRelay:
            return ReadRelay(View(data, held));
        case ProxyReplyKind::kSocks4:
            if (held < 8) return {};
            return Judged(data[1] == 0x5A, 8, data[1]);
        case ProxyReplyKind::kSocks5Methods:
        case ProxyReplyKind::kSocks5Auth:
            return ReadTwoBytes(data, held, kind);
        case ProxyReplyKind::kSocks5Connect:
            return ReadSocks5Connect(data, held);
    }
    return {};
}

}  // namespace pavlet::wire
