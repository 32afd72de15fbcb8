// A server and a client in one process: the server answers function 1 with the request's body, the client sends
// "hello" to it over loopback and prints the answer.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "pavlet/client/peer.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"

using pavlet::wire::kAnswerHead;
using pavlet::wire::kRequestHead;

class Echo : public CIOCPSvrModel {
public:
    Echo() : CIOCPSvrModel(1, nullptr, 1) {}

protected:
    CIOCPConnect* CreateConnectionInst(DWORD index) override { return new CIOCPConnect(this, index); }
    void OnConnectionAccepted(CIOCPConnect*) override {}
    void OnConnectionRejected(tagIPV4, WORD, DWORD) override {}
    void OnConnectionDisconnected(CIOCPConnect*, DWORD, DWORD) override {}
    void OnConnectionReleased(CIOCPConnect*) override {}
    void OnConnectionPenalized(CIOCPConnect*, DWORD, DWORD, DWORD) override {}
    void OnBusinessBegin(tagIOCPBUSINESS*) override {}
    void OnBusinessRequestLog(tagIOCPBUSINESS*) override {}
    void OnBusinessAnswerLog(tagIOCPBUSINESS*) override {}
    enumANSBUFSIZE GetBusinessAnsBufSize(CIOCPConnect*, BYTE*, DWORD, DWORD*) override { return ANSBUFSIZE_SMALL; }
    long OnBusinessPrepare(CIOCPConnect*, tagIOCPTHREADINFO*, tagIOCPBUSINESS*) override { return 1; }

    long OnBusinessProcess(tagIOCPTHREADINFO*, tagIOCPBUSINESS* business, BYTE) override {
        tagSKEPREQHEAD head;
        std::memcpy(&head, business->m_pReqBuf, sizeof head);
        if (head.m_wFuncID != 1) return -10;
        std::memcpy(business->m_pAnsBuf + kAnswerHead, business->m_pReqBuf + kRequestHead + head.m_cExtLen,
                    head.m_wRawLen);
        business->m_wAnsLength = head.m_wRawLen;
        return BPR_DONE;
    }
};

// Hands each finished connect and request to the main thread.
class Caller : public CVoraPeer {
public:
    explicit Caller(CVoraCliModel* model) : CVoraPeer(model, 1, 0, 0) {}
    std::promise<std::string> connected, answered;

    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) override {
        const bool ok = t->m_eFinState == VORA_FUNCSTATE_OK;
        if (t->m_eTransaction == VORA_TRANSACTION_CONNECT) connected.set_value(ok ? "connected" : "");
        if (t->m_eTransaction != VORA_TRANSACTION_TALKING) return;
        const bool unpacked = ok && UnpackAnswerGeneral(t, thread->m_abScratch);
        answered.set_value(unpacked ? std::string(reinterpret_cast<char*>(t->AnsBody()), t->AnsHead()->m_wRawLen)
                                    : "(failed)");
    }
};

// What a transaction gave, or "" when it takes longer than five seconds.
std::string Await(std::future<std::string>& outcome) {
    if (outcome.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return "";
    return outcome.get();
}

// A port that was free a moment ago.
WORD FreePort() {
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    closesocket(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

int main(int argc, char** argv) {
    // It takes no arguments: --help says so, anything else is refused.
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0;
        const char* fault = argv[1][0] == '-' ? "unknown or repeated option" : "unexpected argument";
        if (!help) std::fprintf(stderr, "hello: %s %s\n", fault, argv[1]);
        std::fputs("usage: hello [--help]\nRuns an echo server and a client on loopback and prints the answer.\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    SocketStartup();
    Echo server;
    const WORD ports[] = {FreePort()};
    server.SetLocalAddr("127.0.0.1");
    server.SetLocalPort(ports, 1);
    server.SetPendingConnectNum(4);
    server.SetMaxConnectNum(16);
    server.SetThreadParam(1, 1, 1);
    char error[512] = {};
    if (!server.Startup(error, sizeof error)) return std::fprintf(stderr, "server: %s\n", error), 1;

    auto* model = new CVoraCliModel(0, 2, 0);
    if (!model->Startup(error, sizeof error)) return std::fprintf(stderr, "client: %s\n", error), 1;
    auto* peer = new Caller(model);
    auto connected = peer->connected.get_future(), answered = peer->answered.get_future();
    peer->Connect("echo", "127.0.0.1", ports[0], 0, VORA_OBJT_NONE, nullptr);
    int status = 1;
    if (!Await(connected).empty()) {
        const std::string text = "hello";
        BYTE scratch[pavlet::wire::kScratchSize];
        // Null when the model's transaction pool is exhausted.
        tagSKEPTRANSACTION* t = peer->DbgAllocAppTalking(0, 1, 1, 0, VORA_ENCRYPT_NONE, __FILE__, __LINE__);
        if (t) {
            std::memcpy(t->m_pReqBuf + kRequestHead, text.data(), text.size());
            t->m_wReqBodyLength = static_cast<WORD>(text.size());
            peer->PackSendAndReleaseTalking(t, scratch, VORA_OBJT_NONE, nullptr);
            const std::string answer = Await(answered);
            std::printf("the server answered: %s\n", answer.c_str());
            status = answer == text ? 0 : 1;
        }
    }
    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, TRUE);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
    server.Shutdown(5);
    server.Clearup();
    SocketCleanup();
    return status;
}
