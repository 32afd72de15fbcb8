#include <memory>

#include "server/test_host.h"

namespace pavlet::test {
namespace {

// The defence settings as a running server applies them to peers from several loopback addresses.
class Defence : public SocketsTest {
protected:
    void TearDown() override {
        m_server.Shutdown(0);
        m_server.Clearup();
    }

    // Connects from the address: 0 and the client when it was accepted, else the reject cause.
    DWORD Verdict(const char* source, std::unique_ptr<FrameClient>* kept = nullptr) {
        const size_t accepted = m_server.Accepted().size(), rejected = m_server.Rejects().size();
        const SOCKET client = ConnectFrom(source, m_server.port);
        EXPECT_TRUE(
            WaitUntil([&] { return m_server.Accepted().size() > accepted || m_server.Rejects().size() > rejected; }));
        if (m_server.Rejects().size() > rejected) {
            if (client != INVALID_SOCKET) closesocket(client);
            return m_server.Rejects().back();
        }
        auto frameClient = std::make_unique<FrameClient>(client);
        if (kept) *kept = std::move(frameClient);
        return 0;
    }

    bool ClosedWith(DWORD id, DWORD cause) {
        return WaitUntil([&] {
            for (const Closed& closed : m_server.Closes()) {
                if (closed.id == id && closed.cause == cause) return true;
            }
            return false;
        });
    }

    // A frame whose head claims more than the request buffer holds: close cause 10, the invalid-packet cut.
    static std::string BadHead() {
        tagSKEPREQHEAD head{};
        head.m_cExtLen = 200;
        head.m_wPackedLen = 4000;
        return std::string(reinterpret_cast<const char*>(&head), sizeof head);
    }

    RecordingLog m_log;
    TestServer m_server{&m_log};
};

// Risky ranges refuse with 2, the same-address limit with 3, a frozen credit with 4, and a repeat inside the attack
// silence with 5, which alone leaves no log record. A friendly range passes all of them.
TEST_F(Defence, ReferVerdictsReachThePeersAsRejectCauses) {
    const tagIPRANGE risky[1] = {{Ip("127.0.0.2"), Ip("127.0.0.3")}};
    const tagIPRANGE friendly[1] = {{Ip("127.0.0.3"), Ip("127.0.0.3")}};
    m_server.SetRawIpPolicyOn(1);
    m_server.SetSameIpLimit(1, 2);
    m_server.SetRiskyIps(1, risky, 1);
    m_server.SetFriendlyIps(1, friendly, 1);
    ASSERT_TRUE(m_server.Start());

    EXPECT_EQ(Verdict("127.0.0.2"), 2u);
    EXPECT_EQ(Verdict("127.0.0.2"), 2u) << "risky stays risky, silence or not";
    EXPECT_EQ(m_log.Count(LOG_RAWIP_REJECT), 2);

    std::unique_ptr<FrameClient> first, second;
    EXPECT_EQ(Verdict("127.0.0.4", &first), 0u);
    EXPECT_EQ(Verdict("127.0.0.4", &second), 0u);
    EXPECT_EQ(Verdict("127.0.0.4"), 3u);
    EXPECT_EQ(Verdict("127.0.0.4"), 5u) << "refused again inside the attack silence";
    EXPECT_EQ(m_log.Count(LOG_RAWIP_REJECT), 3) << "the silent refusal leaves no record";

    std::vector<std::unique_ptr<FrameClient>> friends(3);
    for (auto& client : friends) EXPECT_EQ(Verdict("127.0.0.3", &client), 0u) << "friendly beats risky and the limit";

    // A connection that closes gives its place back.
    second.reset();
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 4; }));
    EXPECT_EQ(Verdict("127.0.0.4", &second), 0u);
}

TEST_F(Defence, AFrozenAddressIsRefusedWithCause4AfterTheSilence) {
    m_server.SetRawIpPolicyOn(1);
    m_server.SetAttackSilenceTime(0);
    m_server.SetCreditDecInvalidPacket(900);
    ASSERT_TRUE(m_server.Start());
    std::unique_ptr<FrameClient> client;
    ASSERT_EQ(Verdict("127.0.0.5", &client), 0u);
    ASSERT_TRUE(client->Send(BadHead()));
    EXPECT_TRUE(client->SeesClose());
    ASSERT_TRUE(WaitUntil([&] { return m_log.Count(LOG_CONNECT_FORBID) == 1; }));
    EXPECT_EQ(m_log.Count(LOG_RAWIP_FROZEN), 1);
    EXPECT_EQ(m_server.IsConnectionFrozen(Ip("127.0.0.5")), 1);
    EXPECT_EQ(Verdict("127.0.0.5"), 4u);
    EXPECT_EQ(Verdict("127.0.0.6"), 0u) << "other addresses are not touched";
}

// The idle sweep cuts each silent connection it closes; the cut that freezes the address drops the address's other
// connections from inside the sweep. Each closes once, and the book counts no connection of the address afterwards.
TEST_F(Defence, IdleClosesThatFreezeAnAddressDropItsOtherConnections) {
    m_server.SetRawIpPolicyOn(1);
    m_server.SetInetTimeout(1);
    m_server.SetHeartBeatTimer(1);
    ASSERT_TRUE(m_server.Start());
    std::vector<std::unique_ptr<FrameClient>> silent(6);
    for (auto& client : silent) ASSERT_EQ(Verdict("127.0.0.9", &client), 0u);
    std::unique_ptr<FrameClient> elsewhere;
    ASSERT_EQ(Verdict("127.0.0.10", &elsewhere), 0u);

    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 0; }, std::chrono::seconds(10)));
    std::map<DWORD, int> causes;
    for (const Closed& closed : m_server.Closes()) ++causes[closed.cause];
    // 1,000 less three cuts of 300 is the crisis credit: the third idle close freezes the address.
    EXPECT_EQ(causes[11], 4) << "three of the address and the one elsewhere";
    EXPECT_EQ(causes[13], 3);
    EXPECT_EQ(m_server.Closes().size(), 7u);
    EXPECT_EQ(m_server.penalized, 4);
    CIpDeferBook::tagIPDEFERINFO info{};
    ASSERT_EQ(m_server.GetIpDeferBook()->FindIpDeferInfo(Ip("127.0.0.9"), &info), 1);
    EXPECT_EQ(info.m_dwState, 2u);
    EXPECT_EQ(info.m_dwCurConnect, 0u);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetFreeConnectNum() == 64; }));
    for (const auto& [slot, times] : m_server.Releases()) EXPECT_EQ(times, 1) << "slot " << slot;
    EXPECT_EQ(Verdict("127.0.0.9"), 5u) << "the freezing cut starts the attack silence";
}

// A cut that freezes an address closes that address's other connections with cause 13 when SetSameAddrOnCrisis is on.
class SameAddress : public Defence, public testing::WithParamInterface<int> {};

TEST_P(SameAddress, AFreezingCutDropsTheOtherConnectionsOfItsAddress) {
    m_server.SetRawIpPolicyOn(1);
    m_server.SetCreditDecInvalidPacket(900);
    m_server.SetSameAddrOnCrisis(GetParam());
    ASSERT_TRUE(m_server.Start());
    std::unique_ptr<FrameClient> bad, sibling, other;
    ASSERT_EQ(Verdict("127.0.0.7", &bad), 0u);
    ASSERT_EQ(Verdict("127.0.0.7", &sibling), 0u);
    ASSERT_EQ(Verdict("127.0.0.8", &other), 0u);
    const std::vector<CIOCPConnect*> accepted = m_server.Accepted();
    const DWORD badId = accepted[0]->GetConnectID(), siblingId = accepted[1]->GetConnectID();

    ASSERT_TRUE(bad->Send(BadHead()));
    EXPECT_TRUE(bad->SeesClose());
    EXPECT_TRUE(ClosedWith(badId, 10)) << "the cut connection closes with its own cause";
    if (GetParam()) {
        EXPECT_TRUE(sibling->SeesClose());
        EXPECT_TRUE(ClosedWith(siblingId, 13));
    } else {
        ASSERT_TRUE(sibling->Send(FrameClient::Request(1, kEcho, "kept")));
        tagSKEPANSHEAD head;
        std::string body;
        ASSERT_TRUE(sibling->Receive(&head, &body));
        EXPECT_EQ(body, "kept");
    }
    ASSERT_TRUE(other->Send(FrameClient::Request(2, kEcho, "other")));
    tagSKEPANSHEAD head;
    std::string body;
    ASSERT_TRUE(other->Receive(&head, &body));
    EXPECT_EQ(body, "other");
    if (!GetParam()) {
        for (const Closed& closed : m_server.Closes()) EXPECT_NE(closed.cause, 13u);
    }
}

INSTANTIATE_TEST_SUITE_P(Crisis, SameAddress, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int>& on) { return std::string(on.param ? "On" : "Off"); });

// DropSameAddrConnection called by a host closes every other connection of the address once, and none twice.
TEST_F(Defence, DropSameAddrConnectionClosesTheOthersWithCause13) {
    m_server.SetRawIpPolicyOn(1);
    ASSERT_TRUE(m_server.Start());
    std::vector<std::unique_ptr<FrameClient>> clients(4);
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(Verdict("127.0.0.9", &clients[i]), 0u);
    ASSERT_EQ(Verdict("127.0.0.10", &clients[3]), 0u);
    CIOCPConnect* kept = m_server.Accepted()[0];
    std::vector<DWORD> ids;
    for (CIOCPConnect* connect : m_server.Accepted()) ids.push_back(connect->GetConnectID());
    m_server.DropSameAddrConnection(kept);
    m_server.DropSameAddrConnection(kept);
    for (size_t i = 1; i < 3; ++i) EXPECT_TRUE(ClosedWith(ids[i], 13));
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 2; }));
    EXPECT_EQ(m_server.Closes().size(), 2u);
    EXPECT_EQ(kept->GetConnFlag() & IOCPCF_INUSE, IOCPCF_INUSE);
}

}  // namespace
}  // namespace pavlet::test
