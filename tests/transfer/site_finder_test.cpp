// The site finder against scripted servers and proxies on loopback.

#include <atomic>
#include <cstring>
#include <memory>

#include "pavlet/platform/encoding.h"
#include "pavlet/transfer/site_finder.h"
#include "pavlet/wire/frames.h"
#include "pavlet/wire/proxy.h"
#include "transfer/scripted_peer.h"

namespace pavlet::test {
namespace {

using namespace std::string_literals;

// An answer frame with the body, compressed when asked.
std::string AnswerFrame(const std::string& body, bool compressed) {
    std::vector<BYTE> packed(pavlet::wire::kScratchSize);
    std::memcpy(packed.data(), body.data(), body.size());
    long length = static_cast<long>(body.size());
    if (compressed) {
        std::vector<BYTE> scratch(pavlet::wire::kScratchSize);
        length = pavlet::wire::CompressBody(packed.data(), static_cast<DWORD>(body.size()),
                                            static_cast<DWORD>(packed.size()), scratch.data());
    }
    tagSKEPANSHEAD head{};
    head.m_dwTag = VORA_ANSWER_TAG;
    head.m_cFlags = pavlet::wire::MakeFlags(0, compressed, 1);
    head.m_wPackedLen = static_cast<WORD>(length);
    head.m_wRawLen = static_cast<WORD>(body.size());
    return std::string(reinterpret_cast<const char*>(&head), sizeof head) +
           std::string(reinterpret_cast<const char*>(packed.data()), static_cast<size_t>(length));
}

// Probes with one request and one answer; the score is the site's user value.
class Finder : public CSiteFinder {
public:
    DWORD m_nWaitCount = 8;

protected:
    DWORD GetWaitCount() override { return m_nWaitCount; }
    int ProbeSite(tagFINDINFO* info) override {
        if (SendReq(info->m_hSocket, "ping", 4) != 0) return 0;
        BYTE answer[1024];
        const long length = RecvAns(info->m_hSocket, answer, sizeof answer);
        if (length != 16 + 5 || std::memcmp(answer + 16, "hello", 5) != 0) return 0;
        info->m_dwProbeValue2 = info->m_dwProbeValue3 = 1;
        return 1;
    }
    DWORD RateSite(tagSITE* site, tagFINDINFO*) override { return site->m_dwUserValue; }
};

class SiteFinderTest : public SocketsTest {
protected:
    static unsigned short ClosedPort() {
        unsigned short port = 0;
        closesocket(Listen(&port));
        return port;
    }
};

TEST_F(SiteFinderTest, ChoosesTheLowestScoreAndRecordsFailures) {
    ScriptedPeer plain({AnswerFrame("hello", false)});
    ScriptedPeer packed({AnswerFrame("hello", true)});
    ScriptedPeer unrated({AnswerFrame("hello", false)});
    ScriptedPeer silent({""});
    Finder finder;
    finder.SetTimeouts(7, 2, 8);
    finder.AddSites("127.0.0.1", ClosedPort(), 1);
    finder.AddSites("127.0.0.1", unrated.Port(), CSiteFinder::kNotRated);
    finder.AddSites("127.0.0.1", plain.Port(), 5);
    finder.AddSites("127.0.0.1", packed.Port(), 5);
    finder.AddSites("127.0.0.1", silent.Port(), 0);
    EXPECT_EQ(finder.FindNearSite(), 2) << "a tie goes to the lower index";
    const auto* refused = finder.GetFindInfo(0);
    EXPECT_EQ(refused->m_dwError, static_cast<DWORD>(WSAECONNREFUSED));
    EXPECT_STREQ(refused->m_szMessage, PAV_TEXT("不能连接到主站!"));
    EXPECT_TRUE(finder.GetFindInfo(3)->m_bUsable) << "compressed answers are unpacked";
    EXPECT_EQ(finder.GetFindInfo(1)->m_dwScore, CSiteFinder::kNotRated);
    EXPECT_FALSE(finder.GetFindInfo(4)->m_bUsable);
}

TEST_F(SiteFinderTest, StragglersAreWokenWithoutWaitingRounds) {
    ScriptedPeer mute({"x"});  // reads the request and never answers in full
    Finder finder;
    finder.m_nWaitCount = 0;
    finder.SetTimeouts(7, 30, 8);
    finder.AddSites("127.0.0.1", mute.Port(), 0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(finder.FindNearSite(), -1);
    EXPECT_LT(GetTickCount() - start, 5000u) << "the blocked probe was woken";
    EXPECT_FALSE(finder.GetFindInfo(0)->m_bUsable);
}

// Probes that take longer than the grace given to stragglers, so that only a site that was waited for counts.
class SlowFinder : public CSiteFinder {
public:
    std::atomic<int> m_nProbing{0};

protected:
    DWORD GetWaitCount() override { return kMaxSites; }
    int ProbeSite(tagFINDINFO* info) override {
        ++m_nProbing;
        Sleep(700);
        info->m_dwProbeValue2 = info->m_dwProbeValue3 = 1;
        return 1;
    }
    DWORD RateSite(tagSITE* site, tagFINDINFO*) override { return site->m_dwUserValue; }
};

TEST_F(SiteFinderTest, EverySiteOfAFullListIsWaitedFor) {
    unsigned short port = 0;
    const SOCKET listener = Listen(&port);  // the connections wait in its backlog; nobody needs to accept them
    auto finder = std::make_unique<SlowFinder>();
    finder->SetTimeouts(7, 7, 8);
    for (int i = 0; i < CSiteFinder::kMaxSites; ++i)
        ASSERT_EQ(finder->AddSites("127.0.0.1", port, i == 200 ? 1 : 1000 + static_cast<DWORD>(i)), 1);
    EXPECT_EQ(finder->FindNearSite(), 200);
    int usable = 0;
    for (int i = 0; i < CSiteFinder::kMaxSites; ++i) usable += finder->GetFindInfo(i)->m_bUsable;
    EXPECT_EQ(usable, CSiteFinder::kMaxSites);
    EXPECT_EQ(finder->m_nProbing.load(), CSiteFinder::kMaxSites);
    finder.reset();  // no site's thread may touch it from here on
    closesocket(listener);
}

TEST_F(SiteFinderTest, ProxyFailuresHaveTheirNumbers) {
    const struct {
        DWORD type;
        std::vector<std::string> replies;
        DWORD error;
        const char* message;
    } cases[] = {
        {VORA_PROXY_HTTP, {std::string(5000, 'a')}, 10302, PAV_TEXT("通过HTTP代理连接主站不成功!")},
        {VORA_PROXY_HTTP, {"HTTP/1.1 403 Forbidden\r\n\r\n"}, 10304, PAV_TEXT("通过HTTP代理连接主站不成功!")},
        {VORA_PROXY_SOCKS5, {"\x05\x02"s}, 10307, PAV_TEXT("通过SOCKS5代理连接主站不成功!")},
        {VORA_PROXY_SOCKS5,
         {"\x05\x00"s, "\x05\x00\x00\x04"s + std::string(8, '\0')},
         10301,
         PAV_TEXT("通过SOCKS5代理连接主站不成功!")},
        {VORA_PROXY_SOCKS4A, {"\x00\x5B\x00\x00\x00\x00\x00\x00"s}, 10304, PAV_TEXT("通过SOCKS4A代理连接主站不成功!")},
        {VORA_PROXY_RELAY, {"HTTP/1.1 502 No\r\n\r\n"}, 10304, PAV_TEXT("通过绿色通道连接主站不成功!")},
        {9, {}, 10301, PAV_TEXT("代理方式不支持!")},
    };
    for (const auto& c : cases) {
        ScriptedPeer proxy(c.replies);
        Finder finder;
        finder.SetTimeouts(7, 2, 8);
        finder.SetProxy(c.type, "127.0.0.1", proxy.Port(), 0, nullptr, nullptr);
        volatile SOCKET socket = INVALID_SOCKET;
        DWORD start = 0;
        DWORD error = 10300;
        char message[260];
        EXPECT_EQ(finder.DirectConnect(&socket, "10.0.0.1", 80, &start, &error, message, sizeof message), 0);
        EXPECT_EQ(error, c.error) << c.type;
        EXPECT_STREQ(message, c.message);
        closesocket(socket);
    }
}

TEST_F(SiteFinderTest, ProxyChainReachesTheSite) {
    // The first proxy speaks SOCKS5 towards the second, an HTTP proxy whose reply is followed by the site's bytes.
    ScriptedPeer chain(
        {"\x05\x00"s, "\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x50"s, "HTTP/1.1 200 Connection established\r\n\r\n"});
    Finder finder;
    finder.SetProxy(VORA_PROXY_SOCKS5, "127.0.0.1", chain.Port(), 0, nullptr, nullptr);
    finder.SetVornProxy(VORA_PROXY_HTTP, "127.0.0.2", 3128);
    volatile SOCKET socket = INVALID_SOCKET;
    DWORD start = 0;
    DWORD error = 10300;
    char message[260];
    EXPECT_EQ(finder.DirectConnect(&socket, "site.example", 8000, &start, &error, message, sizeof message), 1);
    closesocket(socket);
    const auto& read = chain.Read();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1], "\x05\x01\x00\x01\x7F\x00\x00\x02\x0C\x38"s) << "to the second proxy";
    EXPECT_EQ(read[2].rfind("CONNECT site.example:8000 HTTP/1.1\r\n", 0), 0u);
}

TEST_F(SiteFinderTest, ListAndFrameLimits) {
    Finder finder;
    for (int i = 0; i < CSiteFinder::kMaxSites; ++i) ASSERT_EQ(finder.AddSites("127.0.0.1", 1, 0), 1);
    EXPECT_EQ(finder.AddSites("127.0.0.1", 1, 0), 0);
    const auto [server, client] = Pair();
    BYTE small[15];
    EXPECT_EQ(finder.RecvAns(client, small, sizeof small), -1);
    EXPECT_EQ(WSAGetLastError(), 10319);
    closesocket(server);
    closesocket(client);
    BYTE buffer[8] = {1, 2, 3, 4, 5};
    EXPECT_EQ(CSiteFinder::RemoveResponse(buffer, 5, 2), 3);
    EXPECT_EQ(buffer[0], 3);
}

}  // namespace
}  // namespace pavlet::test
