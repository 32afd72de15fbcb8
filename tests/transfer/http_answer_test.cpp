// The reading of answer headers, the chunked coding and the checks of swap file records.

#include <cstdlib>
#include <cstring>
#include <string>

#include "pavlet/client/peer.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/transfer/inet_socket.h"
#include "support/fixtures.h"
#include "transfer/http_answer.h"
#include "transfer/inet_record.h"
#include "transfer/time_zone.h"

namespace pavlet::test {
namespace {

using pavlet::transfer::ChunkDecoder;
using pavlet::transfer::HttpHeader;

HttpHeader Parse(const std::string& text, bool* parsed = nullptr) {
    HttpHeader header;
    const bool ok = pavlet::transfer::ParseHttpHeader(text.data(), text.size(), &header);
    if (parsed) *parsed = ok;
    return header;
}

TEST(HttpAnswerTest, HeadersGiveStatusSizeAndTime) {
    bool parsed = false;
    HttpHeader header = Parse(
        "HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 2-3/10\r\nContent-Length: 2\r\n"
        "Last-Modified: Wed, 28 Jul 2010 14:05:09 GMT\r\nLOCATION:  /x \r\n\r\n",
        &parsed);
    ASSERT_TRUE(parsed);
    EXPECT_STREQ(header.m_szProtocol, "HTTP");
    EXPECT_STREQ(header.m_szVersion, "1.1");
    EXPECT_EQ(header.m_nStatus, 206);
    EXPECT_STREQ(header.m_szReason, "Partial Content");
    EXPECT_EQ(header.TotalSize(), 10u);
    EXPECT_EQ(header.m_dwRangeFirst, 2u);
    EXPECT_EQ(header.m_tModified, 1280325909) << "UTC in every zone";
    EXPECT_STREQ(header.m_szLocation, "/x");

    EXPECT_EQ(Parse("HTTP/1.0 200 OK\r\n\r\n").TotalSize(), kInetUnknown);
    EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n").TotalSize(), kInetUnknown)
        << "beyond 32 bits";
    EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n").TotalSize(), 3000000000u);
    EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n").TotalSize(),
              kInetUnknown);
    Parse("garbage\r\n\r\n", &parsed);
    EXPECT_FALSE(parsed);
    Parse("HTTP/1.1 abc\r\n\r\n", &parsed);
    EXPECT_FALSE(parsed);
}

// Zones whose offset moved since (Caracas, Pyongyang), half and three-quarter hours, daylight saving on either side
// of the equator: the server's UTC time stays what it is, and so does the file's.
TEST(HttpAnswerTest, DatesAreUtcInEveryTimeZone) {
    const struct {
        const char* date;
        LONG seconds;
    } dates[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
        {"Wednesday, 28-Jul-10 14:05:09 GMT", 1280325909},
        {"Sun Jan  4 23:59:60 2009", 1231113600},
        {"Thu, 29 Feb 2024 00:00:01 GMT", 1709164801},
        {"Tue, 19 Jan 2038 03:14:07 GMT", 0x7FFFFFFF},
        {"Tue, 19 Jan 2038 03:14:08 GMT", 0},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wed, 21 Foo 2015 07:28:00 GMT", 0},
        {"Wed, 21 Oct 2015 25:28:00 GMT", 0},
        {"Wed, 21 Oct 2015 07:28 GMT", 0},
        {"", 0},
    };
    TempFolder folder;
    const std::string path = folder.Write("t.bin", "x");
    for (const char* zone : {"UTC0", "America/New_York", "America/Caracas", "Asia/Pyongyang", "Asia/Shanghai",
                             "Australia/Lord_Howe", "Pacific/Chatham", "<+1345>-13:45", "EST5EDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        const TimeZone scope(zone);
        for (const auto& d : dates) {
            EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nLast-Modified: " + std::string(d.date) + "\r\n\r\n").m_tModified,
                      d.seconds)
                << d.date;
        }
        ASSERT_EQ(CInetSocket::SetFileLastModifyTime(path.c_str(), 1445412480), 1);
        EXPECT_EQ(CInetSocket::GetFileTimeSize(path.c_str(), nullptr), 1445412480);
    }
}

TEST(HttpAnswerTest, ContentRanges) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"bytes 0-9/10", true}, {"bytes 0-10/10", false},         {"bytes 5-4/10", false}, {"bytes0-9/10", false},
        {"bytes 0-9", false},   {"bytes 0-9/99999999999", false}, {"bytes -9/10", false},
    };
    for (const auto& c : cases) {
        DWORD first, last, total;
        EXPECT_EQ(CInetSocket::ContentRangeFromString(c.text, &first, &last, &total), c.ok ? 1 : 0) << c.text;
    }
}

// Feeds the text in pieces of the step's size; the decoded body and the last state.
std::pair<std::string, ChunkDecoder::State> Decode(const std::string& text, size_t step, size_t* used = nullptr) {
    ChunkDecoder decoder;
    std::string body;
    size_t total = 0;
    for (size_t at = 0; at < text.size() && decoder.GetState() == ChunkDecoder::State::kMore; at += step) {
        size_t taken = 0;
        decoder.Feed(
            reinterpret_cast<const BYTE*>(text.data()) + at, std::min(step, text.size() - at),
            [&](const BYTE* data, size_t length) {
                body.append(reinterpret_cast<const char*>(data), length);
                return true;
            },
            &taken);
        total += taken;
    }
    if (used) *used = total;
    return {body, decoder.GetState()};
}

TEST(HttpAnswerTest, ChunkedBodiesAreCompleteOnlyWithTheirLastChunk) {
    const std::string whole = "5;name=x\r\nhello\r\nA\r\n, chunked!\r\n0\r\nTrailer: 1\r\n\r\nNEXT";
    for (const size_t step : {size_t{1}, size_t{3}, whole.size()}) {
        size_t used = 0;
        const auto [body, state] = Decode(whole, step, &used);
        EXPECT_EQ(body, "hello, chunked!");
        EXPECT_EQ(state, ChunkDecoder::State::kDone);
        EXPECT_EQ(used, whole.size() - 4) << "what follows the body is not taken";
    }
    EXPECT_EQ(Decode("5\r\nhello\r\n", 4).second, ChunkDecoder::State::kMore) << "no last chunk yet";
    for (const char* broken : {"x\r\n", "5\r\nhelloXX", "123456789\r\n", "\r\n", "5\nhello"})
        EXPECT_EQ(Decode(broken, 2).second, ChunkDecoder::State::kBroken) << broken;
}

tagINETJOB SoundJob() {
    tagINETJOB job{};
    std::strcpy(job.m_szSaveName, "file.zip");
    std::strcpy(job.m_szSwapName, "file.zip.dn!");
    job.m_dwTotalSize = 10;
    job.m_adwOffset[0] = 2;
    job.m_adwRemainder[0] = 3;
    job.m_adwOffset[1] = 5;
    job.m_adwRemainder[1] = 5;
    return job;
}

TEST(HttpAnswerTest, SwapRecordsAreCheckedBeforeUse) {
    const ULONGLONG length = 10 + sizeof(tagINETJOB);
    EXPECT_TRUE(pavlet::transfer::IsSoundJobRecord(SoundJob(), length));
    EXPECT_FALSE(pavlet::transfer::IsSoundJobRecord(SoundJob(), length + 1)) << "length must match";
    tagINETJOB job = SoundJob();
    std::memset(job.m_szUrl, 'a', sizeof job.m_szUrl);
    EXPECT_FALSE(pavlet::transfer::IsSoundJobRecord(job, length)) << "unterminated text";
    for (const char* name : {"../evil", "..", "a/b", "c:\\x", ""}) {
        job = SoundJob();
        std::strcpy(job.m_szSaveName, name);
        EXPECT_FALSE(pavlet::transfer::IsSoundJobRecord(job, length)) << name;
    }
    job = SoundJob();
    job.m_adwRemainder[1] = 6;
    EXPECT_FALSE(pavlet::transfer::IsSoundJobRecord(job, length)) << "a range past the end";
    job = SoundJob();
    job.m_adwOffset[3] = 0xFFFFFFF0;
    job.m_adwRemainder[3] = 0x20;
    EXPECT_FALSE(pavlet::transfer::IsSoundJobRecord(job, length)) << "no wrap-around";

    TempFolder folder;
    job = SoundJob();
    const std::string swap = folder.Write(
        "file.zip.dn!", std::string(10, 'd') + std::string(reinterpret_cast<const char*>(&job), sizeof job));
    CInetSocket inet(nullptr, 1);
    tagINETJOB loaded;
    ASSERT_EQ(inet.InetLoadJob(swap.c_str(), &loaded), 1);
    EXPECT_EQ(loaded.m_adwRemainder[1], 5u);
    folder.Write("short.dn!", std::string(9, 'd') + std::string(reinterpret_cast<const char*>(&job), sizeof job));
    EXPECT_EQ(inet.InetLoadJob(folder.Path("short.dn!").c_str(), &loaded), 0);
    EXPECT_EQ(loaded.m_dwTotalSize, 0u) << "a refused record is zeroed";
    EXPECT_EQ(inet.InetLoadJob(folder.Path("missing").c_str(), &loaded), 0);
}

// The record follows the file's last byte, so where its progress meets a page boundary depends on the file's size.
TEST(HttpAnswerTest, TheRangeWhoseNumberCrossesAPageIsFound) {
    const struct {
        DWORD total;
        long range;
    } cases[] = {
        {(6u << 20) + 610, 0},   // the first offset
        {(6u << 20) + 606, 1},   // the second offset
        {4096 * 1000 + 199, 3},  // the fourth remainder
        {6u << 20, -1},          // the boundary falls between two numbers
        {612, -1},               // beyond the progress
        {kInetUnknown, -1},      // no record
    };
    for (const auto& c : cases) EXPECT_EQ(pavlet::transfer::StraddlingRange(c.total), c.range) << c.total;
}

TEST(HttpAnswerTest, FileTimesAndLengths) {
    TempFolder folder;
    const std::string path = folder.Write("f.bin", std::string(100, 'x'));
    ASSERT_EQ(CInetSocket::SetFileLastModifyTime(path.c_str(), 1280325909), 1);
    DWORD size = 0;
    EXPECT_EQ(CInetSocket::GetFileTimeSize(path.c_str(), &size), 1280325909);
    EXPECT_EQ(size, 100u);
    ASSERT_EQ(CInetSocket::SetFileLength(path.c_str(), 40), 1);
    EXPECT_EQ(folder.Read("f.bin"), std::string(40, 'x'));
    EXPECT_EQ(CInetSocket::GetFileTimeSize(folder.Path("none").c_str(), &size), 0);
    FILETIME time;
    ASSERT_EQ(CInetSocket::GMTTimeToFileTime(0, &time), 1);
    EXPECT_EQ((ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime), 116444736000000000ULL);
    EXPECT_EQ(CInetSocket::FileTimeToGMTTime(&time), 0);
}

TEST(HttpAnswerTest, ErrorTexts) {
    CInetSocket inet(nullptr, 4);
    char text[64];
    EXPECT_STREQ(inet.GetInetErrorStr(3, 4, text, sizeof text), PAV_TEXT("磁盘空间不足。"));
    EXPECT_STREQ(inet.GetInetErrorStr(3, 99, text, sizeof text), PAV_TEXT("其他INET模块错误。"));
    char tiny[4];
    inet.GetInetErrorStr(3, 0, tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 3u) << "bounded and terminated";
    // The other kinds are the engine's and the system's, with the client's texts.
    struct {
        long kind;
        ULONG code;
    } const others[] = {{2, 5}, {2, 20}, {2, 99}, {1, 10061}, {1, 0x7FFFFFF0}};
    for (const auto& other : others) {
        char expected[512], got[512];
        CVoraPeer::FormatErrorStr(static_cast<enumSKEPERRKIND>(other.kind), other.code, expected, sizeof expected);
        EXPECT_GT(std::strlen(expected), 2u);
        EXPECT_STREQ(inet.GetInetErrorStr(other.kind, other.code, got, sizeof got), expected)
            << other.kind << ", " << other.code;
    }
}

}  // namespace
}  // namespace pavlet::test
