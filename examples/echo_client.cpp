// A small host of the client engine: it sends its text to an echo server, directly or through one or two proxies,
// plain, compressed or enciphered, and prints the answer's body.
//
//     echo_client --port 7000 --proxy socks5://user:secret@127.0.0.1:1080 --encrypt session --key-file k hello

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pavlet/client/peer.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/wire/frames.h"
#include "pavlet/wire/proxy.h"
#include "support/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: echo_client [--host H] --port N [--proxy URL]... [--encrypt none|session|blowfish|des]\n"
    "                   [--compress MIN] [--blowfish-key TEXT] [--des-key TEXT] [--key-file PATH] [--cipher ID]\n"
    "                   [--hash ID] [--digests plain|cipher|both|none] [--timeout MS] TEXT\n"
    "Sends TEXT (1 to 4000 bytes) to an echo server as function 1; --encrypt session first exchanges keys.\n"
    "--compress compresses requests of at least MIN bytes.\n"
    "--timeout bounds the connect, proxies included, and the wait for each answer (default 3000 ms).\n"
    "A proxy URL is http|socks4|socks4a|socks5|relay://[user:password@]host:port; at most two, the first nearest.\n"
    "Prints the answer's body; on failure the error's text goes to standard error and the status is 1.\n";

constexpr WORD kEcho = 1;
constexpr WORD kKeyExchange = 2;

struct Proxy {
    UINT type;
    std::string host;
    USHORT port;
    std::optional<std::string> user;
    std::string password;
};

std::optional<Proxy> ParseProxy(const std::string& url) {
    const std::vector<std::pair<std::string, UINT>> schemes = {{"http", VORA_PROXY_HTTP},
                                                               {"socks4", VORA_PROXY_SOCKS4},
                                                               {"socks4a", VORA_PROXY_SOCKS4A},
                                                               {"socks5", VORA_PROXY_SOCKS5},
                                                               {"relay", VORA_PROXY_RELAY}};
    const size_t separator = url.find("://");
    if (separator == std::string::npos) return std::nullopt;
    Proxy proxy{};
    bool known = false;
    for (const auto& [name, type] : schemes) {
        if (url.compare(0, separator, name) == 0 && name.size() == separator) proxy.type = type, known = true;
    }
    std::string rest = url.substr(separator + 3);
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        const size_t colon = credentials.find(':');
        proxy.user = credentials.substr(0, colon);
        proxy.password = colon == std::string::npos ? "" : credentials.substr(colon + 1);
        rest = rest.substr(at + 1);
    }
    const size_t colon = rest.rfind(':');
    if (!known || colon == std::string::npos || colon == 0) return std::nullopt;
    proxy.host = rest.substr(0, colon);
    const long port = std::strtol(rest.c_str() + colon + 1, nullptr, 10);
    if (port < 1 || port > 65535) return std::nullopt;
    proxy.port = static_cast<USHORT>(port);
    return proxy;
}

// A peer that keeps the last finished transaction for the main thread.
class EchoPeer : public CVoraPeer {
public:
    EchoPeer(CVoraCliModel* model, UINT compressMode, UINT minimum) : CVoraPeer(model, 1, compressMode, minimum) {}

    struct Outcome {
        enumSKEPERRKIND kind = VORA_ERRKIND_NONE;
        ULONG code = 0;
        bool ok = false;
        std::string body;
    };

    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) override {
        if (t->m_eTransaction != VORA_TRANSACTION_CONNECT && t->m_eTransaction != VORA_TRANSACTION_TALKING) return;
        Outcome outcome{t->m_eErrKind, t->m_nErrCode, t->m_eFinState == VORA_FUNCSTATE_OK, {}};
        if (outcome.ok && t->m_eTransaction == VORA_TRANSACTION_TALKING) {
            outcome.ok = UnpackAnswerGeneral(t, thread->m_abScratch) != 0;
            if (!outcome.ok) outcome = {VORA_ERRKIND_VORA, VORA_ERR_BADANSWER, false, {}};
            outcome.body.assign(reinterpret_cast<char*>(t->AnsBody()), outcome.ok ? t->AnsHead()->m_wRawLen : 0);
        }
        const std::lock_guard guard(m_lock);
        m_outcome = outcome;
        m_changed.notify_all();
    }

    Outcome Wait() {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_outcome.has_value(); });
        Outcome outcome = *m_outcome;
        m_outcome.reset();
        return outcome;
    }

    Outcome Call(WORD function, const std::string& body, BYTE code) {
        tagSKEPTRANSACTION* t = DbgAllocAppTalking(0, 1, function, 0, code, __FILE__, __LINE__);
        if (!t) return {VORA_ERRKIND_VORA, VORA_ERR_INTERNAL, false, {}};
        std::memcpy(t->m_pReqBuf + pavlet::wire::kRequestHead, body.data(), body.size());
        t->m_wReqBodyLength = static_cast<WORD>(body.size());
        PackSendAndReleaseTalking(t, m_scratch.data(), VORA_OBJT_NONE, nullptr);
        return Wait();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<Outcome> m_outcome;  // guarded by m_lock
    std::vector<BYTE> m_scratch = std::vector<BYTE>(pavlet::wire::kScratchSize);
};

int Fail(const EchoPeer::Outcome& outcome, const char* during) {
    char text[512];
    CVoraPeer::FormatErrorStr(outcome.kind, outcome.code, text, sizeof text);
    std::fprintf(stderr, "%s failed (%lu, %lu): %s\n", during, static_cast<unsigned long>(outcome.kind),
                 static_cast<unsigned long>(outcome.code), pavlet::Utf8FromAnsi(text).c_str());
    return 1;
}

// Sends the client's public key for the server to answer with the session key.
EchoPeer::Outcome ExchangeKeys(EchoPeer& peer) {
    BYTE blob[260];
    USHORT length = 0;
    if (!peer.ExchangePubKey(blob, &length, nullptr, nullptr)) return {VORA_ERRKIND_VORA, VORA_ERR_INTERNAL, false, {}};
    EchoPeer::Outcome answer = peer.Call(kKeyExchange, std::string(reinterpret_cast<char*>(blob), length), 0);
    if (!answer.ok) return answer;
    if (!peer.ExchangeSessionKey(reinterpret_cast<BYTE*>(answer.body.data()),
                                 static_cast<USHORT>(answer.body.size()))) {
        return {VORA_ERRKIND_VORA, VORA_ERR_APPLICATION, false, {}};
    }
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv, kUsage);
    const std::string host = line.Option("--host").value_or("127.0.0.1");
    const long port = line.Number("--port", 1, 65535, 0);
    std::vector<Proxy> proxies;
    while (const auto url = line.Option("--proxy")) {
        const auto proxy = ParseProxy(*url);
        if (!proxy) line.Refuse("not a proxy URL: " + *url);
        proxies.push_back(*proxy);
    }
    if (proxies.size() > 2) line.Refuse("at most two proxies");
    if (proxies.size() == 2 && proxies[1].user) line.Refuse("the second proxy takes no user and password");
    const int encrypt = line.Choice("--encrypt", {"none", "session", "blowfish", "des"}, 0);
    const long compressFrom = line.Number("--compress", 0, 65535, -1);
    const auto blowfishKey = line.Option("--blowfish-key");
    const auto desKey = line.Option("--des-key");
    const auto keyFile = line.Option("--key-file");
    const long cipher = line.Number("--cipher", 0, 9, 0);
    const long hash = line.Number("--hash", 0, 9, 0);
    const int digests = line.Choice("--digests", {"plain", "cipher", "both", "none"}, 0);
    const long timeout = line.Number("--timeout", 1, 600000, 3000);
    const std::vector<std::string> operands = line.Operands(1, 1);
    if (port == 0) line.Refuse("--port is needed");
    if (operands[0].empty() || operands[0].size() > 4000) line.Refuse("the text must have 1 to 4000 bytes");
    // Blowfish also carries the client's key in the key exchange.
    if ((encrypt == VORA_ENCRYPT_BLOWFISH || encrypt == VORA_ENCRYPT_SESSION) && !blowfishKey)
        line.Refuse("--encrypt blowfish and session need --blowfish-key");
    if (encrypt == VORA_ENCRYPT_DES3 && !desKey) line.Refuse("--encrypt des needs --des-key");

    SocketStartup();
    auto* model = new CVoraCliModel(0, 2, 0);
    // The sweep ends a request whose answer does not come within the time-out, so that no wait is without limit.
    model->SetUseHeartBeatThread(TRUE);
    model->SetTransactionTimeoutSweep(TRUE);
    char error[512] = {};
    if (!model->Startup(error, sizeof error)) {
        std::fprintf(stderr, "%s\n", pavlet::Utf8FromAnsi(error).c_str());
        return 1;
    }
    auto* peer =
        new EchoPeer(model, compressFrom >= 0 ? 1 : 0, compressFrom >= 0 ? static_cast<UINT>(compressFrom) : 0);
    peer->SetConnectTimeout(static_cast<UINT>(timeout));
    peer->SetTransactionTimeout(static_cast<UINT>(timeout));
    if (!proxies.empty()) {
        const Proxy& first = proxies[0];
        peer->SetProxy(first.type, first.host.c_str(), first.port, first.user.has_value(),
                       first.user.value_or("").c_str(), first.password.c_str());
    }
    if (proxies.size() == 2) peer->SetVornProxy(proxies[1].type, proxies[1].host.c_str(), proxies[1].port);
    if (blowfishKey) peer->SetBlowfishKey(blowfishKey->c_str());
    if (desKey) peer->SetDes3Key(desKey->c_str(), 3);
    const BYTE ofPlain = digests == 0 || digests == 2, ofCipher = digests == 1 || digests == 2;
    if (!peer->SetRSAOptions(2, static_cast<BYTE>(cipher), 3, ofPlain, ofCipher, static_cast<BYTE>(hash),
                             keyFile ? keyFile->c_str() : nullptr)) {
        std::fprintf(stderr, "echo_client: the key file %s could not be written\n", keyFile ? keyFile->c_str() : "");
        return 1;
    }
    if (!keyFile) peer->GenClientRsaKey();

    int status = 0;
    peer->Connect("echo", host.c_str(), static_cast<USHORT>(port), 0, VORA_OBJT_NONE, nullptr);
    EchoPeer::Outcome outcome = peer->Wait();
    if (!outcome.ok) status = Fail(outcome, "connecting");
    if (status == 0 && encrypt == VORA_ENCRYPT_SESSION) {
        outcome = ExchangeKeys(*peer);
        if (!outcome.ok) status = Fail(outcome, "the key exchange");
    }
    if (status == 0) {
        outcome = peer->Call(kEcho, operands[0], static_cast<BYTE>(encrypt));
        if (outcome.ok) {
            std::printf("%s\n", outcome.body.c_str());
        } else {
            status = Fail(outcome, "the request");
        }
    }
    peer->ClosePeer(VORA_ERRKIND_VORA, VORA_ERR_USERCLOSED, TRUE);
    peer->DbgReleasePeerInstance(__FILE__, __LINE__);
    model->Clearup();
    model->DbgReleaseCliModel(__FILE__, __LINE__);
    SocketCleanup();
    return status;
}
