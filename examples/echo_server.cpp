// A small host of the server model: it answers function 1 with the request's body, performs the key exchange of
// function 2, and refuses every other function.
//
//     echo_server --port 0 --threads 2 --dispatch inline --blowfish-key secret

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "pavlet/server/iocp_svr_model.h"
#include "pavlet/wire/frames.h"
#include "support/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: echo_server [--port N] [--threads N] [--dispatch inline|core|work] [--max-connections N]\n"
    "                   [--blowfish-key TEXT] [--des-key TEXT] [--key-file PATH] [--cipher ID] [--hash ID]\n"
    "                   [--digests plain|cipher|both|none] [--log PREFIX]\n"
    "Listens on 127.0.0.1 (on a free port when N is 0, the default) and prints \"listening on PORT\". Function 1\n"
    "answers with the request's body, function 2 performs the RSA key exchange with the key file's key; every\n"
    "other function is refused. Runs until interrupted; --log writes closes, refusals and texts to PREFIX files.\n";

constexpr WORD kEcho = 1;
constexpr WORD kKeyExchange = 2;
constexpr long kNotSupported = -10;
constexpr long kKeyExchangeFailed = -12;

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// Writes the records that a person reads: closes, refusals and texts.
class FileLog : public CLoggerSvc {
public:
    explicit FileLog(const std::string& prefix) : m_writer(FALSE, prefix.c_str(), "log", TRUE, 64) {}

    void OnLogRecord(DWORD type, LONGLONG, void* record) override {
        if (type == LOG_CONNECT_CLOSE) {
            const auto* close = static_cast<const tagLOGCONNECTCLOSE*>(record);
            m_writer.WriteString("close %lu cause %lu error %ld\r\n", close->m_dwConnectID, close->m_dwCause,
                                 static_cast<LONG>(close->m_dwError));
        } else if (type == LOG_RAWIP_REJECT) {
            m_writer.WriteString("refused a peer\r\n");
        } else if (type < LOG_RAWIP_REJECT) {
            m_writer.WriteString("%s\r\n", static_cast<const char*>(record));
        }
    }

private:
    CLoggerTxtWrite m_writer;
};

class EchoServer : public CIOCPSvrModel {
public:
    EchoServer(CLoggerSvc* log, DWORD dispatch) : CIOCPSvrModel(1, log, 1), m_dispatch(dispatch) {}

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

    // An echo answers with the request's plain body, which a compressed request carries in fewer bytes, and the
    // answer's packing needs room for two digests and a cipher's padding; everything else fits the smallest class.
    enumANSBUFSIZE GetBusinessAnsBufSize(CIOCPConnect*, BYTE* request, DWORD size, DWORD*) override {
        DWORD body = size;
        if (size >= pavlet::wire::kRequestHead) {
            tagSKEPREQHEAD head;
            std::memcpy(&head, request, sizeof head);
            body = std::max<DWORD>(size, head.m_wRawLen);
        }
        const DWORD needed = body + pavlet::wire::kAnswerHead + 2 * pavlet::wire::kMaxDigest + pavlet::wire::kDesBlock;
        for (DWORD size_class = ANSBUFSIZE_SMALL; size_class < ANSBUFSIZE_HUGE; ++size_class) {
            if (needed <= GetAnsBufSize(size_class)) return static_cast<enumANSBUFSIZE>(size_class);
        }
        return ANSBUFSIZE_HUGE;
    }

    long OnBusinessPrepare(CIOCPConnect*, tagIOCPTHREADINFO*, tagIOCPBUSINESS* business) override {
        business->m_dwFlags = (business->m_dwFlags & ~IOCPBF_DISPATCH_MASK) | m_dispatch;
        return 1;
    }

    long OnBusinessProcess(tagIOCPTHREADINFO*, tagIOCPBUSINESS* business, BYTE) override {
        tagSKEPREQHEAD head;
        std::memcpy(&head, business->m_pReqBuf, sizeof head);
        BYTE* body = business->m_pReqBuf + pavlet::wire::kRequestHead + head.m_cExtLen;
        BYTE* answer = business->m_pAnsBuf + pavlet::wire::kAnswerHead;
        if (head.m_wFuncID == kEcho) {
            // The plain body, without the padding of Blowfish or DES.
            std::memcpy(answer, body, head.m_wRawLen);
            business->m_wAnsLength = head.m_wRawLen;
            return BPR_DONE;
        }
        if (head.m_wFuncID == kKeyExchange) return ExchangeKey(business, body, head.m_wRawLen, answer);
        return kNotSupported;
    }

private:
    // The body is the client's 260-byte key blob, optionally followed by its signature.
    long ExchangeKey(tagIOCPBUSINESS* business, BYTE* body, WORD length, BYTE* answer) {
        constexpr int kBlob = 260;
        if (length < kBlob) return kKeyExchangeFailed;
        CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
        if (!connect) return kKeyExchangeFailed;
        WORD keyLength = 0;
        const BYTE* signature = length > kBlob ? body + kBlob : nullptr;
        const int exchanged = connect->ExchangeSessionKey(body, kBlob, signature, length - kBlob, answer, &keyLength);
        DbgReleaseConnection(connect, __FILE__, __LINE__);
        if (!exchanged) return kKeyExchangeFailed;
        business->m_wAnsLength = keyLength;
        return BPR_DONE;
    }

    const DWORD m_dispatch;
};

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

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv, kUsage);
    const long port = line.Number("--port", 0, 65535, 0);
    const long threads = line.Number("--threads", 1, 64, 2);
    const int dispatch = line.Choice("--dispatch", {"inline", "core", "work"}, 0);
    const long maxConnections = line.Number("--max-connections", 1, 1000000, 1024);
    const auto blowfishKey = line.Option("--blowfish-key");
    const auto desKey = line.Option("--des-key");
    const auto keyFile = line.Option("--key-file");
    // -1 for an option that was not given.
    const long cipherGiven = line.Number("--cipher", 0, 9, -1);
    const long hashGiven = line.Number("--hash", 0, 9, -1);
    const int digestsGiven = line.Choice("--digests", {"plain", "cipher", "both", "none"}, -1);
    const auto logPrefix = line.Option("--log");
    line.Operands(0, 0);
    // The session options belong to the key exchange, which needs the server's key pair.
    if (!keyFile && (cipherGiven >= 0 || hashGiven >= 0 || digestsGiven >= 0))
        line.Refuse("--cipher, --hash and --digests need --key-file");
    const long cipher = cipherGiven < 0 ? 0 : cipherGiven, hash = hashGiven < 0 ? 0 : hashGiven;
    const int digests = digestsGiven < 0 ? 0 : digestsGiven;

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    std::unique_ptr<FileLog> log = logPrefix ? std::make_unique<FileLog>(*logPrefix) : nullptr;
    const DWORD dispatchFlags[3] = {IOCPBF_INLINE, IOCPBF_CORE, 0x40};
    EchoServer server(log.get(), dispatchFlags[dispatch]);

    const WORD ports[1] = {port ? static_cast<WORD>(port) : FreePort()};
    server.SetLocalAddr("127.0.0.1");
    server.SetLocalPort(ports, 1);
    server.SetPendingConnectNum(32);
    server.SetMaxConnectNum(static_cast<DWORD>(maxConnections));
    server.SetThreadParam(static_cast<DWORD>(threads), static_cast<DWORD>(threads), static_cast<DWORD>(threads));
    if (blowfishKey) server.SetBlowfishKey(blowfishKey->c_str());
    if (desKey) server.SetDes3Key(desKey->c_str(), 3);
    if (keyFile) {
        const BYTE ofPlain = digests == 0 || digests == 2, ofCipher = digests == 1 || digests == 2;
        if (!server.SetRSAOptions(2, static_cast<BYTE>(cipher), 3, ofPlain, ofCipher, static_cast<BYTE>(hash),
                                  keyFile->c_str())) {
            std::fprintf(stderr, "echo_server: the key file %s could not be written\n", keyFile->c_str());
            return 1;
        }
    }

    char error[512] = {};
    if (!server.Startup(error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on %u\n", ports[0]);
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Shutdown(5);
    server.Clearup();
    WSACleanup();
    return 0;
}
