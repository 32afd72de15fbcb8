#pragma once

// A host of the server model for the tests, and a blocking client that speaks the frames.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pavlet/crypto/blowfish.h"
#include "pavlet/platform/ole_automation.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"
#include "platform/socket_helpers.h"

namespace pavlet::test {

// Function codes of the test host.
// kReturn returns the number its body spells; kEmpty answers nothing.
enum : WORD { kEcho = 1, kBlock = 3, kLater = 4, kLarge = 5, kCom = 6, kOddClass = 7, kReturn = 8, kEmpty = 9 };
// The length of kLarge's answer, all 'L'.
inline constexpr WORD kLargeLength = 60000;

class TestConnect : public CIOCPConnect {
public:
    using CIOCPConnect::CIOCPConnect;
    LONG RefCount() const { return __atomic_load_n(&m_nRefCount, __ATOMIC_SEQ_CST); }
};

struct Closed {
    DWORD id;
    DWORD cause;
    DWORD error;
};

class RecordingLog : public CLoggerSvc {
public:
    void OnLogRecord(DWORD type, LONGLONG, void* record) override {
        const std::lock_guard guard(lock);
        if (type == LOG_CONNECT_CLOSE) closes.push_back(*static_cast<tagLOGCONNECTCLOSE*>(record));
        if (type == LOG_RAWIP_REJECT) ++rejects;
        if (type == LOG_FATAL_EXCEPTION) fatal.push_back(*static_cast<tagLOGFATALEXCEPTION*>(record));
        ++counts[type];
    }
    int Count(DWORD type) {
        const std::lock_guard guard(lock);
        return counts[type];
    }
    std::mutex lock;
    std::vector<tagLOGCONNECTCLOSE> closes;   // guarded by lock
    int rejects = 0;                          // guarded by lock
    std::vector<tagLOGFATALEXCEPTION> fatal;  // guarded by lock
    std::map<DWORD, int> counts;              // records of each type; guarded by lock
};

class TestServer : public CIOCPSvrModel {
public:
    explicit TestServer(CLoggerSvc* log = nullptr, DWORD dispatch = IOCPBF_INLINE)
        : CIOCPSvrModel(1, log, 5), m_dispatch(dispatch) {}
    ~TestServer() override { ReleaseBlocked(); }

    // Starts on a free loopback port.
    bool Start(DWORD threads = 2, DWORD maxConnect = 64) {
        SetLocalAddr("127.0.0.1");
        const WORD ports[1] = {FreePort()};
        port = ports[0];
        SetLocalPort(ports, 1);
        SetPendingConnectNum(4);
        SetMaxConnectNum(maxConnect);
        SetThreadParam(threads, threads, threads);
        char error[256] = {};
        const bool started = Startup(error, sizeof error) == 1;
        EXPECT_TRUE(started) << error;
        return started;
    }

    static WORD FreePort() {
        const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        closesocket(probe);
        return ntohs(address.sin_port);
    }

    void ReleaseBlocked() {
        const std::lock_guard guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

    std::vector<Closed> Closes() {
        const std::lock_guard guard(m_lock);
        return m_closes;
    }
    // Waits until a connection has closed for this cause with this error.
    bool CloseSeen(DWORD cause, DWORD error) {
        return WaitUntil([&] {
            for (const Closed& closed : Closes()) {
                if (closed.cause == cause && closed.error == error) return true;
            }
            return false;
        });
    }
    std::vector<DWORD> Rejects() {
        const std::lock_guard guard(m_lock);
        return m_rejects;
    }
    // How often each connection object was finally released, by slot number.
    std::map<DWORD, int> Releases() {
        const std::lock_guard guard(m_lock);
        return m_releases;
    }
    std::vector<CIOCPConnect*> Accepted() {
        const std::lock_guard guard(m_lock);
        return m_accepted;
    }
    // The processing mode each request id was handled with.
    std::map<DWORD, BYTE> Modes() {
        const std::lock_guard guard(m_lock);
        return m_modes;
    }
    // The business ids the handler saw, with how often it saw each.
    std::map<DWORD, int> BusinessIds() {
        const std::lock_guard guard(m_lock);
        return m_businessIds;
    }
    // What the splitter was shown, in order, without repeats.
    std::vector<DWORD> Shown() {
        const std::lock_guard guard(m_lock);
        return m_shown;
    }
    // Discards the businesses that kLater kept.
    void DiscardLaters() {
        std::vector<tagIOCPBUSINESS*> held;
        {
            const std::lock_guard guard(m_lock);
            held.swap(m_laters);
        }
        later = nullptr;
        for (tagIOCPBUSINESS* business : held) DbgDiscardBusiness(business, 0, __FILE__, __LINE__);
    }

    using CIOCPSvrModel::SetBusinessInitParam;

    WORD port = 0;
    std::atomic<int> blocked{0};
    std::atomic<int> unblocked{0};
    std::atomic<int> penalized{0};
    std::atomic<int> acceptedPort{0};  // the peer port of the last accepted connection
    std::atomic<tagIOCPBUSINESS*> later{nullptr};
    // Hooks of a test, set before Start: called inside the server's own hooks, on the server's threads.
    std::function<void(CIOCPConnect*, DWORD cause)> onDisconnected;
    std::function<void(CIOCPConnect*)> onReleased;
    std::function<void()> onHeartBeat;

protected:
    CIOCPConnect* CreateConnectionInst(DWORD index) override { return new TestConnect(this, index); }
    void OnConnectionAccepted(CIOCPConnect* connect) override {
        acceptedPort = connect->GetRawPort();
        const std::lock_guard guard(m_lock);
        m_accepted.push_back(connect);
    }
    void OnConnectionRejected(tagIPV4, WORD, DWORD cause) override {
        const std::lock_guard guard(m_lock);
        m_rejects.push_back(cause);
    }
    void OnConnectionDisconnected(CIOCPConnect* connect, DWORD cause, DWORD error) override {
        {
            const std::lock_guard guard(m_lock);
            m_closes.push_back({connect->GetConnectID(), cause, error});
        }
        if (onDisconnected) onDisconnected(connect, cause);
    }
    void OnConnectionReleased(CIOCPConnect* connect) override {
        {
            const std::lock_guard guard(m_lock);
            ++m_releases[connect->GetConnectNo()];
        }
        if (onReleased) onReleased(connect);
    }
    void OnHeartBeatTimer() override {
        if (onHeartBeat) onHeartBeat();
    }
    DWORD OnBusinessReqSeparate(CIOCPConnect* connect, BYTE* data, DWORD available) override {
        {
            const std::lock_guard guard(m_lock);
            if (m_shown.empty() || m_shown.back() != available) m_shown.push_back(available);
        }
        return CIOCPSvrModel::OnBusinessReqSeparate(connect, data, available);
    }
    void OnConnectionPenalized(CIOCPConnect*, DWORD, DWORD, DWORD) override { ++penalized; }
    enumANSBUFSIZE GetBusinessAnsBufSize(CIOCPConnect*, BYTE* request, DWORD, DWORD*) override {
        tagSKEPREQHEAD head;
        std::memcpy(&head, request, sizeof head);
        if (head.m_wFuncID == kOddClass) return static_cast<enumANSBUFSIZE>(7);  // counts as class 4
        return head.m_wFuncID == kLarge ? ANSBUFSIZE_HUGE : ANSBUFSIZE_SMALL;
    }
    long OnBusinessPrepare(CIOCPConnect*, tagIOCPTHREADINFO*, tagIOCPBUSINESS* business) override {
        business->m_dwFlags = (business->m_dwFlags & ~IOCPBF_DISPATCH_MASK) | m_dispatch;
        return 1;
    }
    void OnBusinessBegin(tagIOCPBUSINESS*) override {}
    void OnBusinessRequestLog(tagIOCPBUSINESS*) override {}
    void OnBusinessAnswerLog(tagIOCPBUSINESS*) override {}

    long OnBusinessProcess(tagIOCPTHREADINFO*, tagIOCPBUSINESS* business, BYTE mode) override {
        tagSKEPREQHEAD head;
        std::memcpy(&head, business->m_pReqBuf, sizeof head);
        {
            const DWORD id = head.m_dwReqID;  // the head is packed: no reference to its fields
            const std::lock_guard guard(m_lock);
            m_modes[id] = mode;
            ++m_businessIds[business->m_dwBusinessID];
        }
        const BYTE* body = business->m_pReqBuf + wire::kRequestHead + head.m_cExtLen;
        BYTE* answer = business->m_pAnsBuf + wire::kAnswerHead;
        switch (head.m_wFuncID) {
            case kEcho:
            case kOddClass:
                std::memcpy(answer, body, head.m_wRawLen);
                business->m_wAnsLength = head.m_wRawLen;
                business->m_wAnsCode = 7;
                return BPR_DONE;
            case kBlock: {
                // The slow part first, then the answer, as a handler naturally goes: by then Shutdown may have given
                // this thread up and Clearup run.
                ++blocked;
                {
                    std::unique_lock guard(m_lock);
                    m_changed.wait(guard, [this] { return m_released; });
                }
                std::memcpy(answer, "done", 4);
                business->m_wAnsLength = 4;
                ++unblocked;
                return BPR_DONE;
            }
            case kLater: {
                std::memcpy(answer, "later", 5);
                business->m_wAnsLength = 5;
                later = business;
                const std::lock_guard guard(m_lock);
                m_laters.push_back(business);
                return BPR_PENDING;
            }
            case kReturn:
                return std::stol(std::string(reinterpret_cast<const char*>(body), head.m_wRawLen));
            case kEmpty:
                business->m_wAnsLength = 0;
                return BPR_DONE;
            case kLarge:
                std::memset(answer, 'L', kLargeLength);
                business->m_wAnsLength = kLargeLength;
                return BPR_DONE;
            case kCom: {
                // S_FALSE: the server's thread had joined the multithreaded apartment before the handler ran.
                const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                if (SUCCEEDED(joined)) CoUninitialize();
                const char* text = joined == S_FALSE ? "ready" : "alone";
                std::memcpy(answer, text, 5);
                business->m_wAnsLength = 5;
                return BPR_DONE;
            }
            default:
                return -10;
        }
    }

private:
    const DWORD m_dispatch;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;                 // guarded by m_lock
    std::vector<Closed> m_closes;            // guarded by m_lock
    std::vector<DWORD> m_rejects;            // guarded by m_lock
    std::map<DWORD, int> m_releases;         // guarded by m_lock
    std::vector<CIOCPConnect*> m_accepted;   // guarded by m_lock
    std::map<DWORD, BYTE> m_modes;           // guarded by m_lock
    std::map<DWORD, int> m_businessIds;      // guarded by m_lock
    std::vector<DWORD> m_shown;              // guarded by m_lock
    std::vector<tagIOCPBUSINESS*> m_laters;  // guarded by m_lock
};

// A blocking client: requests with encryption code 0 or 2, answers read whole.
class FrameClient {
public:
    explicit FrameClient(WORD port) : m_socket(SocketsTest::Connect(port)) {}
    // Takes over a connected socket.
    explicit FrameClient(SOCKET socket) : m_socket(socket) {}
    ~FrameClient() { Close(); }

    void Close() {
        if (m_socket != INVALID_SOCKET) closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    SOCKET Socket() const { return m_socket; }

    static std::string Request(DWORD id, WORD function, const std::string& body, BYTE code = 0,
                               TBlowfish* blowfish = nullptr) {
        std::string packed = body;
        if (code == VORA_ENCRYPT_BLOWFISH) {
            packed.resize((body.size() + 7) / 8 * 8, '\0');
            blowfish->Encrypt(packed.data(), static_cast<UINT>(packed.size()));
        }
        tagSKEPREQHEAD head{};
        head.m_cFlags = wire::MakeFlags(code, false, 1);
        head.m_dwReqID = id;
        head.m_wPackedLen = static_cast<WORD>(packed.size());
        head.m_wRawLen = static_cast<WORD>(body.size());
        head.m_wFuncID = function;
        return std::string(reinterpret_cast<const char*>(&head), sizeof head) + packed;
    }

    bool Send(const std::string& bytes, bool byteAtATime = false) {
        if (!byteAtATime)
            return send(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
        for (char byte : bytes) {
            if (send(m_socket, &byte, 1, 0) != 1) return false;
        }
        return true;
    }

    // The next answer: head and body; an empty head once the server has closed.
    bool Receive(tagSKEPANSHEAD* head, std::string* body) {
        std::string bytes;
        if (!ReadExactly(wire::kAnswerHead, &bytes)) return false;
        std::memcpy(head, bytes.data(), sizeof *head);
        return ReadExactly(head->m_wPackedLen, body);
    }

    // True once the server has closed the connection.
    bool SeesClose() {
        char byte;
        return recv(m_socket, &byte, 1, 0) <= 0;
    }

private:
    bool ReadExactly(size_t length, std::string* out) {
        out->assign(length, '\0');
        size_t got = 0;
        while (got < length) {
            const int n = recv(m_socket, out->data() + got, static_cast<int>(length - got), 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    SOCKET m_socket;
};

// A client that the server closes as soon as it takes it, sent the bytes: true once it sees the close. The reset can
// come before the client's own connect or send has returned, so neither needs to succeed.
inline bool ClosedAtOnce(WORD port, const std::string& bytes = "") {
    const SOCKET refused = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = SocketsTest::Loopback(port);
    if (connect(refused, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(refused);
        return true;
    }
    FrameClient client(refused);
    if (!bytes.empty()) client.Send(bytes);
    return client.SeesClose();
}

// A client socket from a loopback address of its own, such as "127.0.0.5", connected to the port; INVALID_SOCKET when
// the server refused it so fast that the connect itself failed.
inline SOCKET ConnectFrom(const char* source, WORD port) {
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(source);
    EXPECT_EQ(bind(client, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    const sockaddr_in address = SocketsTest::Loopback(port);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(client);
        return INVALID_SOCKET;
    }
    return client;
}

inline tagIPV4 Ip(const char* text) {
    tagIPV4 ip;
    const unsigned long address = inet_addr(text);
    std::memcpy(ip.m_bytes, &address, 4);
    return ip;
}

}  // namespace pavlet::test
