#include "client/client_host.h"

#include <chrono>

namespace pavlet::test {

WORD FreePort() {
    WORD port = 0;
    const SOCKET probe = ListenLoopback(&port);
    closesocket(probe);
    return port;
}

SOCKET ListenLoopback(WORD* port, int backlog) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        *port = 0;
        return INVALID_SOCKET;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

SOCKET ConnectLoopback(WORD port) {
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return client;
    closesocket(client);
    return INVALID_SOCKET;
}

bool SendAll(SOCKET socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string ReceiveExactly(SOCKET socket, size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        const int n = recv(socket, &bytes[got], static_cast<int>(count - got), 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string ReceiveUntil(SOCKET socket, const std::string& end) {
    std::string bytes;
    char byte;
    while (bytes.size() < 65536 && recv(socket, &byte, 1, 0) == 1) {
        bytes += byte;
        if (bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0) break;
    }
    return bytes;
}

EchoServer::EchoServer() : CIOCPSvrModel(1, nullptr, 5) {}

EchoServer::~EchoServer() {
    Shutdown(0);
    Clearup();
}

bool EchoServer::Start(const std::string& keyFile, BYTE cipherId, BYTE hashId, BYTE digestOfPlain,
                       BYTE digestOfCipher) {
    SetLocalAddr("127.0.0.1");
    port = FreePort();
    SetLocalPort(&port, 1);
    SetPendingConnectNum(4);
    SetMaxConnectNum(128);
    SetThreadParam(2, 2, 2);
    SetBlowfishKey(kBlowfishKey);
    SetDes3Key(kDesPhrase, 3);
    SetRSAOptions(2, cipherId, 3, digestOfPlain, digestOfCipher, hashId, keyFile.c_str());
    char error[256] = {};
    const bool started = Startup(error, sizeof error) == 1;
    EXPECT_TRUE(started) << error;
    return started;
}

long EchoServer::OnBusinessProcess(tagIOCPTHREADINFO*, tagIOCPBUSINESS* business, BYTE) {
    tagSKEPREQHEAD head;
    std::memcpy(&head, business->m_pReqBuf, sizeof head);
    BYTE* body = business->m_pReqBuf + wire::kRequestHead + head.m_cExtLen;
    BYTE* answer = business->m_pAnsBuf + wire::kAnswerHead;
    switch (head.m_wFuncID) {
        case kSlow:
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            [[fallthrough]];
        case kEcho:
            std::memcpy(answer, body, head.m_wRawLen);
            business->m_wAnsLength = head.m_wRawLen;
            business->m_wAnsCode = 7;
            return BPR_DONE;
        case kKeys: {
            CIOCPConnect* connect = DbgQueryConnection(business->m_dwConnectID, __FILE__, __LINE__);
            if (!connect) return -10;
            const CIOCPConnectAutoRelease release(this, connect);
            WORD length = 0;
            if (!connect->ExchangeSessionKey(body, head.m_wRawLen, nullptr, 0, answer, &length)) {
                answer[0] = '!';
                business->m_wAnsLength = 1;
                business->m_wAnsCode = 1;
                return BPR_DONE;
            }
            business->m_wAnsLength = length;
            business->m_wAnsCode = 0;
            return BPR_DONE;
        }
        default:
            return -10;
    }
}

void RecordingPeer::OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) {
    Delivered seen{t->m_eTransaction,
                   t->m_eFinState,
                   t->m_eErrKind,
                   t->m_nErrCode,
                   t->m_nUserValue,
                   false,
                   "",
                   0,
                   t->m_bAnsweredWhileSending != 0};
    const bool answer = t->m_eTransaction == VORA_TRANSACTION_TALKING || t->m_eTransaction == VORA_TRANSACTION_PUSH;
    if (answer && t->m_eFinState == VORA_FUNCSTATE_OK) {
        seen.unpacked = UnpackAnswerGeneral(t, thread->m_abScratch) != 0;
        if (seen.unpacked) {
            seen.body.assign(reinterpret_cast<const char*>(t->AnsBody()), t->AnsHead()->m_wRawLen);
            seen.answerCode = t->AnsHead()->m_wAnsCode;
        }
    }
    const std::lock_guard guard(m_lockSeen);
    m_seen.push_back(seen);
    m_changed.notify_all();
}

std::vector<Delivered> RecordingPeer::WaitFor(enumSKEPTRANSACTIONTYPE type, size_t count) {
    std::unique_lock guard(m_lockSeen);
    std::vector<Delivered> found;
    m_changed.wait_for(guard, std::chrono::seconds(20), [&] {
        found.clear();
        for (const Delivered& seen : m_seen) {
            if (seen.type == type) found.push_back(seen);
        }
        return found.size() >= count;
    });
    EXPECT_GE(found.size(), count) << "deliveries of type " << type;
    return found;
}

std::vector<Delivered> RecordingPeer::All() {
    const std::lock_guard guard(m_lockSeen);
    return m_seen;
}

Delivered RecordingPeer::ConnectAndWait(const char* host, WORD port) {
    size_t before = 0;
    for (const Delivered& seen : All()) before += seen.type == VORA_TRANSACTION_CONNECT;
    Connect("test", host, port, 0, VORA_OBJT_NONE, nullptr);
    const auto found = WaitFor(VORA_TRANSACTION_CONNECT, before + 1);
    return found.empty() ? Delivered{} : found.back();
}

ULONG RecordingPeer::Send(WORD function, const std::string& body, BYTE code, ULONG userValue) {
    tagSKEPTRANSACTION* t = DbgAllocAppTalking(userValue, 1, function, 0, code, __FILE__, __LINE__);
    if (!t) {
        ADD_FAILURE() << "no transaction to send";
        return 0;
    }
    std::memcpy(t->m_pReqBuf + wire::kRequestHead, body.data(), body.size());
    t->m_wReqBodyLength = static_cast<WORD>(body.size());
    const ULONG id = t->m_nRequestID;
    PackSendAndReleaseTalking(t, m_scratch.data(), VORA_OBJT_NONE, nullptr);
    return id;
}

Delivered RecordingPeer::Call(WORD function, const std::string& body, BYTE code) {
    size_t before = 0;
    for (const Delivered& seen : All()) before += seen.type == VORA_TRANSACTION_TALKING;
    Send(function, body, code);
    const auto found = WaitFor(VORA_TRANSACTION_TALKING, before + 1);
    return found.empty() ? Delivered{} : found.back();
}

bool RecordingPeer::ExchangeKeys() {
    BYTE blob[260];
    USHORT length = 0;
    if (!ExchangePubKey(blob, &length, nullptr, nullptr)) return false;
    const Delivered answer = Call(kKeys, std::string(reinterpret_cast<char*>(blob), length));
    if (!answer.unpacked || answer.answerCode != 0) return false;
    std::string key = answer.body;
    return ExchangeSessionKey(reinterpret_cast<BYTE*>(key.data()), static_cast<USHORT>(key.size())) != 0;
}

StartedModel::StartedModel(ULONG threads) : model(new CVoraCliModel(0, threads, 0)) {
    char error[256] = {};
    EXPECT_TRUE(model->Startup(error, sizeof error)) << error;
}

StartedModel::~StartedModel() {
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
}

ScriptedPeer::ScriptedPeer(const Script& script) : m_listener(ListenLoopback(&port)) {
    m_thread = std::thread([this, script] {
        const SOCKET accepted = accept(m_listener, nullptr, nullptr);
        if (accepted == INVALID_SOCKET) return;
        script(accepted);
        closesocket(accepted);
    });
}

ScriptedPeer::~ScriptedPeer() {
    // A script that never got its connection gets an empty one, so that its thread ends.
    const SOCKET wake = ConnectLoopback(port);
    if (wake != INVALID_SOCKET) closesocket(wake);
    m_thread.join();
    closesocket(m_listener);
}

namespace {

void Copy(SOCKET from, SOCKET to) {
    char buffer[4096];
    for (int n; (n = recv(from, buffer, sizeof buffer, 0)) > 0;) {
        if (!SendAll(to, std::string(buffer, static_cast<size_t>(n)))) break;
    }
    shutdown(to, SD_SEND);
}

}  // namespace

void Pipe(SOCKET a, SOCKET b) {
    std::thread back([a, b] { Copy(b, a); });
    Copy(a, b);
    back.join();
}

}  // namespace pavlet::test
