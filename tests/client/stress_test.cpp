// Several threads send, cancel, time out, close and reconnect at once against a server that drops connections;
// afterwards every request must have been delivered exactly once and every record and reference given back.

#include <map>
#include <random>

#include "client/client_host.h"

namespace pavlet::test {
namespace {

constexpr WORD kDropped = 99;  // a function the echo server refuses, closing the connection

class CountingPeer : public RecordingPeer {
public:
    using RecordingPeer::RecordingPeer;

    void OnTransactionProcess(tagSKEPTHREADINFO*, tagSKEPTRANSACTION* t) override {
        const std::lock_guard guard(lock);
        if (t->m_eTransaction == VORA_TRANSACTION_TALKING) ++delivered[t->m_nRequestID];
        if (t->m_eTransaction == VORA_TRANSACTION_CONNECT) --connecting;
    }

    std::mutex lock;
    std::map<ULONG, int> delivered;  // guarded by lock
    std::vector<ULONG> sent;         // guarded by lock
    int connecting = 0;              // guarded by lock
};

TEST(ClientStress, EveryTransactionAndReferenceIsAccountedFor) {
    ASSERT_EQ(SocketStartup(), 0);
    TempFolder folder;
    EchoServer server;
    ASSERT_TRUE(server.Start(folder.Path("server.key")));
    auto* model = new CVoraCliModel(0, 3, 0);
    model->SetUseHeartBeatThread(TRUE);
    model->SetTransactionTimeoutSweep(TRUE);
    model->SetMaxQueueDepth(4);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error));
    std::vector<CountingPeer*> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(new CountingPeer(model));
        peers.back()->SetTransactionTimeout(30);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            while (!stop) {
                CountingPeer* peer = peers[random() % peers.size()];
                const unsigned action = random() % 100;
                if (action < 8) {
                    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
                } else if (action < 16 && peer->GetPeerState() != VORA_PEERSTATE_READY) {
                    {
                        const std::lock_guard guard(peer->lock);
                        ++peer->connecting;
                    }
                    peer->Connect("stress", "127.0.0.1", server.port, 0, VORA_OBJT_NONE, nullptr);
                } else if (action < 24) {
                    ULONG id = 0;
                    {
                        const std::lock_guard guard(peer->lock);
                        if (!peer->sent.empty()) id = peer->sent[random() % peer->sent.size()];
                    }
                    peer->CancelPendingTalking(id);
                } else {
                    const WORD function = action < 28 ? kDropped : action < 50 ? WORD{kSlow} : WORD{kEcho};
                    const ULONG id = peer->Send(function, std::string(1 + random() % 300, 's'));
                    const std::lock_guard guard(peer->lock);
                    peer->sent.push_back(id);
                }
                if (action % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    for (CountingPeer* peer : peers) peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
    model->Clearup();
    size_t requests = 0;
    for (CountingPeer* peer : peers) {
        const std::lock_guard guard(peer->lock);
        EXPECT_EQ(peer->connecting, 0);
        for (ULONG id : peer->sent) EXPECT_EQ(peer->delivered[id], 1) << "request " << id;
        EXPECT_EQ(peer->delivered.size(), peer->sent.size());
        requests += peer->sent.size();
    }
    EXPECT_GT(requests, 100u);
    EXPECT_EQ(model->GetLiveRecordCount(), 0);
    for (CountingPeer* peer : peers) EXPECT_EQ(peer->DbgReleasePeerInstance(__FILE__, __LINE__), 0);
    EXPECT_EQ(model->DbgReleaseCliModel(__FILE__, __LINE__), 0);
    SocketCleanup();
}

}  // namespace
}  // namespace pavlet::test
