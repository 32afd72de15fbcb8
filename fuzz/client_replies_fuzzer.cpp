// Drives what a client reads from the network: proxy replies of every kind, and answer frames through unpacking
// with every key the peer can hold. The first byte picks the reader; the rest is what arrived.

#include <cstdint>
#include <cstring>
#include <vector>

#include "pavlet/client/peer.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/wire/proxy.h"

namespace {

class FuzzPeer : public CVoraPeer {
public:
    explicit FuzzPeer(CVoraCliModel* model) : CVoraPeer(model, 1, 2, 0) {}
    void OnTransactionProcess(tagSKEPTHREADINFO*, tagSKEPTRANSACTION*) override {}
};

struct Client {
    Client() : model(new CVoraCliModel(0, 1, 0)) {
        char error[256];
        model->Startup(error, sizeof error);
        peer = new FuzzPeer(model);
        peer->SetBlowfishKey("fuzz");
        peer->SetDes3Key("fuzz", 3);
        peer->SetRSAOptions(0, 9, 3, 1, 1, 1, nullptr);
        peer->GenClientRsaKey();
        // A session key, so that code 1 is deciphered too.
        std::vector<BYTE> key(64, 'k');
        key.resize(256);
        const long length = peer->RSAEncryptClient(key.data(), 16);
        peer->ExchangeSessionKey(key.data(), static_cast<USHORT>(length));
    }
    CVoraCliModel* model;
    FuzzPeer* peer;
    std::vector<BYTE> scratch = std::vector<BYTE>(pavlet::wire::kScratchSize);
};

void ReadReply(uint8_t kind, const uint8_t* data, size_t size) {
    // A block of exactly the size, so that a read past it is caught.
    std::vector<BYTE> held(data, data + size);
    const auto reply = pavlet::wire::ReadProxyReply(static_cast<pavlet::wire::ProxyReplyKind>(kind), held.data(),
                                                    static_cast<DWORD>(held.size()));
    if (reply.verdict != pavlet::wire::ProxyVerdict::kIncomplete &&
        reply.verdict != pavlet::wire::ProxyVerdict::kIpv6Address && reply.length > size) {
        __builtin_trap();
    }
}

void Unpack(Client& client, const uint8_t* data, size_t size) {
    tagSKEPTRANSACTION* t = client.model->DbgAllocTransaction(0, VORA_TRANSACTION_PUSH, 0, __FILE__, __LINE__);
    if (!t) return;
    const size_t taken = std::min<size_t>(size, client.model->GetAnsBufSize());
    std::memcpy(t->m_pAnsBuf, data, taken);
    const ULONG frame = client.peer->OnTransactionAnsSeparate(t->m_pAnsBuf, static_cast<ULONG>(taken));
    t->m_nAnsLength = static_cast<ULONG>(std::min<size_t>(frame, taken));
    if (frame <= taken && client.peer->UnpackAnswerGeneral(t, client.scratch.data())) {
        const tagSKEPANSHEAD* head = t->AnsHead();
        if (pavlet::wire::kAnswerHead + head->m_wRawLen > client.model->GetAnsBufSize()) __builtin_trap();
    }
    client.model->DbgReleaseVoraOvl(t, __FILE__, __LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Client client;
    if (size < 1) return 0;
    const uint8_t selector = data[0] % 8;
    if (selector < 6) {
        ReadReply(selector, data + 1, size - 1);
    } else {
        Unpack(client, data + 1, size - 1);
    }
    return 0;
}
