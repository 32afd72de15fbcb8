#pragma once

// Loopback sockets for the tests of the sockets layer.

#include <utility>

#include "pavlet/platform/sockets.h"
#include "pavlet/platform/system.h"
#include "support/fixtures.h"

namespace pavlet::test {

// Starts the sockets library for one test.
class SocketsTest : public testing::Test {
protected:
    SocketsTest() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketsTest() override { WSACleanup(); }

public:
    // A listening socket on a free loopback port.
    static SOCKET Listen(unsigned short* port) {
        const SOCKET listener = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        sockaddr_in address = Loopback(0);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, SOMAXCONN), 0);
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        *port = ntohs(address.sin_port);
        return listener;
    }

    static sockaddr_in Loopback(unsigned short port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    // A blocking client connected to the port.
    static SOCKET Connect(unsigned short port) {
        const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return client;
    }

    // Both ends of one loopback connection: the accepted one first.
    static std::pair<SOCKET, SOCKET> Pair() {
        unsigned short port;
        const SOCKET listener = Listen(&port);
        const SOCKET client = Connect(port);
        const SOCKET server = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return {server, client};
    }

    // Makes the socket's close a reset.
    static void ResetOnClose(SOCKET socket) {
        LINGER linger{};
        linger.l_onoff = 1;
        linger.l_linger = 0;
        setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger);
    }
};

// One packet taken from a port.
struct Taken {
    BOOL ok;
    DWORD bytes;
    ULONG_PTR key;
    OVERLAPPED* overlapped;
    DWORD error;
};

inline Taken Take(HANDLE port, DWORD milliseconds = 10000) {
    Taken taken{};
    taken.ok = GetQueuedCompletionStatus(port, &taken.bytes, &taken.key, &taken.overlapped, milliseconds);
    taken.error = taken.ok ? 0 : GetLastError();
    return taken;
}

}  // namespace pavlet::test
