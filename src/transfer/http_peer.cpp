// The downloader's HTTP connection: its URL, its request and the cutting of its answer stream.

#include "transfer/http_peer.h"

#include <algorithm>
#include <cstring>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_encoding.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/foundation/url.h"
#include "transfer/inet_record.h"

namespace {

// The received bytes that may wait for their write on each connection, as whole answers of the model, and never
// fewer than two answers so that one can be received while another is written.
constexpr ULONG kReceiveBudget = 512 << 10;

void Append(char* buffer, ULONG size, const char* format, const char* text) {
    SafeAppendSprintf(buffer, static_cast<int>(size), format, text);
}

}  // namespace

CInetSocket::CHttpPeer::CHttpPeer(CInetSocket* owner, std::shared_ptr<tagOWNERLINK> link, long range, long slot)
    : CVoraPeer(owner->m_pCliModel, 0, 0, 0),
      m_link(std::move(link)),
      m_dwGeneration(owner->m_job.m_dwGeneration),
      m_nRange(range),
      m_nSlot(slot) {}

bool CInetSocket::CHttpPeer::SetUrl(const char* url, bool redirect, const tagINETJOB& job) {
    SafeSprintf(m_szUrl, sizeof m_szUrl, "%s", url);
    StrTrim(m_szUrl);
    DWORD hasUser = 0;
    char user[128] = {}, password[128] = {};
    if (SplitUrl(m_szUrl, m_szScheme, m_szHost, &m_nPort, m_szDirectory, m_szPath, m_szFile, m_szFragment, &hasUser,
                 user, password) != 0 ||
        !m_szHost[0])
        return false;
    const bool own = !redirect;
    if (own && job.m_szReferer[0]) {
        SafeSprintf(m_szReferer, sizeof m_szReferer, "%s", job.m_szReferer);
    } else {
        SafeSprintf(m_szReferer, sizeof m_szReferer, "%s%s%s", m_szScheme, m_szHost, m_szDirectory);
    }
    if (own && job.m_bUseCredentials) {
        m_bAuth = job.m_szUser[0] != '\0';
        SafeSprintf(m_szUser, sizeof m_szUser, "%s", job.m_szUser);
        SafeSprintf(m_szPassword, sizeof m_szPassword, "%s", job.m_szPassword);
    } else {
        m_bAuth = hasUser != 0;
        SafeSprintf(m_szUser, sizeof m_szUser, "%s", user);
        SafeSprintf(m_szPassword, sizeof m_szPassword, "%s", password);
    }
    SafeSprintf(m_szFileName, sizeof m_szFileName, "%s", job.m_szFileName[0] ? job.m_szFileName : m_szFile);
    StrTrim(m_szFileName);
    UrlDecodeInPlace(m_szFileName);
    // A name that would lead out of the folder is no name: the downloader then picks one.
    if (!pavlet::transfer::IsPlainFileName(m_szFileName)) m_szFileName[0] = '\0';
    if (m_szFileName[0]) SafeSprintf(m_szSwapName, sizeof m_szSwapName, "%s%s", m_szFileName, kInetSwapSuffix);
    return true;
}

void CInetSocket::CHttpPeer::Start(const CInetSocket& owner) {
    SetProxy(owner.m_nProxyType, owner.m_szProxyHost, owner.m_nProxyPort, owner.m_bProxyAuth, owner.m_szProxyUser,
             owner.m_szProxyPassword);
    SetConnectTimeout(static_cast<UINT>(owner.m_nConnectTimeout));
    SetSingleThreadMode(TRUE);
    // Pieces that wait for the disk hold the server back rather than piling up in memory.
    SetReceiveWindow(std::max<ULONG>(2, kReceiveBudget / GetCliModel()->GetAnsBufSize()));
    Connect(m_szHost, m_szHost, m_nPort, 0, VORA_OBJT_NONE, nullptr);
}

void CInetSocket::CHttpPeer::SendRequest(CInetSocket* owner) {
    tagSKEPTRANSACTION* t = DbgAllocRawTalking(0, __FILE__, __LINE__);
    if (!t) return owner->FailPeer(this, INET_ERR_SENDREQUEST);
    const ULONG size = GetCliModel()->GetReqBufSize();
    char* text = reinterpret_cast<char*>(t->m_pReqBuf);
    text[0] = '\0';
    DWORD offset = 0, length = 0;
    if (m_nRange >= 0) {
        offset = owner->m_job.m_adwOffset[m_nRange];
        const DWORD left = owner->m_job.m_adwRemainder[m_nRange];
        length = left == kInetUnknown ? 0 : left;
    }
    m_dwAskedOffset = offset;
    Append(text, size, "GET %s HTTP/1.1\r\n", m_szPath);
    // The text shown to the host carries the request with its credentials masked.
    char shown[8192];
    SafeSprintf(shown, sizeof shown, "%s", text);
    if (m_bAuth) {
        char joined[2048], encoded[2800];
        SafeSprintf(joined, sizeof joined, "%s:%s", m_szUser, m_szPassword);
        Base64Encode(joined, -1, encoded, sizeof encoded);
        Append(text, size, "Authorization: Basic %s\r\n", encoded);
        Append(shown, sizeof shown, "%s", "Authorization: Basic ********\r\n");
    }
    char lines[6000];
    SafeSprintf(lines, sizeof lines, "Host: %s\r\nAccept: */*\r\nUser-Agent: %s\r\n", m_szHost, owner->m_szUserAgent);
    if (m_szReferer[0]) SafeAppendSprintf(lines, sizeof lines, "Referer: %s\r\n", m_szReferer);
    // Offsets are unsigned: beyond 2 GiB they must not turn negative.
    if (length == 0) {
        SafeAppendSprintf(lines, sizeof lines, "Range: bytes=%lu-\r\n", static_cast<unsigned long>(offset));
    } else {
        SafeAppendSprintf(lines, sizeof lines, "Range: bytes=%lu-%lu\r\n", static_cast<unsigned long>(offset),
                          static_cast<unsigned long>(offset + length - 1));
    }
    SafeAppendSprintf(lines, sizeof lines, "%s",
                      "Pragma: no-cache\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n\r\n");
    Append(text, size, "%s", lines);
    Append(shown, sizeof shown, "%s", lines);
    t->m_nReqLength = static_cast<ULONG>(std::strlen(text));
    owner->OnInetStatusChanged(m_nSlot, shown);
    m_tmActive = GetTickCount64();
    SendAndReleaseTalking(t, VORA_OBJT_NONE, nullptr);
}

ULONG CInetSocket::CHttpPeer::OnTransactionAnsSeparate(BYTE* data, ULONG length) {
    const ULONG room = GetCliModel()->GetAnsBufSize() - 1;
    if (length == 0) return room;
    if (m_bHeaderCut) return length;
    for (ULONG i = 3; i < length; ++i)
        if (data[i] == '\n' && data[i - 1] == '\r' && data[i - 2] == '\n' && data[i - 3] == '\r') return i + 1;
    return length < room ? room : 0;
}

tagSKEPTRANSACTION* CInetSocket::CHttpPeer::OnTransactionReqExtract(tagSKEPTRANSACTION*) {
    // The cutting runs ahead of the delivery: from here on every piece is body, whenever the header is handled.
    if (m_bHeaderCut) return nullptr;
    m_bHeaderCut = true;
    TListPtr* sent = GetHasSentList();
    if (sent->IsEmpty()) return nullptr;
    return static_cast<tagSKEPTRANSACTION*>(sent->RemoveHead());
}

void CInetSocket::CHttpPeer::TakePiece(CInetSocket* owner, tagSKEPTRANSACTION* t) {
    BYTE* piece = t->m_pAnsBuf;
    const ULONG length = t->m_nAnsLength;
    if (!m_bHeaderRecvd) {
        m_bHeaderRecvd = true;
        piece[length < GetCliModel()->GetAnsBufSize() ? length : length - 1] = '\0';
        return owner->HandleHttpHeaderRecvd(this, reinterpret_cast<const char*>(piece), static_cast<long>(length));
    }
    if (m_bDone) return;
    if (!m_header.m_bChunked) {
        owner->HandleHttpDataRecvd(this, piece, length);
        return;
    }
    size_t used = 0;
    const auto state = m_chunks.Feed(
        piece, length,
        [&](const BYTE* data, size_t count) {
            owner->HandleHttpDataRecvd(this, data, static_cast<DWORD>(count));
            return true;
        },
        &used);
    if (state == pavlet::transfer::ChunkDecoder::State::kBroken) return owner->FailPeer(this, INET_ERR_BADANSWER);
    if (state == pavlet::transfer::ChunkDecoder::State::kDone) {
        m_bDone = true;
        owner->HandleHttpBodyEnded(this);
    }
}

void CInetSocket::CHttpPeer::OnTransactionProcess(tagSKEPTHREADINFO*, tagSKEPTRANSACTION* t) {
    // The owner may be gone or going; a handler that entered keeps it until it leaves.
    m_link->m_nInside.fetch_add(1);
    CInetSocket* owner = m_link->m_pOwner.load();
    if (owner) {
        const bool good = t->m_eFinState == VORA_FUNCSTATE_OK;
        switch (t->m_eTransaction) {
            case VORA_TRANSACTION_PEERLOST:
                owner->HandleHttpPeerLost(this, t->m_eErrKind, t->m_nErrCode);
                break;
            case VORA_TRANSACTION_CONNECT:
                if (good) {
                    SendRequest(owner);
                } else {
                    owner->HandleHttpPeerLost(this, t->m_eErrKind, t->m_nErrCode);
                }
                break;
            case VORA_TRANSACTION_TALKING:
            case VORA_TRANSACTION_PUSH:
                // Pieces that arrived before the connection closed are marked undelivered, but their bytes are whole.
                if ((good || t->m_eFinState == VORA_FUNCSTATE_UNDELIVERED) && t->m_nAnsLength) {
                    m_tmActive = GetTickCount64();
                    TakePiece(owner, t);
                }
                break;
            default:
                break;
        }
    }
    m_link->m_nInside.fetch_sub(1);
}
