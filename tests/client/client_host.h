#pragma once

// What the client tests share: an echo server of the library's own, a peer that records what reaches it, blocking
// loopback helpers and scripted peers that play a proxy or a server byte by byte.

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pavlet/client/client_job.h"
#include "pavlet/client/peer.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"
#include "support/fixtures.h"

namespace pavlet::test {

// Function codes of the echo server.
enum : WORD { kEcho = 1, kKeys = 2, kSlow = 3 };

inline constexpr char kBlowfishKey[] = "blowfish key of the tests";
inline constexpr char kDesPhrase[] = "des pass phrase of the tests";

WORD FreePort();
// A blocking loopback connection, or INVALID_SOCKET.
SOCKET ConnectLoopback(WORD port);
SOCKET ListenLoopback(WORD* port, int backlog = 16);
bool SendAll(SOCKET socket, const std::string& bytes);
// Reads exactly `count` bytes; what came when the other side closed first.
std::string ReceiveExactly(SOCKET socket, size_t count);
std::string ReceiveUntil(SOCKET socket, const std::string& end);

class EchoServer : public CIOCPSvrModel {
public:
    EchoServer();
    ~EchoServer() override;
    // Starts on a free loopback port with the keys of the tests; session options as given.
    bool Start(const std::string& keyFile, BYTE cipherId = 0, BYTE hashId = 0, BYTE digestOfPlain = 1,
               BYTE digestOfCipher = 0);
    WORD port = 0;

protected:
    CIOCPConnect* CreateConnectionInst(DWORD index) override { return new CIOCPConnect(this, index); }
    void OnConnectionAccepted(CIOCPConnect*) override {}
    void OnConnectionRejected(tagIPV4, WORD, DWORD) override {}
    void OnConnectionDisconnected(CIOCPConnect*, DWORD, DWORD) override {}
    void OnConnectionReleased(CIOCPConnect*) override {}
    void OnConnectionPenalized(CIOCPConnect*, DWORD, DWORD, DWORD) override {}
    enumANSBUFSIZE GetBusinessAnsBufSize(CIOCPConnect*, BYTE*, DWORD, DWORD*) override { return ANSBUFSIZE_HUGE; }
    long OnBusinessPrepare(CIOCPConnect*, tagIOCPTHREADINFO*, tagIOCPBUSINESS*) override { return 1; }
    void OnBusinessBegin(tagIOCPBUSINESS*) override {}
    void OnBusinessRequestLog(tagIOCPBUSINESS*) override {}
    void OnBusinessAnswerLog(tagIOCPBUSINESS*) override {}
    long OnBusinessProcess(tagIOCPTHREADINFO* thread, tagIOCPBUSINESS* business, BYTE mode) override;
};

// What reached a peer's handler.
struct Delivered {
    enumSKEPTRANSACTIONTYPE type;
    enumSKEPFUNCSTATE state;
    enumSKEPERRKIND kind;
    ULONG code;
    ULONG userValue;
    bool unpacked;
    std::string body;
    WORD answerCode;
    bool answeredWhileSending;
};

class RecordingPeer : public CVoraPeer {
public:
    explicit RecordingPeer(CVoraCliModel* model, UINT compressMode = 0, UINT minCompress = 0)
        : CVoraPeer(model, 1, compressMode, minCompress) {}

    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) override;

    // Waits for the count of deliveries of that type; all of them.
    std::vector<Delivered> WaitFor(enumSKEPTRANSACTIONTYPE type, size_t count);
    std::vector<Delivered> All();
    // Connects and waits for the outcome.
    Delivered ConnectAndWait(const char* host, WORD port);
    // Sends a request to the own handler and returns its request id.
    ULONG Send(WORD function, const std::string& body, BYTE code = 0, ULONG userValue = 0);
    Delivered Call(WORD function, const std::string& body, BYTE code = 0);
    // Exchanges keys with the echo server, so that code 1 works.
    bool ExchangeKeys();

private:
    std::mutex m_lockSeen;
    std::condition_variable m_changed;
    std::vector<Delivered> m_seen;  // guarded by m_lockSeen
    std::vector<BYTE> m_scratch = std::vector<BYTE>(wire::kScratchSize);
};

// A model with its workers started, cleared and released at the end of the scope.
struct StartedModel {
    explicit StartedModel(ULONG threads = 2);
    ~StartedModel();
    CVoraCliModel* model;
};

// Accepts one connection on a free port and runs the script on it in a thread of its own.
class ScriptedPeer {
public:
    using Script = std::function<void(SOCKET)>;
    explicit ScriptedPeer(const Script& script);
    ~ScriptedPeer();
    WORD port = 0;

private:
    SOCKET m_listener;
    std::thread m_thread;
};

// Copies bytes both ways until either side closes.
void Pipe(SOCKET a, SOCKET b);

}  // namespace pavlet::test
