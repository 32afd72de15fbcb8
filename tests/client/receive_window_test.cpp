// A peer whose handler falls behind: with a receive window the stream waits in the socket rather than in records,
// and every byte still arrives once and in order when the handler catches up.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "client/client_host.h"

namespace pavlet::test {
namespace {

constexpr size_t kStreamSize = size_t{16} << 20;

char StreamByte(size_t at) {
    return static_cast<char>((at * 2654435761u) >> 11);
}

// Takes the stream raw, as pushes, and holds its first delivery until released.
class StreamPeer : public CVoraPeer {
public:
    explicit StreamPeer(CVoraCliModel* model) : CVoraPeer(model, 0, 0, 0) {}

    ULONG OnTransactionAnsSeparate(BYTE*, ULONG length) override {
        return length ? length : GetCliModel()->GetAnsBufSize() - 1;
    }
    tagSKEPTRANSACTION* OnTransactionReqExtract(tagSKEPTRANSACTION*) override { return nullptr; }
    void OnTransactionProcess(tagSKEPTHREADINFO*, tagSKEPTRANSACTION* t) override {
        if (t->m_eTransaction == VORA_TRANSACTION_PEERLOST) {
            m_bLost = true;
            return;
        }
        if (t->m_eTransaction != VORA_TRANSACTION_PUSH) return;
        {
            std::unique_lock guard(m_lock);
            m_bHeld = true;
            m_released.wait(guard, [this] { return m_bRelease; });
        }
        const size_t at = m_nReceived;
        for (ULONG i = 0; i < t->m_nAnsLength; ++i)
            if (t->m_pAnsBuf[i] != static_cast<BYTE>(StreamByte(at + i))) m_bInOrder = false;
        m_nReceived = at + t->m_nAnsLength;
    }
    void Release() {
        const std::lock_guard guard(m_lock);
        m_bRelease = true;
        m_released.notify_all();
    }
    bool Held() {
        const std::lock_guard guard(m_lock);
        return m_bHeld;
    }

    std::atomic<size_t> m_nReceived{0};
    std::atomic<bool> m_bInOrder{true};
    std::atomic<bool> m_bLost{false};

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_bHeld = false;
    bool m_bRelease = false;
};

class ReceiveWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SocketStartup(), 0); }
    void TearDown() override { SocketCleanup(); }
};

TEST_F(ReceiveWindow, AFullWindowHoldsTheStreamBackAndLosesNothing) {
    const std::string stream = [] {
        std::string bytes(kStreamSize, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = StreamByte(i);
        return bytes;
    }();
    // Without a window the records pile up while the handler waits; that shows the bound below can be crossed.
    for (const ULONG window : {0UL, 2UL}) {
        SCOPED_TRACE(window);
        StartedModel started(4);
        const LONG idle = started.model->GetLiveRecordCount();
        ScriptedPeer server([&](SOCKET socket) { SendAll(socket, stream); });
        auto* peer = new StreamPeer(started.model);
        peer->SetSingleThreadMode(TRUE);
        peer->SetReceiveWindow(window);
        peer->Connect("stream", "127.0.0.1", server.port, 0, VORA_OBJT_NONE, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return peer->Held(); }));
        // The piece in the handler, the window's pieces, the receive buffer and the connection's own records.
        const LONG bound = idle + static_cast<LONG>(window) + 8;
        // Without a window the pile-up must come, however slowly a loaded machine lets it; with one, half a second
        // of reading on is enough to show that it does not.
        const auto patience = window == 0 ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(500);
        const bool piledUp = WaitUntil([&] { return started.model->GetLiveRecordCount() > bound; }, patience);
        EXPECT_EQ(piledUp, window == 0) << started.model->GetLiveRecordCount() << " records live";
        peer->Release();
        ASSERT_TRUE(WaitUntil([&] { return peer->m_bLost.load(); }));
        EXPECT_EQ(peer->m_nReceived.load(), stream.size());
        EXPECT_TRUE(peer->m_bInOrder.load());
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    }
}

}  // namespace
}  // namespace pavlet::test
