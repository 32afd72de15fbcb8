// The model's records, queues, jobs and messages, the wait service, keys and the status texts, without a server.

#include <algorithm>
#include <climits>
#include <memory>

#include "client/client_host.h"
#include "client/internals.h"
#include "pavlet/foundation/resource_strings.h"
#include "pavlet/platform/encoding.h"

namespace pavlet::test {
namespace {

class Engine : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SocketStartup(), 0); }
    void TearDown() override { SocketCleanup(); }
};

TEST_F(Engine, WaitServicePostsOncePerWaitAndNothingForDiscards) {
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    CEventWaitSvc service(WT_EXECUTEONLYONCE, 0);
    HANDLE events[4];
    for (HANDLE& event : events) event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(service.RegisterWaitEvent(events[0], 10, port, 0, nullptr, 0));
    ASSERT_TRUE(service.Startup());
    EXPECT_FALSE(service.Startup());
    OVERLAPPED timed{}, signalled{}, discarded{}, cleaned{};
    ASSERT_TRUE(service.RegisterWaitEvent(events[0], 50, port, 1, &timed, 0));
    ASSERT_TRUE(service.RegisterWaitEvent(events[1], INFINITE, port, 2, &signalled, 0));
    ASSERT_TRUE(service.RegisterWaitEvent(events[2], 50, port, 3, &discarded, 0));
    ASSERT_TRUE(service.RegisterWaitEvent(events[3], INFINITE, port, 4, &cleaned, 0));
    service.DiscardWaitEvent(events[2]);
    SetEvent(events[1]);
    std::vector<std::pair<ULONG_PTR, DWORD>> packets;
    DWORD bytes;
    ULONG_PTR key;
    OVERLAPPED* overlapped;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 5000));
        packets.emplace_back(key, bytes);
    }
    std::sort(packets.begin(), packets.end());
    EXPECT_EQ(packets, (std::vector<std::pair<ULONG_PTR, DWORD>>{{1, 1}, {2, 0}}));
    service.Cleanup();
    // Cleanup settles the wait that never fired as timed out; the discarded one posts nothing.
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 1000));
    EXPECT_EQ(key, 4u);
    EXPECT_EQ(bytes, 1u);
    EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 700));
    EXPECT_FALSE(service.RegisterWaitEvent(events[0], 10, port, 0, nullptr, 0));
    for (HANDLE event : events) CloseHandle(event);
    CloseHandle(port);
}

TEST_F(Engine, IdsAreNeverZeroAndRecordsGoBackToTheirPools) {
    StartedModel started;
    CVoraCliModel* model = started.model;
    const LONG baseline = model->GetLiveRecordCount();
    tagSKEPTRANSACTION* buffer = model->DbgAllocTransaction(0, VORA_TRANSACTION_NULL, 0, __FILE__, __LINE__);
    tagSKEPTRANSACTION* request = model->DbgAllocTransaction(0, VORA_TRANSACTION_TALKING, 9, __FILE__, __LINE__);
    ASSERT_TRUE(buffer && request);
    EXPECT_EQ(buffer->m_nRequestID, 0u);
    EXPECT_NE(request->m_nRequestID, 0u);
    EXPECT_EQ(request->m_nUserValue, 9u);
    EXPECT_EQ(request->m_pAnsBuf - request->m_pReqBuf, static_cast<ptrdiff_t>(model->GetReqBufSize() + 2));
    tagSKEPMESSAGE* message = model->DbgAllocVoraMessage(__FILE__, __LINE__);
    tagSKEPOVERLAPPED* signal = model->DbgAllocVoraSignal(58, __FILE__, __LINE__);
    EXPECT_EQ(model->GetLiveRecordCount(), baseline + 4);
    model->DbgAddRefVoraOvl(request, __FILE__, __LINE__);
    for (tagSKEPOVERLAPPED* record :
         std::initializer_list<tagSKEPOVERLAPPED*>{buffer, request, request, message, signal}) {
        model->DbgReleaseVoraOvl(record, __FILE__, __LINE__);
    }
    EXPECT_EQ(model->GetLiveRecordCount(), baseline);
    // The counters behind the ids skip 0 when they wrap around, from either side of it.
    for (const LONG start : {LONG{-2}, LONG{-1}, LONG{0x7FFFFFFF}}) {
        volatile LONG counter = start;
        std::vector<ULONG> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(static_cast<ULONG>(client::NextId(&counter)));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0) << start;
        // Only 0 is skipped.
        EXPECT_EQ(ids.back() - ids.front(), start == -2 ? 3u : 2u) << start;
    }
}

// A transaction holds both buffers, so large request buffers make large blocks: the pool must still hand them out in
// a 32-bit address space, and a size that no block can have gives nulls, which no send call may use.
TEST_F(Engine, LargeRequestBuffersStillGiveTransactionsAndImpossibleOnesGiveNulls) {
    struct Case {
        ULONG reqBufSize;
        bool possible;
    };
    for (const Case& c : {Case{48u << 20, true}, Case{0xFFFFFF00u, false}}) {
        SCOPED_TRACE(c.reqBufSize);
        MessageCatcher catcher;
        auto* model = new CVoraCliModel(0, 1, 0);
        model->SetCoreBufSize(c.reqBufSize, 65536);
        char error[256] = {};
        ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
        const LONG baseline = model->GetLiveRecordCount();
        std::vector<tagSKEPTRANSACTION*> taken;
        for (int i = 0; i < 3; ++i)
            taken.push_back(model->DbgAllocTransaction(0, VORA_TRANSACTION_TALKING, 0, __FILE__, __LINE__));
        if (c.possible) {
            for (tagSKEPTRANSACTION* t : taken) {
                ASSERT_NE(t, nullptr);
                t->m_pReqBuf[c.reqBufSize + 1] = 1;  // the last byte of each block is its own
                t->m_pAnsBuf[65535] = 1;
            }
            EXPECT_TRUE(catcher.Verifies().empty());
        } else {
            EXPECT_EQ(taken, std::vector<tagSKEPTRANSACTION*>(3, nullptr));
            EXPECT_EQ(catcher.Verifies(), std::vector<std::string>(3, "pTransaction!=NULL"));
            // A host that sends what an exhausted pool gave it gets reports, not a crash.
            auto* peer = new RecordingPeer(model);
            EXPECT_EQ(peer->DbgAllocAppTalking(0, 1, 1, 0, 0, __FILE__, __LINE__), nullptr);
            peer->SendAndReleaseTalking(nullptr, VORA_OBJT_NONE, nullptr);
            std::vector<BYTE> scratch(wire::kScratchSize);
            peer->PackSendAndReleaseTalking(nullptr, scratch.data(), VORA_OBJT_NONE, nullptr);
            peer->ThrowExceptionTalking(nullptr, VORA_ERRKIND_VORA, VORA_ERR_INTERNAL, VORA_OBJT_NONE, nullptr);
            EXPECT_EQ(catcher.Verifies().size(), 7u);
            peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        }
        for (tagSKEPTRANSACTION* t : taken)
            if (t) model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
        EXPECT_EQ(model->GetLiveRecordCount(), baseline);
        model->Clearup();
        model->DbgReleaseCliModel(__FILE__, __LINE__);
    }
}

// Buffers set smaller than a frame head still leave every record its own bytes: a request's head and an answer's
// cleared head are written into each transaction, and nothing of that may reach the neighbouring block.
TEST_F(Engine, TinyBuffersStayInsideTheirBlocks) {
    for (const ULONG size : {0u, 1u, 9u}) {
        SCOPED_TRACE(size);
        auto* model = new CVoraCliModel(0, 1, 0);
        model->SetCoreBufSize(size, size);
        char error[256] = {};
        ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
        auto* peer = new RecordingPeer(model);
        const auto take = [&] { return peer->DbgAllocAppTalking(0, 15, 0xBEEF, 255, 7, __FILE__, __LINE__); };
        // Two whole chunks are taken, so that the free list is empty when every other block is given back: the next
        // takes then reuse exactly the blocks between the kept ones.
        std::vector<tagSKEPTRANSACTION*> kept;
        std::vector<tagSKEPTRANSACTION*> freed;
        for (UINT i = 0; i < 2 * client::kPoolBlocks; ++i) (i % 2 ? freed : kept).push_back(take());
        std::vector<std::string> before;
        for (tagSKEPTRANSACTION* t : kept) before.emplace_back(reinterpret_cast<char*>(t), sizeof *t);
        for (tagSKEPTRANSACTION* t : freed) model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
        for (auto& t : freed) t = take();
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(kept[i]), sizeof *kept[i]), before[i]) << i;
        for (tagSKEPTRANSACTION* t : kept) model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
        for (tagSKEPTRANSACTION* t : freed) model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
        EXPECT_EQ(model->GetLiveRecordCount(), 0);
        // Blocks cut at Startup cannot take larger buffers; a smaller answer buffer fits them.
        {
            MessageCatcher catcher;
            model->SetCoreBufSize(4096, 65536);
            EXPECT_THAT(catcher.Verifies(), testing::ElementsAre("m_hSockIOCP==NULL"));
        }
        model->SetCoreBufSize(model->GetReqBufSize(), 0);
        EXPECT_EQ(model->GetAnsBufSize(), wire::kAnswerHead);
        tagSKEPTRANSACTION* last = take();
        ASSERT_NE(last, nullptr);
        last->m_pReqBuf[model->GetReqBufSize() + 1] = 1;
        last->m_pAnsBuf[model->GetAnsBufSize() - 1] = 1;
        model->DbgReleaseVoraOvl(last, __FILE__, __LINE__);
        peer->DbgReleasePeerInstance(__FILE__, __LINE__);
        model->Clearup();
        model->DbgReleaseCliModel(__FILE__, __LINE__);
    }
}

TEST_F(Engine, APacketWithoutRegistrationLeavesItsRecordAlone) {
    MessageCatcher catcher;
    StartedModel started(1);
    CVoraCliModel* model = started.model;
    const LONG baseline = model->GetLiveRecordCount();
    tagSKEPTRANSACTION* t = model->DbgAllocTransaction(0, VORA_TRANSACTION_NULL, 0, __FILE__, __LINE__);
    ASSERT_NE(t, nullptr);
    // A packet that no registration waits for: the record's one reference belongs to its owner, not to the packet.
    ASSERT_TRUE(PostQueuedCompletionStatus(model->GetSockIOCP(), 0, 0, &t->m_ovl));
    // The one worker takes the posted packets in order, so this one is handled before its quit packet.
    model->Shutdown(0);
    EXPECT_EQ(catcher.Verifies(), std::vector<std::string>{"posPendingOvl!=NULL"});
    EXPECT_EQ(t->m_nRefCount, 1);
    EXPECT_EQ(model->GetLiveRecordCount(), baseline + 1);
    model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
    EXPECT_EQ(model->GetLiveRecordCount(), baseline);
}

struct Calls {
    std::atomic<int> messages{0};
    std::atomic<int> fromClearup{0};
    std::atomic<int> completed{0};
    std::atomic<int> autoDeleted{0};
    std::atomic<int> destroyed{0};
};

class CountingModel : public CVoraCliModel {
public:
    explicit CountingModel(Calls* calls, ULONG threads = 2) : CVoraCliModel(0, threads, 0), m_calls(calls) {}
    std::atomic<int> heartBeats{0};
    std::atomic<int> ticks{0};
    std::atomic<int> sweeps{0};

protected:
    void OnHeartBeatTimer() override { ++heartBeats; }
    void OnHeartBeatTickTimer() override { ++ticks; }
    void OnTransactionTimeoutTimer() override { ++sweeps; }
    void OnJobCompleted(CVoraJob*) override { ++m_calls->completed; }
    void OnJobAutoDelete(CVoraJob*) override { ++m_calls->autoDeleted; }

private:
    Calls* m_calls;
};

class CountingJob : public CVoraJob {
public:
    CountingJob(CVoraCliModel* model, ULONG flags, Calls* calls) : CVoraJob(model, 1, flags, 2), m_calls(calls) {}
    ~CountingJob() override { ++m_calls->destroyed; }
    void OnTransactionProcess(CVoraPeer*, tagSKEPTHREADINFO*, tagSKEPTRANSACTION*) override {}
    void OnMessage(int fromClearup, UINT, UINT, LONG) override {
        ++m_calls->messages;
        m_calls->fromClearup += fromClearup;
    }

private:
    Calls* m_calls;
};

TEST_F(Engine, JobsCompleteAndMessagesArriveThroughTheWorkers) {
    Calls calls;
    auto* model = new CountingModel(&calls);
    model->SetUseHeartBeatThread(TRUE);
    model->SetHeartBeatTimer(0);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
    // Flags 3 act as 2: an event, no deletion.
    auto* waited = new CountingJob(model, VORA_JOBFLAG_AUTODELETE | VORA_JOBFLAG_EVENT, &calls);
    EXPECT_EQ(waited->GetJobFlag(), VORA_JOBFLAG_EVENT);
    waited->SignalJobAbort(VORA_ERRKIND_USER, 3, "%s", std::string(2000, 'e').c_str());
    ASSERT_EQ(WaitForSingleObject(waited->GetCompletionEvent(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitUntil([&] { return waited->IsJobFinished() != 0; }));
    EXPECT_EQ(std::strlen(waited->GetErrInfo()), 1023u);
    waited->SignalJobCompleted("done %d", 1);
    EXPECT_TRUE(WaitUntil([&] { return calls.completed == 2; }));
    EXPECT_EQ(waited->GetErrType(), 0);
    EXPECT_STREQ(waited->GetErrInfo(), "done 1");

    auto* dropped = new CountingJob(model, VORA_JOBFLAG_AUTODELETE, &calls);
    dropped->PostUserMessage(1, 2, 3);
    dropped->SignalJobCompleted(nullptr);
    EXPECT_TRUE(WaitUntil([&] { return calls.destroyed == 1; }));
    EXPECT_EQ(calls.autoDeleted, 1);
    EXPECT_EQ(calls.messages, 1);
    model->PostAndSignalMessageToProcess(VORA_OBJT_NONE, waited, 1, 2, 3);
    // Every tick beats the heart when the period is 0 seconds, and the first tick fires all three hooks.
    EXPECT_TRUE(WaitUntil([&] { return model->heartBeats >= 3 && model->ticks >= 3 && model->sweeps >= 1; }));
    model->Shutdown(0);
    // Messages that wait when the model is cleared reach their targets with the Clearup flag.
    waited->PostUserMessage(4, 5, 6);
    model->Clearup();
    EXPECT_EQ(calls.messages, 2);
    EXPECT_EQ(calls.fromClearup, 1);
    waited->DbgReleaseJobInstance(__FILE__, __LINE__);
    EXPECT_EQ(calls.destroyed, 2);
    model->DbgReleaseCliModel(__FILE__, __LINE__);
}

// With a period of 1 s the heartbeat comes on the first tick and then on every tenth, as the time-out hook does,
// and the ticks keep to the clock.
// Each signal of a job queues it once more, but only one reference is the creator's: an auto-deleting job that is
// signalled three times runs its hooks three times and is deleted only when the last holder lets go.
TEST_F(Engine, AnAutoDeletingJobSignalledAgainGivesUpTheCreatorsReferenceOnce) {
    Calls calls;
    auto* model = new CountingModel(&calls, 1);
    char error[256];
    ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
    auto* job = new CountingJob(model, VORA_JOBFLAG_AUTODELETE, &calls);
    job->DbgQueryJobInstance(__FILE__, __LINE__);
    for (int i = 0; i < 3; ++i) job->SignalJobCompleted("round %d", i);
    // One worker drains the job list in order: once the plain job behind them has completed, so have all three.
    auto* marker = new CountingJob(model, 0, &calls);
    marker->SignalJobToProcess();
    ASSERT_TRUE(WaitUntil([&] { return calls.completed == 1; }));
    EXPECT_EQ(calls.autoDeleted, 3);
    EXPECT_EQ(calls.destroyed, 0);
    EXPECT_TRUE(job->IsJobFinished());
    job->DbgReleaseJobInstance(__FILE__, __LINE__);
    EXPECT_EQ(calls.destroyed, 1);
    marker->DbgReleaseJobInstance(__FILE__, __LINE__);
    EXPECT_EQ(calls.destroyed, 2);
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
}

TEST_F(Engine, HeartBeatsKeepTheirPeriod) {
    // A period of many ticks does not wrap around to a short one: 2^31 seconds are 2^32 ticks times five, and
    // 429,496,730 seconds four ticks more than 2^32; both beat only at the first tick.
    struct Case {
        UINT seconds;
        int beatEvery;  // ticks; 0 for never again
        int ticks;      // watched
    };
    for (const Case& c : {Case{1, 10, 25}, Case{0x80000000u, 0, 6}, Case{429496730u, 0, 6}}) {
        SCOPED_TRACE(c.seconds);
        Calls calls;
        auto* model = new CountingModel(&calls);
        model->SetUseHeartBeatThread(TRUE);
        model->SetHeartBeatTimer(c.seconds);
        char error[256];
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(model->Startup(error, sizeof error)) << error;
        EXPECT_TRUE(WaitUntil([&] { return model->ticks >= c.ticks; }));
        model->Shutdown(0);
        const auto span = std::chrono::steady_clock::now() - start;
        const int ticks = model->ticks;
        EXPECT_EQ(model->heartBeats, c.beatEvery ? 1 + (ticks - 1) / c.beatEvery : 1) << ticks << " ticks";
        EXPECT_EQ(model->sweeps, 1 + (ticks - 1) / 10) << ticks << " ticks";
        EXPECT_LE(ticks, span / std::chrono::milliseconds(100) + 1);
        model->Clearup();
        model->DbgReleaseCliModel(__FILE__, __LINE__);
    }
}

TEST_F(Engine, StatusTextsComeFromTheStringTable) {
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    char text[256];
    const auto utf8 = [](const char* ansi) { return Utf8FromAnsi(ansi); };
    EXPECT_EQ(utf8(peer->GetVoraOvlEvtStr(0, text, sizeof text)), "未知状态");
    EXPECT_EQ(utf8(peer->GetVoraOvlEvtStr(52, text, sizeof text)), "通过SOCK5二级代理方式连接远程主机(发送)");
    EXPECT_EQ(utf8(peer->GetVoraOvlEvtStr(61, text, sizeof text)), "其他业务状态");
    EXPECT_EQ(utf8(peer->GetVoraPeerStateStr(VORA_PEERSTATE_READY)), "套接字就绪。");
    EXPECT_EQ(utf8(peer->GetVoraPeerStateStr(static_cast<enumSKEPPEERSTATE>(4))), "其他状态。");
    EXPECT_EQ(utf8(CVoraPeer::FormatErrorStr(VORA_ERRKIND_VORA, 20, text, sizeof text)), "网络通讯接收超时。");
    EXPECT_EQ(utf8(CVoraPeer::FormatErrorStr(VORA_ERRKIND_VORA, 22, text, sizeof text)), "其他通讯模块错误。");
    EXPECT_STREQ(CVoraPeer::FormatErrorStr(VORA_ERRKIND_USER, 1, text, sizeof text), "");
    EXPECT_EQ(utf8(CVoraPeer::FormatErrorStr(VORA_ERRKIND_SYSTEM, 0x7FFFFFF0, text, sizeof text)), "未知系统错误。");
    EXPECT_GT(std::strlen(CVoraPeer::FormatErrorStr(VORA_ERRKIND_SYSTEM, 10061, text, sizeof text)), 2u);
    text[0] = 'x';
    EXPECT_STREQ(CVoraPeer::FormatErrorStr(VORA_ERRKIND_VORA, 1, text, 1), "");
    EXPECT_FALSE(CVoraPeer::NeedReconnect(VORA_ERRKIND_VORA, 5));
    EXPECT_FALSE(CVoraPeer::NeedReconnect(VORA_ERRKIND_VORA, 6));
    EXPECT_TRUE(CVoraPeer::NeedReconnect(VORA_ERRKIND_SYSTEM, 6));
    EXPECT_TRUE(CVoraPeer::NeedReconnect(VORA_ERRKIND_VORA, 10));
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

// Every text that a host can be shown, through the call that shows it, against the table of texts.
// A buffer too small for a text gets its first whole characters: a double-byte character that does not fit is left
// out whole, never cut after its lead byte.
TEST_F(Engine, ShortenedStatusTextsEndOnWholeCharacters) {
    char full[256];
    const std::string text = CVoraPeer::FormatErrorStr(VORA_ERRKIND_VORA, VORA_ERR_PROXYAUTH, full, sizeof full);
    ASSERT_EQ(Utf8FromAnsi(text), "代理服务器身份验证失败。");
    for (ULONG size = 1; size <= text.size() + 1; ++size) {
        SCOPED_TRACE(size);
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        const std::string cut = CVoraPeer::FormatErrorStr(VORA_ERRKIND_VORA, VORA_ERR_PROXYAUTH, buffer, size);
        // Each of its characters is two bytes: the longest even prefix that leaves room for the terminator.
        EXPECT_EQ(cut, text.substr(0, (size - 1) / 2 * 2));
        EXPECT_EQ(buffer[size], 'x');
    }
}

TEST_F(Engine, EveryStatusTextIsTheTablesOwn) {
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    const auto rows = ReadTable("client/data/status_texts.tsv");
    EXPECT_EQ(rows.size(), 95u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const std::string& kind = row[0];
        const ULONG value = kind == "system" ? 0x7FFFFFF0 : std::strtoul(row[1].c_str(), nullptr, 10);
        char text[256] = {};
        std::string shown;
        if (kind == "event") {
            shown = Utf8FromAnsi(peer->GetVoraOvlEvtStr(value, text, sizeof text));
        } else if (kind == "state") {
            shown = Utf8FromAnsi(peer->GetVoraPeerStateStr(static_cast<enumSKEPPEERSTATE>(value)));
        } else if (kind == "error") {
            shown = Utf8FromAnsi(peer->GetVoraErrorStr(VORA_ERRKIND_VORA, value, text, sizeof text));
        } else if (kind == "system") {
            shown = Utf8FromAnsi(CVoraPeer::FormatErrorStr(VORA_ERRKIND_SYSTEM, value, text, sizeof text));
        } else {
            shown = Utf8FromAnsi(LoadResString(static_cast<UINT>(std::stoul(row[2]))));
        }
        EXPECT_EQ(shown, row[3]) << kind << " " << row[1] << " (text " << row[2] << ")";
    }
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

TEST_F(Engine, KeysFollowTheirRules) {
    TempFolder folder;
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    BYTE blob[260];
    USHORT length = 99;
    EXPECT_FALSE(peer->ExchangePubKey(blob, &length, nullptr, nullptr));
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(peer->SetRSAOptions(5, 0, 3, 1, 0, 0, nullptr));
    EXPECT_FALSE(peer->SetRSAOptions(2, 0, 5, 1, 0, 0, nullptr));
    // A key file of another size is replaced by a new pair of the current size.
    const std::string path = folder.Path("client.key");
    ASSERT_TRUE(peer->SetRSAOptions(3, 9, 3, 1, 1, 1, path.c_str()));
    ASSERT_TRUE(peer->SetRSAOptions(2, 9, 3, 1, 1, 1, path.c_str()));
    const std::string file = folder.Read("client.key");
    ASSERT_EQ(file.size(), 968u);
    EXPECT_EQ(static_cast<unsigned char>(file[0]) | static_cast<unsigned char>(file[1]) << 8, 512);
    peer->SetBlowfishKey(kBlowfishKey);
    ASSERT_TRUE(peer->ExchangePubKey(blob, &length, nullptr, nullptr));
    EXPECT_EQ(length, 260);
    // A signature needs a usable server key.
    BYTE signature[512];
    ULONG size = sizeof signature;
    EXPECT_FALSE(peer->ExchangePubKey(blob, &length, signature, &size));
    const tagMD5BIN digest = peer->GetServerPublicKeyMD5();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest.data), 16), std::string(16, '\0'));
    R_RSA_PUBLIC_KEY unusable{};
    unusable.bits = 2048;
    EXPECT_FALSE(peer->SetServerPublicKey(&unusable));
    unusable.bits = 512;
    EXPECT_FALSE(peer->SetServerPublicKey(&unusable));  // a zero modulus
    EXPECT_FALSE(peer->ExchangePubKey(blob, &length, signature, &size));
    R_RSA_PUBLIC_KEY server;
    R_RSA_PRIVATE_KEY serverPrivate;
    ASSERT_EQ(RsaGenerateKeys(512, 0, &server, &serverPrivate), 0);
    EXPECT_TRUE(peer->SetServerPublicKey(&server));
    size = sizeof signature;
    ASSERT_TRUE(peer->ExchangePubKey(blob, &length, signature, &size));
    EXPECT_TRUE(RsaPrivateCheckDigest(peer->GetClientPublicKeyAddr(), 260, signature, static_cast<int>(size),
                                      &serverPrivate, 9, 0));
    size = 8;
    EXPECT_FALSE(peer->ExchangePubKey(blob, &length, signature, &size));

    // Session keys: a blob that deciphers to 256 bytes and more is refused.
    for (size_t keyLength : {size_t{256}, size_t{300}}) {
        std::string key(keyLength, 'k');
        key.resize(keyLength + 600);
        const long enciphered =
            peer->RSAEncryptClient(reinterpret_cast<BYTE*>(key.data()), static_cast<long>(keyLength));
        ASSERT_GT(enciphered, 0);
        EXPECT_FALSE(peer->ExchangeSessionKey(reinterpret_cast<BYTE*>(key.data()), static_cast<USHORT>(enciphered)));
    }
    std::string key = "0123456789abcdef";
    key.resize(200);
    const long enciphered = peer->RSAEncryptClient(reinterpret_cast<BYTE*>(key.data()), 16);
    ASSERT_TRUE(peer->ExchangeSessionKey(reinterpret_cast<BYTE*>(key.data()), static_cast<USHORT>(enciphered)));
    // With both digests on, a changed last byte is refused.
    std::string body(40, 'b');
    body.resize(400);
    const long sealed = peer->SessionEncrypt(reinterpret_cast<BYTE*>(body.data()), 40);
    ASSERT_GT(sealed, 56);
    std::string copy = body;
    EXPECT_EQ(peer->SessionDecrypt(reinterpret_cast<BYTE*>(copy.data()), sealed), 40);
    body[static_cast<size_t>(sealed) - 1] ^= 1;
    EXPECT_EQ(peer->SessionDecrypt(reinterpret_cast<BYTE*>(body.data()), sealed), -1);
    EXPECT_TRUE(peer->ExchangeSessionKey(nullptr, 0));
    EXPECT_EQ(peer->SessionEncrypt(reinterpret_cast<BYTE*>(body.data()), 4), -1);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

// The fixed-key ciphers take a signed length: a negative one is refused and leaves the buffer as it was, instead of
// being read as some four billion bytes.
TEST_F(Engine, FixedKeyCiphersRefuseNegativeLengths) {
    StartedModel started;
    auto* peer = new RecordingPeer(started.model);
    peer->SetBlowfishKey(kBlowfishKey);
    peer->SetDes3Key(kDesPhrase, 3);
    using Call = int (CVoraPeer::*)(BYTE*, long);
    struct Case {
        const char* name;
        Call call;
        long block;
    };
    for (const Case& c :
         {Case{"BlowfishEncrypt", &CVoraPeer::BlowfishEncrypt, 8},
          Case{"BlowfishDecrypt", &CVoraPeer::BlowfishDecrypt, 8}, Case{"Des3Encrypt", &CVoraPeer::Des3Encrypt, 48},
          Case{"Des3Decrypt", &CVoraPeer::Des3Decrypt, 48}}) {
        SCOPED_TRACE(c.name);
        const std::string plain(96, 'p');
        std::string buffer = plain;
        for (const long length : {-1L, -c.block, LONG_MIN}) {
            EXPECT_EQ((peer->*c.call)(reinterpret_cast<BYTE*>(buffer.data()), length), 0) << length;
            EXPECT_EQ(buffer, plain) << length;
        }
        EXPECT_NE((peer->*c.call)(reinterpret_cast<BYTE*>(buffer.data()), 2 * c.block), 0);
        EXPECT_NE(buffer, plain);
    }
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
}

}  // namespace
}  // namespace pavlet::test
