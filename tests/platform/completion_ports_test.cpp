/*
 * Runs connected sockets and threads against I/O completion ports and checks which packet an
 * operation leaves, with its key, byte count, record and error. A test associates a socket with a
 * port under a key, starts an overlapped operation with a record of its own and takes the packet
 * off the port; the record's address tells the operations apart. An operation that succeeds at
 * once queues a packet just as a pending one does, so its record and buffer must stay in place
 * until that packet is taken. Most tests use the fixture's port, while those with handler threads
 * that wait inside a handler make their own.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

class PortTest : public SocketsTest {
protected:
    PortTest() : m_port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0)) {}
    // A test that closes the port itself sets m_port to null, so that it is not closed a second
    // time here.
    ~PortTest() override {
        if (m_port) CloseHandle(m_port);
    }

    // Given an existing port, the call ties the socket to it and returns that same port; a failure
    // returns null. A failed ASSERT here leaves just this helper, not the test that called it.
    void Associate(SOCKET socket, ULONG_PTR key) {
        ASSERT_EQ(CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), m_port, key, 0), m_port);
    }

    // Starts a receive into the buffer; 0, or the error when it fails at once.
    int Receive(SOCKET socket, char* buffer, ULONG length, OVERLAPPED* overlapped) {
        *overlapped = {};
        // The WSABUF may be local, as Winsock copies it before WSARecv returns. The buffer it
        // points to and the record may not: they stay in use until the packet comes.
        WSABUF piece{length, buffer};
        DWORD bytes = 0, flags = 0;
        // Success at once and WSA_IO_PENDING count as the same result because a packet follows
        // both. After any other error no packet comes, and a caller must not wait for one.
        if (WSARecv(socket, &piece, 1, &bytes, &flags, overlapped, nullptr) == 0) return 0;
        const int error = WSAGetLastError();
        return error == WSA_IO_PENDING ? 0 : error;
    }

    // Starts a receive and takes its packet, which must be that receive's.
    Taken ReceiveAndTake(SOCKET socket, char* buffer, ULONG length) {
        // The record can be local because its packet is taken before the method returns.
        OVERLAPPED record;
        EXPECT_EQ(Receive(socket, buffer, length, &record), 0);
        const Taken taken = Take(m_port);
        EXPECT_TRUE(taken.ok);
        EXPECT_EQ(taken.overlapped, &record);
        return taken;
    }

    // The number of bytes that a receive could take now. Tests poll it to be sure that data has
    // arrived before they go on; it stays 0 if the query fails.
    static u_long Waiting(SOCKET socket) {
        u_long waiting = 0;
        ioctlsocket(socket, FIONREAD, &waiting);
        return waiting;
    }

    void ExpectNoPacket() {
        const Taken taken = Take(m_port, 100);
        EXPECT_FALSE(taken.ok);
        // The null record tells an empty port from a failed operation, whose packet also gives ok
        // as false but names its record.
        EXPECT_EQ(taken.overlapped, nullptr);
        EXPECT_EQ(taken.error, static_cast<DWORD>(WAIT_TIMEOUT));
    }

    HANDLE m_port;
};

TEST_F(PortTest, PostedPacketsComeInOrderThenTheWaitTimesOut) {
    OVERLAPPED records[3] = {};
    // No socket is involved: byte count, key and record come back just as they were posted. The
    // counts run from 10 and the keys from 20, so exchanged fields would show.
    for (DWORD i = 0; i < 3; ++i) ASSERT_TRUE(PostQueuedCompletionStatus(m_port, i + 10, i + 20, &records[i]));
    for (DWORD i = 0; i < 3; ++i) {
        const Taken taken = Take(m_port);
        ASSERT_TRUE(taken.ok);
        EXPECT_EQ(taken.bytes, i + 10);
        EXPECT_EQ(taken.key, i + 20);
        EXPECT_EQ(taken.overlapped, &records[i]);
    }
    ExpectNoPacket();
}

TEST_F(PortTest, ClosingThePortEndsAWaitWithoutAPacket) {
    Taken taken{};
    // The waiter uses this copy because m_port is set to null while it may still be running.
    const HANDLE port = m_port;
    std::thread waiter([&] { taken = Take(port, INFINITE); });
    // The close may come before the waiter reaches the port or while it sleeps there; in both
    // cases Take must return without a record. The result is read after the join, so the two
    // threads do not touch it at once.
    CloseHandle(m_port);
    m_port = nullptr;
    waiter.join();
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.overlapped, nullptr);
}

TEST_F(PortTest, AcceptReceiveAndSendQueueOnePacketEach) {
    unsigned short port;
    const SOCKET listener = Listen(&port);
    // The packet of an accept comes under the key of the listener, which is 1, and not under one
    // of the accepted socket.
    Associate(listener, 1);
    const SOCKET accepted = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    // AcceptEx needs 16 bytes more than the address itself for each of the two addresses.
    char addresses[2 * (sizeof(sockaddr_in) + 16)];
    OVERLAPPED acceptRecord{};
    DWORD bytes = 0;
    // The receive length of 0 lets the accept complete on the connection alone; otherwise it would
    // wait for the client's first bytes.
    if (!AcceptEx(listener, accepted, addresses, 0, sizeof(sockaddr_in) + 16, sizeof(sockaddr_in) + 16, &bytes,
                  &acceptRecord)) {
        ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    }
    const SOCKET client = Connect(port);
    Taken taken = Take(m_port);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.key, 1u);
    EXPECT_EQ(taken.overlapped, &acceptRecord);
    // Until this is set, the accepted socket does not take on the listener's properties, and calls
    // such as getsockname or shutdown fail on it.
    setsockopt(accepted, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<const char*>(&listener),
               sizeof listener);

    sockaddr *local, *remote;
    int localSize, remoteSize;
    // The lengths must be those given to AcceptEx, as they say where in the buffer each address
    // lies.
    GetAcceptExSockaddrs(addresses, 0, sizeof(sockaddr_in) + 16, sizeof(sockaddr_in) + 16, &local, &localSize, &remote,
                         &remoteSize);
    sockaddr_in clientAddress{};
    int clientSize = sizeof clientAddress;
    getsockname(client, reinterpret_cast<sockaddr*>(&clientAddress), &clientSize);
    // The remote end of the accepted socket is the client's own address. Both ports are in network
    // order here, while the listener's port below is in host order and needs ntohs.
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(remote)->sin_port, clientAddress.sin_port);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(local)->sin_port), port);

    // The bytes are there before the receive starts: it succeeds at once and still queues its packet.
    Associate(accepted, 2);
    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    ASSERT_TRUE(WaitUntil([&] { return Waiting(accepted) == 5; }));
    char buffer[16];
    OVERLAPPED receiveRecord;
    ASSERT_EQ(Receive(accepted, buffer, sizeof buffer, &receiveRecord), 0);
    taken = Take(m_port);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.key, 2u);
    EXPECT_EQ(taken.overlapped, &receiveRecord);
    EXPECT_EQ(std::string(buffer, taken.bytes), "hello");

    OVERLAPPED sendRecord{};
    WSABUF piece{5, const_cast<char*>("world")};
    if (WSASend(accepted, &piece, 1, &bytes, 0, &sendRecord, nullptr) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    }
    taken = Take(m_port);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.overlapped, &sendRecord);
    EXPECT_EQ(taken.bytes, 5u);
    ASSERT_EQ(recv(client, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    // Neither the receive that succeeded at once nor the send may have left a second packet.
    ExpectNoPacket();
    for (SOCKET socket : {client, accepted, listener}) closesocket(socket);
}

// More pieces than a socket call keeps in place, and a send larger than the socket's buffers, which goes out in
// several steps that each resume inside a piece.
TEST_F(PortTest, ManyPiecesAreSentAndReceivedInTheirOrder) {
    const auto [server, client] = Pair();
    Associate(server, 1);
    std::string data(3 << 20, '\0');
    // The first term repeats every 256 bytes; the second shifts the pattern by one every 4096, so
    // that a block lost, repeated or exchanged with its neighbour changes the data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    // Gives five pieces of 1, 999, 64537, 983039 and 2097152 bytes, 3 MiB together.
    const size_t cuts[] = {0, 1, 1000, 65537, 1 << 20, data.size()};
    std::vector<WSABUF> pieces;
    for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
        pieces.push_back({static_cast<ULONG>(cuts[i + 1] - cuts[i]), data.data() + cuts[i]});
    }
    std::string received;
    // The reader must run during the send: with nobody reading, the buffers fill up and the send
    // cannot complete. The client is captured by a copy of its own because a structured binding
    // cannot be captured directly before C++20.
    std::thread reader([&, client = client] {
        char chunk[65536];
        while (received.size() < data.size()) {
            const int got = recv(client, chunk, sizeof chunk, 0);
            // A close or an error ends the loop, so a send that breaks off shows up as missing
            // data and not as a hang.
            if (got <= 0) break;
            received.append(chunk, static_cast<size_t>(got));
        }
    });
    OVERLAPPED sendRecord{};
    DWORD bytes = 0;
    if (WSASend(server, pieces.data(), static_cast<DWORD>(pieces.size()), &bytes, 0, &sendRecord, nullptr) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    }
    Taken taken = Take(m_port);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.overlapped, &sendRecord);
    // One packet carries the whole count, however many steps the send took.
    EXPECT_EQ(taken.bytes, data.size());
    // The received data belongs to the reader until it has ended.
    reader.join();
    EXPECT_TRUE(received == data);

    ASSERT_EQ(send(client, "0123456789", 10, 0), 10);
    ASSERT_TRUE(WaitUntil([&, server = server] { return Waiting(server) == 10; }));
    char parts[4][3] = {};
    // The pieces hold 2 + 1 + 3 + 3 = 9 of the 10 bytes: "01", "2", "345" and "678". The "9" stays
    // in the socket.
    WSABUF into[4] = {{2, parts[0]}, {1, parts[1]}, {3, parts[2]}, {3, parts[3]}};
    OVERLAPPED receiveRecord{};
    DWORD flags = 0;
    if (WSARecv(server, into, 4, &bytes, &flags, &receiveRecord, nullptr) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    }
    taken = Take(m_port);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.overlapped, &receiveRecord);
    EXPECT_EQ(taken.bytes, 9u);
    EXPECT_EQ(std::string(parts[0], 2) + std::string(parts[1], 1) + std::string(parts[2], 3) + std::string(parts[3], 3),
              "012345678");

    // Receives that wait when the socket closes: each ends with a packet of its own.
    OVERLAPPED waiting[6];
    char sink[6];
    // The "9" left over completes the first of these receives, and the other five wait. The
    // outcomes therefore differ, and what is compared is the records alone.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(Receive(server, &sink[i], 1, &waiting[i]), 0);
    closesocket(server);
    std::vector<OVERLAPPED*> ended;
    for (int i = 0; i < 6; ++i) ended.push_back(Take(m_port).overlapped);
    // The packets may come in any order. Sorted by address, they must match the array element by
    // element, which also rules out a record that comes twice.
    std::sort(ended.begin(), ended.end());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ended[static_cast<size_t>(i)], &waiting[i]);
    ExpectNoPacket();
    closesocket(client);
}

TEST_F(PortTest, ClosingASocketEndsEachPendingOperationWithOnePacket) {
    const auto [server, client] = Pair();
    Associate(server, 1);
    char buffer[8];
    OVERLAPPED receiveRecord;
    ASSERT_EQ(Receive(server, buffer, sizeof buffer, &receiveRecord), 0);

    unsigned short port;
    const SOCKET listener = Listen(&port);
    Associate(listener, 2);
    const SOCKET accepted = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    // Room for two addresses of 32 bytes, each a sockaddr_in of 16 and the 16 more that AcceptEx
    // asks for.
    char addresses[64];
    OVERLAPPED acceptRecord{};
    DWORD bytes;
    // Nobody connects to this listener, so the accept must stay pending until the close.
    ASSERT_FALSE(AcceptEx(listener, accepted, addresses, 0, 32, 32, &bytes, &acceptRecord));
    ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);

    closesocket(server);
    closesocket(listener);
    OVERLAPPED* seen[2] = {};
    // The loop variable is a reference to the pointer, so the assignment at its end fills the
    // array.
    for (OVERLAPPED*& overlapped : seen) {
        const Taken taken = Take(m_port);
        // An aborted operation still hands back its record, which is how its owner learns that the
        // memory is free again.
        EXPECT_FALSE(taken.ok);
        // Wine gives an error number of its own here.
        if (!IsWine()) {
            EXPECT_EQ(taken.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
        }
        overlapped = taken.overlapped;
    }
    // The order of the two packets is left open, but each record must come once.
    EXPECT_TRUE((seen[0] == &receiveRecord && seen[1] == &acceptRecord) ||
                (seen[0] == &acceptRecord && seen[1] == &receiveRecord));
    ExpectNoPacket();
    closesocket(accepted);
    closesocket(client);
}

TEST_F(PortTest, BytesSentBeforeACloseArriveBeforeIt) {
    const auto [server, client] = Pair();
    Associate(server, 1);
    ASSERT_EQ(send(client, "abc", 3, 0), 3);
    closesocket(client);
    std::string received;
    for (;;) {
        // Smaller than the data, so the three bytes need at least two receives, such as "ab" and
        // "c". The receive after them completes with 0 bytes, which is the orderly close.
        char buffer[2];
        const Taken taken = ReceiveAndTake(server, buffer, sizeof buffer);
        // ReceiveAndTake reports trouble without stopping the test, so the loop has to check for
        // it or it could go on without end.
        if (HasFailure() || taken.bytes == 0) break;
        received.append(buffer, taken.bytes);
    }
    EXPECT_EQ(received, "abc");
    closesocket(server);
}

TEST_F(PortTest, APeerResetFailsTheReceiveAndTheSendRaisesNoSignal) {
    SKIP_UNDER_WINE("Wine completes a receive after a reset as after an orderly close");
    const auto [server, client] = Pair();
    Associate(server, 1);
    ResetOnClose(client);
    closesocket(client);
    char buffer[8];
    OVERLAPPED record;
    // The reset may be known before the receive starts or not, so two results are right:
    // WSAECONNRESET at once and no packet, or a packet with ERROR_NETNAME_DELETED.
    const int immediate = Receive(server, buffer, sizeof buffer, &record);
    if (immediate == 0) {
        const Taken taken = Take(m_port);
        EXPECT_FALSE(taken.ok);
        EXPECT_EQ(taken.overlapped, &record);
        EXPECT_EQ(taken.error, static_cast<DWORD>(ERROR_NETNAME_DELETED));
    } else {
        EXPECT_EQ(immediate, WSAECONNRESET);
    }
    // The send must fail with an error code; a signal would end the whole test process.
    EXPECT_EQ(send(server, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(server);

    // A receive that waits when the reset comes: the port names it apart from an orderly close, whose receive
    // completes with no bytes.
    const auto [waiting, resetting] = Pair();
    Associate(waiting, 2);
    // The receive is pending before the reset, so here the error can arrive through the port
    // alone.
    ASSERT_EQ(Receive(waiting, buffer, sizeof buffer, &record), 0);
    ResetOnClose(resetting);
    closesocket(resetting);
    const Taken taken = Take(m_port);
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.overlapped, &record);
    EXPECT_EQ(taken.error, static_cast<DWORD>(ERROR_NETNAME_DELETED));
    closesocket(waiting);
}

TEST_F(PortTest, ASocketThatTakesAClosedOnesNumberGetsNoneOfItsEvents) {
    auto [first, firstClient] = Pair();
    Associate(first, 1);
    ASSERT_EQ(send(firstClient, "old", 3, 0), 3);
    // Makes sure that the bytes have reached the first socket, so that there is something to
    // report for it when it closes.
    ASSERT_TRUE(WaitUntil([&, closing = first] { return Waiting(closing) == 3; }));
    // The bytes are still unread. An event left over for this socket's number could otherwise turn
    // up on a socket opened after it.
    closesocket(first);

    unsigned short port;
    const SOCKET listener = Listen(&port);
    const SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(port);
    // The connection completes in the listener's backlog, so connect can return before accept is
    // called on the same thread.
    ASSERT_EQ(connect(second, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const SOCKET secondPeer = accept(listener, nullptr, nullptr);
    Associate(second, 2);
    char buffer[8];
    OVERLAPPED record;
    ASSERT_EQ(Receive(second, buffer, sizeof buffer, &record), 0);
    // Nothing has been sent to the second socket yet, so a packet here could only come from the
    // first one's events.
    ExpectNoPacket();
    ASSERT_EQ(send(secondPeer, "new", 3, 0), 3);
    const Taken taken = Take(m_port);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.key, 2u);
    EXPECT_EQ(std::string(buffer, taken.bytes), "new");
    for (SOCKET socket : {second, secondPeer, listener, firstClient}) closesocket(socket);
}

// Several threads serve one port. A thread held up in a handler must not hold up the sockets it would have served:
// every receive still completes, with the other thread.
TEST_F(PortTest, AWaiterHeldInAHandlerLeavesNoSocketUnserved) {
    constexpr int kPairs = 8;
    // The last argument lets two threads handle packets at the same time.
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 2);
    ASSERT_NE(port, nullptr);
    // These records belong to no I/O: posted to the port, their addresses serve as commands to the
    // threads. A packet without a record tells a thread to end.
    OVERLAPPED meet[2] = {}, hold{};
    std::atomic<int> met{0};
    std::atomic<bool> held{false}, release{false};
    std::atomic<int> received{0};
    auto serve = [&] {
        for (;;) {
            const Taken taken = Take(port, INFINITE);
            if (!taken.overlapped) return;
            if (taken.overlapped == &meet[0] || taken.overlapped == &meet[1]) {
                // Both threads come back to the port at once, so that each waits there with the other.
                ++met;
                while (met.load() < 2) std::this_thread::yield();
            } else if (taken.overlapped == &hold) {
                // From here until the release this thread does not return to the port, so the
                // other one has to serve every socket.
                held = true;
                while (!release.load()) std::this_thread::yield();
            } else if (taken.ok && taken.bytes == 1) {
                ++received;
            }
        }
    };
    std::thread first(serve), second(serve);
    // One packet for each thread: whoever takes the first waits until the second is taken and so
    // cannot take both.
    for (OVERLAPPED& record : meet) ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, 0, &record));
    ASSERT_TRUE(WaitUntil([&] { return met.load() == 2; }));

    std::vector<std::pair<SOCKET, SOCKET>> pairs;
    OVERLAPPED records[kPairs];
    char buffers[kPairs][4];
    for (int i = 0; i < kPairs; ++i) {
        pairs.push_back(Pair());
        ASSERT_EQ(CreateIoCompletionPort(reinterpret_cast<HANDLE>(pairs[i].first), port, i, 0), port);
        // The receives start before any data is sent, so they are all pending when a thread is
        // held up.
        ASSERT_EQ(Receive(pairs[i].first, buffers[i], sizeof buffers[i], &records[i]), 0);
    }
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, 0, &hold));
    // The data goes out after this, when one thread is known to be held.
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    for (const auto& [server, client] : pairs) ASSERT_EQ(send(client, "x", 1, 0), 1);
    // Not an ASSERT: leaving the test here would destroy threads that can still be joined, which
    // ends the process.
    EXPECT_TRUE(WaitUntil([&] { return received.load() == kPairs; }));

    // An empty packet for each thread ends it: under Wine, closing this port leaves both threads waiting on it.
    release = true;
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
    first.join();
    second.join();
    for (const auto& [server, client] : pairs) {
        closesocket(server);
        closesocket(client);
    }
    CloseHandle(port);
}

// A handler that starts a receive which completes at once, and then waits for that receive's packet, while the
// other thread sleeps in the port without a time limit: the packet must not stay with the waiting handler.
TEST_F(PortTest, APacketCompletedInAHandlerIsTakenOverWhileTheHandlerWaits) {
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 2);
    ASSERT_NE(port, nullptr);
    // A named pair instead of a structured binding, so that the thread function can capture the
    // socket by reference.
    const std::pair<SOCKET, SOCKET> pair = Pair();
    const SOCKET server = pair.first, client = pair.second;
    ASSERT_EQ(CreateIoCompletionPort(reinterpret_cast<HANDLE>(server), port, 1, 0), port);
    ASSERT_EQ(send(client, "x", 1, 0), 1);
    // The byte is there before the handler starts its receive, which can therefore complete at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return Waiting(server) == 1; }));
    OVERLAPPED meet[2] = {}, hold{}, record{};
    char buffer[4];
    std::atomic<int> met{0};
    std::atomic<bool> taken{false};
    // The value -1 stands until Receive has returned in the handler, and 0 means that it started
    // well.
    std::atomic<int> startError{-1};
    auto serve = [&] {
        for (;;) {
            const Taken packet = Take(port, INFINITE);
            if (!packet.overlapped) return;
            if (packet.overlapped == &meet[0] || packet.overlapped == &meet[1]) {
                ++met;
                while (met.load() < 2) std::this_thread::yield();
            } else if (packet.overlapped == &hold) {
                // Long enough for the other thread to settle into a sleep without limit.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                startError = Receive(server, buffer, sizeof buffer, &record);
                // The wait has a limit, so that a packet nobody takes over fails the test instead
                // of hanging it.
                static_cast<void>(WaitUntil([&] { return taken.load(); }, std::chrono::seconds(5)));
            } else if (packet.overlapped == &record) {
                taken = true;
            }
        }
    };
    std::thread first(serve), second(serve);
    for (OVERLAPPED& one : meet) ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, 0, &one));
    ASSERT_TRUE(WaitUntil([&] { return met.load() == 2; }));
    ASSERT_TRUE(PostQueuedCompletionStatus(port, 0, 0, &hold));
    // Shorter than the handler's wait of 5 seconds on purpose: after that the handler returns to
    // the port and could take the packet itself, which would hide that the other thread did not
    // get it.
    EXPECT_TRUE(WaitUntil([&] { return taken.load(); }, std::chrono::seconds(3)));
    EXPECT_EQ(startError.load(), 0);

    // An empty packet for each thread ends it, as in the test above.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
    first.join();
    second.join();
    CloseHandle(port);
    // The socket closes after both threads have ended, since the handler's receive uses it.
    closesocket(server);
    closesocket(client);
}

// Threads keep a queue of their own on a port; those beyond what the port keeps have none, and what they complete
// reaches a waiter all the same. Queues of ended threads serve the threads that come after them.
TEST_F(PortTest, EveryThreadsCompletionsArriveHoweverManyWaitOnThePort) {
    const auto [server, client] = Pair();
    Associate(server, 1);
    constexpr int kThreads = 140;
    // The second round meets the port after the threads of the first have ended, so it depends on
    // their queues being usable again.
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> waited{0};
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                // A wait of 0 returns at once. Its result does not matter; the call is there to
                // make the thread known to the port.
                static_cast<void>(Take(m_port, 0));
                ++waited;
                while (!done.load()) std::this_thread::yield();
            });
        }
        // Every thread has been at the port by now, and all of them stay alive until done is set,
        // so none gives its place back early.
        ASSERT_TRUE(WaitUntil([&] { return waited.load() == kThreads; }));
        // This thread comes after all of them, so it has no queue of its own in the first round.
        ExpectNoPacket();
        ASSERT_EQ(send(client, "ab", 2, 0), 2);
        ASSERT_TRUE(WaitUntil([&, server = server] { return Waiting(server) == 2; }));
        char buffer[4];
        // The bytes are already there, so this thread completes the receive itself and must then
        // find the packet.
        const Taken taken = ReceiveAndTake(server, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, taken.bytes), "ab");
        done = true;
        // The threads use waited and done of this round by reference, so they must end before the
        // round does.
        for (std::thread& thread : threads) thread.join();
    }
    closesocket(server);
    closesocket(client);
}

}  // namespace
}  // namespace pavlet::test
