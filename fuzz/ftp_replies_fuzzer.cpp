// Drives the FTP reply reader, the passive address and the SIZE reply with outside bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "transfer/ftp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the reply buffer's size, the rest arrives in pieces as the line reader cuts them.
    const int replySize = 1 + data[0] % 200;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string reply(static_cast<size_t>(replySize), '\0');
    pavlet::transfer::FtpReplyReader reader(reply.data(), replySize);
    constexpr size_t kLine = 1023;
    for (size_t at = 0; at < text.size() && !reader.Complete();) {
        const size_t newline = text.find('\n', at);
        size_t length = (newline == std::string::npos ? text.size() : newline + 1) - at;
        if (length > kLine) length = kLine;
        reader.Take(text.data() + at, static_cast<int>(length));
        at += length;
    }
    if (std::memchr(reply.data(), '\0', reply.size()) == nullptr) __builtin_trap();

    const std::string terminated = text.c_str();
    char address[16];
    unsigned short port = 0;
    if (pavlet::transfer::ParsePassiveReply(terminated.c_str(), address, &port) &&
        std::memchr(address, '\0', sizeof address) == nullptr)
        __builtin_trap();
    if (pavlet::transfer::ParseSizeReply(terminated.c_str()) < -1) __builtin_trap();
    return 0;
}
