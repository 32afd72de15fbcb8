#include <memory>
#include <thread>

#include "server/test_host.h"

namespace pavlet::test {
namespace {

class References : public SocketsTest {
protected:
    void TearDown() override {
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    // The connection accepted n-th, once it is.
    CIOCPConnect* AcceptedAt(size_t n) {
        EXPECT_TRUE(WaitUntil([&] { return m_server.Accepted().size() > n; }));
        return m_server.Accepted()[n];
    }

    TestServer m_server;
};

// A host keeps a reference to a closed connection B and drops it while the idle sweep closes A, inside A's hook, which
// runs under the table lock. The sweep must not take B up again: B is released once, and its slot is not handed out
// twice.
TEST_F(References, AConnectionDroppedDuringTheIdleSweepIsReleasedOnce) {
    m_server.SetInetTimeout(1);
    m_server.SetHeartBeatTimer(1);
    std::atomic<CIOCPConnect*> dropDuring{nullptr};
    std::atomic<TestConnect*> held{nullptr};
    std::thread dropper;
    m_server.onDisconnected = [&](CIOCPConnect* connect, DWORD cause) {
        if (connect != dropDuring || cause != 11) return;
        auto* b = held.exchange(nullptr);
        dropper = std::thread([this, b] { m_server.DbgReleaseConnection(b, __FILE__, __LINE__); });
        // The release may have to wait for the lock that this hook runs under; give it the chance to get that far.
        (void)WaitUntil([&] { return b->RefCount() == 0; }, std::chrono::milliseconds(500));
    };
    ASSERT_TRUE(m_server.Start(1, 4));
    // B takes slot 1 and is older than A, which takes slot 0 after X left it: the sweep reaches A first.
    auto x = std::make_unique<FrameClient>(m_server.port);
    CIOCPConnect* first = AcceptedAt(0);
    FrameClient bClient(m_server.port);
    auto* b = static_cast<TestConnect*>(AcceptedAt(1));
    ASSERT_EQ(b->GetConnectNo(), 1u);
    m_server.ManualCloseConnectionByID(first->GetConnectID());
    ASSERT_TRUE(WaitUntil([&] { return m_server.Releases()[0] == 1; }));
    FrameClient aClient(m_server.port);
    CIOCPConnect* a = AcceptedAt(2);
    ASSERT_EQ(a->GetConnectNo(), 0u);

    ASSERT_EQ(m_server.DbgQueryConnection(b->GetConnectID(), __FILE__, __LINE__), b);
    held = b;
    m_server.ManualCloseConnectionByID(b->GetConnectID());
    dropDuring = a;
    ASSERT_TRUE(WaitUntil([&] { return m_server.Releases()[0] == 2 && m_server.Releases()[1] >= 1; }));
    dropper.join();
    EXPECT_EQ(m_server.Releases()[1], 1);
    EXPECT_EQ(m_server.GetFreeConnectNum(), 4u);

    // Every slot serves one client again; a slot on the free list twice would be handed to two of them.
    std::vector<std::unique_ptr<FrameClient>> clients;
    for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<FrameClient>(m_server.port));
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 4; }));
    EXPECT_EQ(m_server.GetFreeConnectNum(), 0u);
    for (auto& client : clients) {
        ASSERT_TRUE(client->Send(FrameClient::Request(3, kEcho, "slot")));
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(client->Receive(&head, &body));
        EXPECT_EQ(body, "slot");
    }
}

// The released hook hands the host the connection whose last reference went. Calls made on it then find no connection
// in the slot: the close does nothing, rather than closing and releasing the slot once more, which counted it free
// twice, put it on the free list twice and called the hooks again (the release hook without end).
TEST_F(References, CallsOnAReleasedConnectionLeaveItsSlotAlone) {
    // The hook outlives this body: the clients below close as it returns, and their releases call it.
    const auto calls = std::make_shared<std::atomic<int>>(0);
    const auto credit = std::make_shared<std::atomic<int>>(-1);
    const auto flags = std::make_shared<std::atomic<DWORD>>(0);
    m_server.onReleased = [this, calls, credit, flags](CIOCPConnect* connect) {
        if ((*calls)++ > 0) return;
        m_server.CloseConnection(connect, 9, 0);
        m_server.ManualCloseConnectionByID(connect->GetConnectID());
        m_server.DropSameAddrConnection(connect);
        // The slot has no address any more: a cut would fall on an unknown address, which counts as spent.
        *credit = m_server.ReduceCreditOfConnection(connect, 9, 0, 1);
        *flags = connect->GetConnFlag();
    };
    m_server.SetRawIpPolicyOn(1);
    ASSERT_TRUE(m_server.Start(1, 2));
    {
        FrameClient client(m_server.port);
        ASSERT_TRUE(client.Send(FrameClient::Request(1, kEcho, "once")));
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(client.Receive(&head, &body));
    }
    ASSERT_TRUE(WaitUntil([&] { return *calls > 0; }));
    EXPECT_EQ(*credit, 1) << "a released slot has no credit to cut";
    EXPECT_EQ(*flags & IOCPCF_DROPPED, 0u);
    EXPECT_EQ(m_server.Closes().size(), 1u);
    EXPECT_EQ(m_server.Releases()[0], 1);
    EXPECT_EQ(m_server.GetNowConnectNum(), 0u);
    EXPECT_EQ(m_server.GetFreeConnectNum(), 2u);

    // Both slots serve a client of their own.
    FrameClient first(m_server.port), second(m_server.port);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 2; }));
    EXPECT_EQ(m_server.GetFreeConnectNum(), 0u);
    for (FrameClient* client : {&first, &second}) {
        ASSERT_TRUE(client->Send(FrameClient::Request(2, kEcho, "slot")));
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(client->Receive(&head, &body));
        EXPECT_EQ(body, "slot");
    }
    EXPECT_EQ(m_server.Accepted()[1]->GetConnectNo() + m_server.Accepted()[2]->GetConnectNo(), 1u);
}

// Ids that are far apart in one slot table, with many connections opened and closed on the same slots in between:
// each is found while it is open and not once it has closed, and neither's close takes the other away.
TEST_F(References, IdsThatShareAPlaceAreEachFoundUntilTheyClose) {
    ASSERT_TRUE(m_server.Start(2, 2));
    FrameClient oldClient(m_server.port);
    CIOCPConnect* old = AcceptedAt(0);
    const DWORD oldId = old->GetConnectID();
    DWORD passedId = 0;
    for (size_t n = 1; n < 64; ++n) {
        FrameClient passing(m_server.port);
        CIOCPConnect* connect = AcceptedAt(n);
        passedId = connect->GetConnectID();
        m_server.ManualCloseConnectionByID(passedId);
        ASSERT_TRUE(WaitUntil([&] { return m_server.GetFreeConnectNum() == 1; })) << n;
    }
    FrameClient youngClient(m_server.port);
    CIOCPConnect* young = AcceptedAt(64);
    const DWORD youngId = young->GetConnectID();
    ASSERT_EQ(youngId, oldId + 64) << "ids are handed out in order";

    const auto found = [&](DWORD id) {
        CIOCPConnect* connect = m_server.DbgQueryConnection(id, __FILE__, __LINE__);
        m_server.DbgReleaseConnection(connect, __FILE__, __LINE__);
        return connect;
    };
    for (const bool youngToo : {true, false}) {
        EXPECT_EQ(found(oldId), old);
        EXPECT_EQ(found(youngId), youngToo ? young : nullptr);
        EXPECT_EQ(found(passedId), nullptr) << "a closed id whose slot serves another connection now";
        FrameClient& client = youngToo ? youngClient : oldClient;
        ASSERT_TRUE(client.Send(FrameClient::Request(7, kEcho, "found")));
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(client.Receive(&head, &body));
        EXPECT_EQ(body, "found");
        m_server.ManualCloseConnectionByID(youngId);
    }
    m_server.ManualCloseConnectionByID(oldId);
    EXPECT_EQ(found(oldId), nullptr);
}

}  // namespace
}  // namespace pavlet::test
