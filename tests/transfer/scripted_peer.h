#pragma once

// A loopback peer that plays a script: for each step it reads one message and answers with the step's bytes.

#include <string>
#include <thread>
#include <vector>

#include "platform/socket_helpers.h"

namespace pavlet::test {

class ScriptedPeer {
public:
    // Each reply is sent after one message has been read; an empty reply closes the connection instead. With
    // closeAtEnd the connection is closed as soon as the last reply is out.
    explicit ScriptedPeer(std::vector<std::string> replies, bool closeAtEnd = false)
        : m_replies(std::move(replies)), m_bCloseAtEnd(closeAtEnd) {
        m_listener = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 4);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Play(); });
    }
    ~ScriptedPeer() {
        closesocket(m_listener);
        if (m_thread.joinable()) m_thread.join();
    }
    unsigned short Port() const { return m_port; }
    // What the peer read, message by message; readable once the script has ended.
    const std::vector<std::string>& Read() {
        if (m_thread.joinable()) m_thread.join();
        return m_read;
    }

private:
    void Play() {
        const SOCKET peer = accept(m_listener, nullptr, nullptr);
        if (peer == INVALID_SOCKET) return;
        for (const std::string& reply : m_replies) {
            char buffer[4096];
            const int got = recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            m_read.emplace_back(buffer, static_cast<size_t>(got));
            if (reply.empty()) break;
            send(peer, reply.data(), static_cast<int>(reply.size()), 0);
        }
        // Wait for the other side to end before closing, so that the replies are not cut off by a reset.
        if (m_bCloseAtEnd) shutdown(peer, SD_SEND);
        char rest[256];
        while (recv(peer, rest, sizeof rest, 0) > 0) {
        }
        closesocket(peer);
    }

    std::vector<std::string> m_replies;
    std::vector<std::string> m_read;
    bool m_bCloseAtEnd;
    SOCKET m_listener;
    unsigned short m_port = 0;
    std::thread m_thread;
};

}  // namespace pavlet::test
