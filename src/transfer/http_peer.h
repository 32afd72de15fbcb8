#pragma once

// One HTTP connection of the downloader, serving one range through the client engine in raw mode: it writes its own
// request and cuts the answer stream itself.

#include "pavlet/client/peer.h"
#include "pavlet/transfer/inet_socket.h"
#include "transfer/http_answer.h"

class CInetSocket::CHttpPeer : public CVoraPeer {
public:
    CHttpPeer(CInetSocket* owner, std::shared_ptr<tagOWNERLINK> link, long range, long slot);

    // Takes the URL; false when it cannot be split or has no host.
    bool SetUrl(const char* url, bool redirect, const tagINETJOB& job);
    void Start(const CInetSocket& owner);

    ULONG OnTransactionAnsSeparate(BYTE* data, ULONG length) override;
    tagSKEPTRANSACTION* OnTransactionReqExtract(tagSKEPTRANSACTION* receiveBuffer) override;
    void OnTransactionProcess(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* transaction) override;

    // The connection's fields; written on its own handler's thread only.
    std::shared_ptr<tagOWNERLINK> m_link;
    DWORD m_dwGeneration;
    long m_nRange;
    long m_nSlot;
    int m_nHops = 0;  // redirects followed to reach this URL
    char m_szUrl[2084] = {};
    char m_szScheme[32] = {}, m_szHost[256] = {}, m_szDirectory[2048] = {}, m_szPath[2048] = {};
    char m_szFile[2048] = {}, m_szFragment[2048] = {};
    unsigned short m_nPort = 80;
    char m_szReferer[2084] = {};
    int m_bAuth = 0;
    char m_szUser[128] = {}, m_szPassword[128] = {};
    char m_szFileName[260] = {}, m_szSwapName[260] = {};
    DWORD m_dwAskedOffset = 0;  // where the request's range starts
    bool m_bHeaderCut = false;  // the splitter has cut the header off; the receiving side's own
    bool m_bHeaderRecvd = false;
    pavlet::transfer::HttpHeader m_header = {};
    pavlet::transfer::ChunkDecoder m_chunks;
    bool m_bDone = false;  // the body ended as its length or coding said
    // When the connection last moved: its request went out or a piece came in; 0 before the request. Read by the
    // read watch on another thread.
    std::atomic<ULONGLONG> m_tmActive{0};

private:
    void SendRequest(CInetSocket* owner);
    void TakePiece(CInetSocket* owner, tagSKEPTRANSACTION* transaction);
};
