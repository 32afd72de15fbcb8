// A model ends on whatever thread drops it: also on one of its own workers, and after a Clearup from inside a handler.

#include <memory>

#include "client/client_host.h"

namespace pavlet::test {
namespace {

class EndingModel : public CVoraCliModel {
public:
    explicit EndingModel(std::atomic<bool>* ended) : CVoraCliModel(0, 2, 0), m_ended(ended) {}
    ~EndingModel() override { *m_ended = true; }

private:
    std::atomic<bool>* m_ended;
};

// A recording peer that hands each delivery to the test's hook after recording it.
class HookedPeer : public RecordingPeer {
public:
    using Hook = std::function<void(HookedPeer*, tagSKEPTRANSACTION*)>;
    HookedPeer(CVoraCliModel* model, Hook hook) : RecordingPeer(model), m_hook(std::move(hook)) {}
    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) override {
        RecordingPeer::OnTransactionProcess(thread, t);
        m_hook(this, t);
    }

private:
    Hook m_hook;
};

class ModelEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SocketStartup(), 0);
        ASSERT_TRUE(server.Start(folder.Path("server.key")));
        threads = ProcessThreadCount();
        descriptors = ProcessDescriptorCount();
    }
    void TearDown() override { SocketCleanup(); }

    // Nothing of the model is left: its destructor ran, and its threads and descriptors are gone. Fewer than before is
    // fine: under Wine the process's own pool threads come and go.
    void ExpectNothingLeft(const std::atomic<bool>& ended) {
        EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the model was never deleted";
        EXPECT_TRUE(WaitUntil([&] { return ProcessThreadCount() <= threads; }))
            << ProcessThreadCount() << " threads, " << threads << " before";
        EXPECT_TRUE(WaitUntil([&] { return ProcessDescriptorCount() <= descriptors; }))
            << ProcessDescriptorCount() << " descriptors, " << descriptors << " before";
    }

    TempFolder folder;
    EchoServer server;
    int threads = 0;
    int descriptors = 0;
};

// The host gives up the model while a peer is connected, then closes the peer and lets go of it from inside the
// peer-lost delivery: the last reference of the peer, and with it the model's, goes on a worker.
TEST_F(ModelEnd, TheLastReferenceDroppedOnAWorker) {
    std::atomic<bool> ended{false};
    auto* model = new EndingModel(&ended);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
    auto* peer = new HookedPeer(model, [](HookedPeer* self, tagSKEPTRANSACTION* t) {
        if (t->m_eTransaction == VORA_TRANSACTION_PEERLOST) self->DbgReleasePeerInstance(__FILE__, __LINE__);
    });
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    EXPECT_EQ(peer->Call(kEcho, "before").body, "before");
    EXPECT_EQ(model->DbgReleaseCliModel(__FILE__, __LINE__), 1);
    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
    ExpectNothingLeft(ended);
}

// Clearup from inside a handler stops the model without waiting for the worker that called it; the model is then
// released either by the host afterwards or by the same handler.
TEST_F(ModelEnd, ClearupFromInsideAHandler) {
    for (const bool releaseInHandler : {false, true}) {
        std::atomic<bool> ended{false};
        std::atomic<bool> cleared{false};
        auto* model = new EndingModel(&ended);
        char error[256];
        ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
        auto* peer = new HookedPeer(model, [&](HookedPeer* self, tagSKEPTRANSACTION* t) {
            if (t->m_eTransaction != VORA_TRANSACTION_TALKING || cleared) return;
            CVoraCliModel* owner = self->GetCliModel();
            owner->Clearup();
            cleared = true;
            if (releaseInHandler) owner->DbgReleaseCliModel(__FILE__, __LINE__);
        });
        ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
        peer->Send(kEcho, "clear");
        ASSERT_TRUE(WaitUntil([&] { return cleared.load(); })) << releaseInHandler;
        // Clearup closed the peer as the system's close and delivered its peer-lost notice.
        const auto lost = peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].code, VORA_ERR_SYSTEMCLOSED);
        EXPECT_EQ(peer->GetPeerState(), VORA_PEERSTATE_CLOSED);
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        if (!releaseInHandler) model->DbgReleaseCliModel(__FILE__, __LINE__);
        ExpectNothingLeft(ended);
    }
}

// A second Startup of a running model is a mistake of the host: it is reported and refused, and the model goes on
// with its port, threads and pools as they were, to the end of the run and a clean end.
TEST_F(ModelEnd, ASecondStartupLeavesTheRunningModelAlone) {
    std::atomic<bool> ended{false};
    auto* model = new EndingModel(&ended);
    model->SetUseHeartBeatThread(TRUE);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
    auto* peer = new RecordingPeer(model);
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    for (int again = 0; again < 3; ++again) {
        MessageCatcher catcher;
        error[0] = 0;
        EXPECT_FALSE(model->Startup(error, sizeof error));
        EXPECT_NE(error[0], 0);
        EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("m_hSockIOCP==NULL"));
    }
    EXPECT_EQ(peer->Call(kEcho, "still running").body, "still running");
    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, FALSE);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
    ExpectNothingLeft(ended);
}

// The timer thread may stop the model from its hook too: it is asked to end, and the host's release later waits for it.
class ClearingModel : public EndingModel {
public:
    using EndingModel::EndingModel;
    std::atomic<bool> armed{false};
    std::atomic<bool> cleared{false};

protected:
    void OnHeartBeatTimer() override {
        if (!armed || cleared.exchange(true)) return;
        Clearup();
    }
};

TEST_F(ModelEnd, ClearupFromTheTimersHook) {
    std::atomic<bool> ended{false};
    auto* model = new ClearingModel(&ended);
    model->SetUseHeartBeatThread(TRUE);
    model->SetHeartBeatTimer(0);
    auto* peer = new RecordingPeer(model);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
    ASSERT_EQ(peer->ConnectAndWait("127.0.0.1", server.port).state, VORA_FUNCSTATE_OK);
    model->armed = true;
    const auto lost = peer->WaitFor(VORA_TRANSACTION_PEERLOST, 1);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].code, VORA_ERR_SYSTEMCLOSED);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    model->DbgReleaseCliModel(__FILE__, __LINE__);
    ExpectNothingLeft(ended);
}

}  // namespace
}  // namespace pavlet::test
