// The HTTP downloader against a server that plays faults: cut and chunked answers, wrong ranges, huge sizes, a full
// disk, a target that cannot be replaced, and connections lost in the middle of a range.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pavlet/client/cli_model.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/files.h"
#include "pavlet/transfer/ftp_socket.h"
#include "pavlet/transfer/inet_socket.h"
#include "platform/socket_helpers.h"
#include "transfer/download_host.h"
#include "transfer/fault_server.h"
#include "transfer/posix/file_size_limit.h"
#include "transfer/posix/peer_process.h"
#include "transfer/time_zone.h"

namespace pavlet::test {
namespace {

using Request = FaultServer::Request;
using Connection = FaultServer::Connection;

// Scripts an HTTP server inside the test process and checks what the downloader makes of its
// answers. Typically a lambda answers each request, Job builds the record, a Download runs on the
// shared m_model, and the test then compares the result code, the files in "out" and the requests
// that the server noted. An unfinished download lives in a swap file, the target's name plus
// ".dn!", which holds the file's bytes followed by a tagINETJOB with an offset and a remainder per
// range; several tests read that record or resume from it. The lambda runs beside the test's
// thread, so flags and counters they share are atomic.
constexpr LONG kModifiedSeconds = 1445412480;  // FaultServer::kModified

// A folder counts as existing too, as stat succeeds for it.
bool Exists(const std::string& path) {
    struct stat state;
    return ::stat(path.c_str(), &state) == 0;
}

// Owns the folder and the client model that the downloads of a test share. The model is started in
// SetUp because a fatal ASSERT cannot be used in a constructor.
class InetFaultTest : public SocketsTest {
protected:
    void SetUp() override {
        CreateDirectoryA(m_folder.Path("out").c_str(), nullptr);
        char error[256];
        ASSERT_TRUE(m_model.Startup(error, sizeof error)) << error;
    }
    // Runs after the test body has returned, so the downloads on its stack are gone before the
    // model stops.
    void TearDown() override {
        m_model.Shutdown(0);
        m_model.Clearup();
    }

    // The record starts zeroed, which leaves retries and credentials off: with m_dwRetryMode at 0
    // a lost connection ends the job with INET_ERR_RETRIES after a single request. Tests that need
    // retries set the mode and the limit themselves. A text too long for its field is cut rather
    // than written past the end.
    tagINETJOB Job(const FaultServer& server, const std::string& path, const std::string& folder = "out") const {
        tagINETJOB job{};
        std::snprintf(job.m_szUrl, sizeof job.m_szUrl, "%s", server.Url(path).c_str());
        std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", m_folder.Path(folder).c_str());
        return job;
    }
    std::string Out(const std::string& name) const { return m_folder.Path("out/" + name); }

    TempFolder m_folder;
    CVoraCliModel m_model{0, 4, 0};
};

// Encodes the content in chunks of the given size but leaves out the closing zero chunk, which the
// caller adds or withholds. With 300001 bytes and a piece of 7001 it makes 43 chunks: 42 full ones
// marked "1b59" and a last one of 5959 bytes marked "1747". The first size line carries an
// extension as well, so a parser has to stop at the semicolon.
std::string Chunked(const std::string& content, size_t piece) {
    std::string body;
    for (size_t at = 0; at < content.size(); at += piece) {
        const std::string part = content.substr(at, piece);
        char size[32];
        std::snprintf(size, sizeof size, "%zx%s\r\n", part.size(), at == 0 ? ";name=value" : "");
        body += size + part + "\r\n";
    }
    return body;
}

TEST_F(InetFaultTest, AChunkedAnswerIsCompleteOnlyWithItsLastChunk) {
    const std::string content = Pattern(300001);
    const std::string chunks = Chunked(content, 7001);
    // Half of the encoded body is byte 150178, which falls in the data of the 22nd chunk, so the
    // third case really ends inside one and not on a border.
    const struct {
        const char* name;
        std::string body;
        bool complete;
    } cases[] = {
        {"with the last chunk and a trailer", chunks + "0\r\nX-Check: 1\r\n\r\n", true},
        {"cut between chunks", chunks, false},
        {"cut inside a chunk", chunks.substr(0, chunks.size() / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server([&](const Request&, Connection& connection) {
            connection.Send(FaultServer::Header("200 OK", {"Transfer-Encoding: chunked", FaultServer::kModified}));
            connection.Send(c.body);
            connection.Close();
        });
        Download download(&m_model, 4);
        download.Run(Job(server, "/c.bin"), 1);
        // Four ranges are allowed, yet a 200 carries the whole file, so there is nothing left for
        // a second connection to ask for.
        EXPECT_EQ(server.Requests().size(), 1u) << "a 200 to the first request leaves the file in one range";
        if (c.complete) {
            EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
            EXPECT_TRUE(m_folder.Read("out/c.bin") == content);
            EXPECT_FALSE(Exists(Out("c.bin.dn!")));
        } else {
            EXPECT_EQ(download.m_code, INET_ERR_RETRIES) << "a cut body is a lost connection";
            EXPECT_FALSE(Exists(Out("c.bin")));
        }
        // The outcome is reported once, whether the body was whole or cut.
        EXPECT_EQ(download.m_reports, 1);
    }
}

TEST_F(InetFaultTest, ARangeIsWrittenOnlyFromA206ThatStartsWhereItWasAsked) {
    const std::string content = Pattern(100000);
    // With 100000 bytes and two ranges the second request is for 50000-99999, and the answers are
    // variations on that. The grown file differs by one byte in its total, the changed one by a
    // single second in its Last-Modified, so both checks have to be exact.
    const struct {
        const char* name;
        std::string answer;  // to the second range's request; empty: served as asked
        ULONG code;
    } cases[] = {
        {"206 as asked", "", INET_ERR_SUCCESS},
        {"200 with the whole file",
         FaultServer::Header("200 OK", {"Content-Length: 100000", FaultServer::kModified}) + content,
         INET_ERR_NORANGES},
        {"206 from another offset",
         FaultServer::Header("206 Partial Content",
                             {"Content-Range: bytes 0-49999/100000", "Content-Length: 50000", FaultServer::kModified}) +
             content.substr(0, 50000),
         INET_ERR_NORANGES},
        {"206 of a file that has grown",
         FaultServer::Header("206 Partial Content", {"Content-Range: bytes 50000-99999/100001", "Content-Length: 50000",
                                                     FaultServer::kModified}) +
             content.substr(50000),
         INET_ERR_CHANGED},
        {"206 of a file with another time",
         FaultServer::Header("206 Partial Content", {"Content-Range: bytes 50000-99999/100000", "Content-Length: 50000",
                                                     "Last-Modified: Wed, 21 Oct 2015 07:28:01 GMT"}) +
             content.substr(50000),
         INET_ERR_CHANGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server([&](const Request& request, Connection& connection) {
            // The range from 0 is served properly in each case; the outcome therefore hangs on the
            // answer to the second range alone.
            if (request.first == 0 || c.answer.empty()) return FaultServer::Serve(request, connection, content);
            connection.Send(c.answer);
        });
        Download download(&m_model, 2);
        download.Run(Job(server, "/r.bin"), 1);
        EXPECT_EQ(download.m_code, c.code) << download.Status();
        EXPECT_EQ(Exists(Out("r.bin")), c.code == INET_ERR_SUCCESS);
        if (c.code == INET_ERR_SUCCESS) {
            EXPECT_TRUE(m_folder.Read("out/r.bin") == content);
        } else {
            EXPECT_TRUE(Exists(Out("r.bin.dn!"))) << "refused, the download can be resumed later";
        }
    }
}

// Asks the host before a local file is replaced, and remembers what it was told.
class Asking : public Download {
public:
    using Download::Download;
    // Once this destructor has ended, a virtual call reaches the base class's hook and no longer
    // this one, so the work that calls hooks is shut down while the object is still whole.
    ~Asking() override { InetShutdown(); }  // as for every class that overrides a hook
    // Returning 0 keeps the local file and ends the job as cancelled. The value of same tells the
    // host whether the local file matches the server's, and stays at -1 in m_same when the
    // question was not put.
    int OnConfirmOverwrite(const char*, int same) override {
        m_same = same;
        return m_answer;
    }
    int m_answer = 1;
    int m_same = -1;  // not asked
};

TEST_F(InetFaultTest, ModesAndTheOverwriteQuestion) {
    const std::string content = Pattern(30000);
    FaultServer server(
        [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
    const struct {
        const char* name;
        unsigned long mode;
        const char* local;  // the local file before the run: nullptr none, "same" the server's bytes and time
        int answer;
        int same;  // what the host was told; -1 not asked
        ULONG code;
        bool replaced;
    } cases[] = {
        {"a check touches no file", 2, nullptr, 1, -1, INET_ERR_SUCCESS, false},
        {"an identical file is left", 0, "same", 1, 1, INET_ERR_IDENTICAL, false},
        {"an identical file is replaced in mode 1", 1, "same", 1, -1, INET_ERR_SUCCESS, true},
        {"another file, kept by the host", 0, "other", 0, 0, INET_ERR_CANCELLED, false},
        {"another file, replaced with the host's leave", 0, "other", 1, 0, INET_ERR_SUCCESS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the bytes that must still be there if the run leaves the local file alone.
        const std::string local = c.local ? (std::string(c.local) == "same" ? content : "other") : "";
        if (c.local) {
            m_folder.Write("out/o.bin", local);
            // To count as identical the file needs the server's time as well as its bytes; freshly
            // written, it would carry the present time.
            if (std::string(c.local) == "same")
                CInetSocket::SetFileLastModifyTime(Out("o.bin").c_str(), kModifiedSeconds);
        }
        Asking download(&m_model, 2);
        download.m_answer = c.answer;
        download.Run(Job(server, "/o.bin"), c.mode);
        EXPECT_EQ(download.m_code, c.code) << download.Status();
        EXPECT_EQ(download.m_same, c.same);
        // With no local file and no replacement, as in the mode 2 check, the target must not
        // appear; otherwise the bytes tell whether the old or the new file is there.
        if (c.replaced || c.local) {
            EXPECT_TRUE(m_folder.Read("out/o.bin") == (c.replaced ? content : local));
        } else {
            EXPECT_FALSE(Exists(Out("o.bin")));
        }
        // No swap file stays behind here, not even after the host declined: with nothing fetched
        // there is nothing to resume.
        EXPECT_FALSE(Exists(Out("o.bin.dn!")));
        DeleteFileA(Out("o.bin").c_str());
    }
}

TEST_F(InetFaultTest, PiecesThatArriveJustBeforeTheCloseAreWritten) {
    const std::string content = Pattern(200003);
    for (const bool length : {true, false}) {
        SCOPED_TRACE(length ? "with a length" : "ended by the close");
        FaultServer server([&](const Request&, Connection& connection) {
            std::vector<std::string> lines = {"Connection: close", FaultServer::kModified};
            if (length) lines.push_back("Content-Length: " + std::to_string(content.size()));
            // Header and body go out in one call with the close right behind, so the last pieces
            // and the end of the connection reach the client close together. Handling the close
            // first would lose the tail of the 200003 bytes.
            connection.Send(FaultServer::Header("200 OK", lines) + content);
            connection.Close();
        });
        Download download(&m_model, 1);
        download.Run(Job(server, "/p.bin"), 1);
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
        EXPECT_TRUE(m_folder.Read("out/p.bin") == content);
    }
}

// Loses slot 0's connection with the pair the engine would report, while the server still holds it open.
class Severed : public Download {
public:
    using Download::Download;
    ~Severed() override { InetShutdown(); }
    // With a single range, offset is how far the whole file has got, so the test can wait for the
    // last byte.
    void OnPartialStepping(long, DWORD offset, DWORD) override { m_written = offset; }
    // m_cs is held just long enough to read the slot's pointer; the handler is then called without
    // it. The kind and the code go in as a pair, since the same loss means a finished or a broken
    // body depending on both.
    void Lose(long kind, ULONG code) {
        EnterCriticalSection(&m_cs);
        CHttpPeer* peer = m_apPeers[0];
        LeaveCriticalSection(&m_cs);
        ASSERT_NE(peer, nullptr);
        HandleHttpPeerLost(peer, kind, code);
    }
    std::atomic<DWORD> m_written{0};
};

// A body without a length ends with its connection only when the other side closed it.
TEST_F(InetFaultTest, ABodyWithoutALengthIsCompleteOnlyWhenTheServerClosed) {
    const std::string content = Pattern(50000);
    const struct {
        const char* name;
        // The body is complete in all three cases; only the reason for the loss differs, and only
        // the server's own close may turn it into success.
        long kind;
        ULONG code;
        ULONG result;
    } cases[] = {
        {"closed by the server", VORA_ERRKIND_SYSTEM, WSAECONNRESET, INET_ERR_SUCCESS},
        {"a failed receive", VORA_ERRKIND_SYSTEM, 64, INET_ERR_RETRIES},
        {"a receive time-out", VORA_ERRKIND_VORA, VORA_ERR_RECVTIMEOUT, INET_ERR_RETRIES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> release{false};
        FaultServer server([&](const Request&, Connection& connection) {
            // No Content-Length is sent, so the client cannot know that these 50000 bytes are all;
            // the connection then stays open until release, which keeps a real close from getting
            // in before Lose.
            connection.Send(FaultServer::Header("200 OK", {"Connection: close", FaultServer::kModified}) + content);
            (void)WaitUntil([&] { return release.load(); });
            connection.Close();
        });
        {
            Severed download(&m_model, 1);
            const tagINETJOB job = Job(server, "/s.bin");
            ASSERT_EQ(download.InetDownload(&job, 1), 1);
            // Lose must not come before the last byte is written, or the job would fail for
            // missing data and not for the reason under test.
            ASSERT_TRUE(WaitUntil([&] { return download.m_written == content.size(); }));
            download.Lose(c.kind, c.code);
            ASSERT_TRUE(WaitUntil([&] { return download.Reported(); }));
            EXPECT_EQ(download.m_code, c.result) << download.Status();
            EXPECT_EQ(Exists(Out("s.bin")), c.result == INET_ERR_SUCCESS);
        }
        // Set only after the inner block has destroyed the download, so the server's real close
        // cannot reach it.
        release = true;
        DeleteFileA(Out("s.bin").c_str());
        DeleteFileA(Out("s.bin.dn!").c_str());
    }
}

TEST_F(InetFaultTest, AFileIsSplitIntoEvenRangesWithTheRestInTheLast) {
    const std::string content = "0123456789";
    FaultServer server(
        [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
    Download download(&m_model, 4);
    download.Run(Job(server, "/ten.bin"), 1);
    EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
    EXPECT_EQ(m_folder.Read("out/ten.bin"), content);
    std::vector<std::string> ranges;
    for (const Request& request : server.Requests()) ranges.push_back(request.range);
    // 10 / 4 gives 2 bytes a range, and the last takes the remaining 4, bytes 6 to 9. The first
    // request is open-ended because the size is not known until its answer arrives. The other
    // requests run side by side, hence the comparison without order.
    EXPECT_THAT(ranges, testing::UnorderedElementsAre("bytes=0-", "bytes=2-3", "bytes=4-5", "bytes=6-9"));
}

// A relative Location is resolved against the directory of the URL that answered, on the same host and port; the
// job then records where the file was found.
TEST_F(InetFaultTest, ARelativeRedirectStaysInItsDirectoryAndIsRecorded) {
    const std::string content = Pattern(5000);
    // From "/a/b/start"; dot segments are resolved before the request, as a server need not do it.
    const struct {
        // The base is "/a/b/", the final URL without its last segment. Climbing above the root
        // stays at the root, and a query is left as it is: neither its dots nor a "://" inside it
        // count as part of the path or as a scheme.
        const char* location;
        const char* path;
    } cases[] = {
        {"sub/file.zip", "/a/b/sub/file.zip"},
        {"./file.zip", "/a/b/file.zip"},
        {"../c/./d/../file.zip", "/a/c/file.zip"},
        {"../../../../file.zip", "/file.zip"},
        {"/x/../y/file.zip?at=../z", "/y/file.zip?at=../z"},
        {"/y/file.zip?from=http://elsewhere/", "/y/file.zip?from=http://elsewhere/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        FaultServer server([&](const Request& request, Connection& connection) {
            if (request.path == "/a/b/start")
                return (void)connection.Send(
                    FaultServer::Header("302 Found", {std::string("Location: ") + c.location, "Content-Length: 0"}));
            FaultServer::Serve(request, connection, content);
        });
        Download download(&m_model, 2);
        download.Run(Job(server, "/a/b/start"), 1);
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
        std::vector<std::string> paths;
        for (const Request& request : server.Requests()) paths.push_back(request.path);
        // The redirect is followed once. The first range's request moves on to the new path, and
        // the second range asks there directly instead of going through "/a/b/start" again.
        EXPECT_THAT(paths, testing::ElementsAre("/a/b/start", c.path, c.path));
        EXPECT_EQ(std::string(download.GetJob()->m_szFinalUrl), server.Url(c.path));
        EXPECT_TRUE(m_folder.Read("out/" + std::string(download.GetJob()->m_szSaveName)) == content);
        DeleteFileA(Out(download.GetJob()->m_szSaveName).c_str());
    }
}

// "/hopN" sends the downloader on N more times, each with the case's Location; "/hop0" is the file.
TEST_F(InetFaultTest, RedirectsStayOnTheirHostWithinTheirLimits) {
    const std::string content = Pattern(30000);
    // The limit lies between the first two cases: 20 redirects still lead to the file, the 21st
    // ends the job. The location is used as a format, so "%%2F" goes out as "%2F", an encoded
    // slash; as a file name it would decode to "../../hop0", and the downloader picks "(1)"
    // instead.
    const struct {
        const char* name;
        int hops;
        std::string location;  // %d: the hops left after this one
        ULONG code;
        const char* saved;  // the file's name in the folder
    } cases[] = {
        {"20 redirects from the root", 20, "/hop%d", INET_ERR_SUCCESS, "hop0"},
        {"21 redirects", 21, "/hop%d", INET_ERR_REDIRECTED, nullptr},
        {"relative to the directory", 3, "hop%d", INET_ERR_SUCCESS, "hop0"},
        {"to another scheme", 1, "ftp://127.0.0.1/hop%d", INET_ERR_REDIRECTED, nullptr},
        {"to a name that leads out of the folder", 1, "/..%%2F..%%2Fhop%d", INET_ERR_SUCCESS, "(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server([&](const Request& request, Connection& connection) {
            // Reads the number at the end of the path: in "/hop20" the last character that is no
            // digit is at 3, so the digits start at 4 and give 20. The Location then names 19.
            const size_t digits = request.path.find_last_not_of("0123456789") + 1;
            const int left = std::atoi(request.path.c_str() + digits);
            if (left == 0) return FaultServer::Serve(request, connection, content);
            char location[128];
            std::snprintf(location, sizeof location, c.location.c_str(), left - 1);
            connection.Send(
                FaultServer::Header("302 Found", {std::string("Location: ") + location, "Content-Length: 0"}));
        });
        Download download(&m_model, 2);
        download.Run(Job(server, "/hop" + std::to_string(c.hops)), 1);
        EXPECT_EQ(download.m_code, c.code) << download.Status();
        EXPECT_FALSE(Exists(m_folder.Path("hop0"))) << "written outside the folder";
        // From "out", the decoded name "../../hop0" would end up here, one level above the test's
        // folder.
        EXPECT_FALSE(Exists(m_folder.Path("../hop0")));
        if (!c.saved) continue;
        EXPECT_TRUE(m_folder.Read("out/" + std::string(c.saved)) == content);
        DeleteFileA(Out(c.saved).c_str());
    }
}

// A URL without a file name is saved as "(1)", "(2)" and so on; with all 99 taken, under a name the system makes.
TEST_F(InetFaultTest, AFileWithoutANameGetsOneOfItsOwn) {
    const std::string content = Pattern(3000);
    FaultServer server(
        [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
    Download first(&m_model, 1);
    first.Run(Job(server, "/"), 1);
    EXPECT_EQ(first.m_code, INET_ERR_SUCCESS) << first.Status();
    EXPECT_TRUE(m_folder.Read("out/(1)") == content);
    // The first run has made "(1)" itself; filling 2 to 99 uses up the numbered names. Mode 1 does
    // not change this: taken numbers are passed over, not replaced.
    for (int n = 2; n <= 99; ++n) m_folder.Write("out/(" + std::to_string(n) + ")", "taken");
    Download last(&m_model, 1);
    last.Run(Job(server, "/"), 1);
    EXPECT_EQ(last.m_code, INET_ERR_SUCCESS) << last.Status();
    const std::string name = last.GetJob()->m_szSaveName;
    // The name is the system's choice, so the test pins only its form: one plain name without
    // separators, not empty and not of the numbered kind.
    ASSERT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
    ASSERT_FALSE(name.empty() || name[0] == '(') << name;
    EXPECT_TRUE(m_folder.Read("out/" + name) == content);
}

TEST_F(InetFaultTest, RangeCountsAreKeptBetweenOneAndAHundred) {
    const std::string content = Pattern(1000000);
    // A count of 0 is raised to 1 and 1000 is lowered to 100. The file is large enough for 100
    // ranges of 10000 bytes, so the number of requests equals the number of ranges used.
    for (const auto& [asked, used] : {std::pair{0L, 1u}, {1000L, 100u}}) {
        SCOPED_TRACE(asked);
        FaultServer server(
            [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
        Download download(&m_model, asked);
        download.Run(Job(server, "/n.bin"), 1);
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
        EXPECT_TRUE(m_folder.Read("out/n.bin") == content);
        EXPECT_EQ(server.Requests().size(), used);
        DeleteFileA(Out("n.bin").c_str());
    }
}

// FTP is the FTP client's work; the downloader reports that at once and leaves nothing behind.
TEST_F(InetFaultTest, AnFtpJobEndsAtOnceWithAnError) {
    tagINETJOB job{};
    std::strcpy(job.m_szUrl, "ftp://127.0.0.1:1/f.bin");
    std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", Out("").c_str());
    Download download(&m_model, 4);
    // The call itself succeeds although the job cannot: the error comes through the report, which
    // is already in when the call returns. A host must therefore be ready for its report before it
    // calls.
    ASSERT_EQ(download.InetDownload(&job, 1), 1);
    EXPECT_TRUE(download.Reported()) << "reported before the call returned";
    EXPECT_EQ(download.m_kind, kInetErrorKind);
    EXPECT_EQ(download.m_code, 15u);
    EXPECT_FALSE(Exists(Out("f.bin.dn!")));
}

TEST_F(InetFaultTest, AnEmptyFileAndOneWithFewerBytesThanRangesComplete) {
    // With four ranges, 2 bytes divide to 0 per range and 5 bytes to 1, so the split has to cope
    // with a share of nothing.
    for (const std::string& content : {std::string(), std::string("ab"), std::string("abcde")}) {
        SCOPED_TRACE(content.size());
        FaultServer server([&](const Request& request, Connection& connection) {
            if (!content.empty()) return FaultServer::Serve(request, connection, content);
            // An empty file has no first byte that a 206 could name, so it is answered with a
            // plain 200 of length 0.
            connection.Send(FaultServer::Header("200 OK", {"Content-Length: 0", FaultServer::kModified}));
        });
        Download download(&m_model, 4);
        download.Run(Job(server, "/e.bin"), 1);
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
        EXPECT_EQ(m_folder.Read("out/e.bin"), content);
        EXPECT_EQ(CInetSocket::GetFileTimeSize(Out("e.bin").c_str(), nullptr), kModifiedSeconds);
    }
}

// The server's Last-Modified is a moment in UTC; the finished file carries that moment whatever the zone, also in
// zones with half and three-quarter hours, with a changed offset or with daylight saving in force on that date.
TEST_F(InetFaultTest, TheFinishedFileHasTheServersTimeInEveryTimeZone) {
    const std::string content = Pattern(20000);
    FaultServer server(
        [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
    for (const char* zone : {"UTC0", "America/Caracas", "Asia/Kolkata", "Pacific/Chatham", "Australia/Lord_Howe",
                             "EST5EDT,M3.2.0,M11.1.0", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1"}) {
        SCOPED_TRACE(zone);
        // Declared before the download, so the zone is in force until the download has been
        // destroyed.
        const TimeZone scope(zone);
        Download download(&m_model, 2);
        download.Run(Job(server, "/t.bin"), 1);
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
        struct stat state {};
        // Reads st_mtime straight from the system, which counts seconds in UTC. Going through the
        // downloader's own time functions could hide a mistake that is made the same way in both
        // directions.
        ASSERT_EQ(::stat(Out("t.bin").c_str(), &state), 0);
        EXPECT_EQ(state.st_mtime, kModifiedSeconds);
        DeleteFileA(Out("t.bin").c_str());
    }
}

TEST_F(InetFaultTest, AFileTooLargeForTheRecordIsRefused) {
    // The record keeps the size in a 32-bit DWORD. 5000000000 cut to 32 bits would be 705032704, a
    // size that looks plausible, and 4294967295 does fit but is refused as well. In the 206 it is
    // the total after the slash that counts, not the 100 bytes of the part.
    for (const std::string& answer : {
             FaultServer::Header("200 OK", {"Content-Length: 5000000000"}),
             FaultServer::Header("200 OK", {"Content-Length: 4294967295"}),
             FaultServer::Header("206 Partial Content",
                                 {"Content-Range: bytes 0-99/5000000000", "Content-Length: 100"}),
         }) {
        SCOPED_TRACE(answer);
        FaultServer server([&](const Request&, Connection& connection) {
            connection.Send(answer);
            connection.Send(std::string(100, 'x'));
        });
        Download download(&m_model, 2);
        download.Run(Job(server, "/huge.bin"), 1);
        EXPECT_EQ(download.m_code, INET_ERR_DISKFULL) << download.Status();
        EXPECT_FALSE(Exists(Out("huge.bin.dn!"))) << "refused before any file is made";
    }
}

// A disk fills up either as a small file system or as the limit of the file's size.
TEST_F(InetFaultTest, AFullDiskStopsWithDiskFull) {
    const std::string small = m_folder.Path("small");
    CreateDirectoryA(small.c_str(), nullptr);
    const bool mounted = ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") == 0;
    // Unmounts however the test ends, a failed ASSERT included, and does so before the fixture
    // removes the folder. MNT_DETACH lets it succeed even while a file in there is still open.
    struct Unmount {
        std::string path;
        bool mounted;
        ~Unmount() {
            if (mounted) ::umount2(path.c_str(), MNT_DETACH);
        }
    } unmount{small, mounted};
    // Four times what either limit allows, so the failure comes in the middle of the body.
    const std::string content = Pattern(4 << 20);
    for (const bool fileSystem : {true, false}) {
        if (fileSystem && !mounted) {
            std::printf("a small file system cannot be mounted here (needs root); only the size limit is played\n");
            continue;
        }
        for (const bool length : {true, false}) {
            SCOPED_TRACE(std::string(fileSystem ? "small file system, " : "file size limit, ") +
                         (length ? "size known" : "size unknown"));
            FaultServer server([&](const Request&, Connection& connection) {
                std::vector<std::string> lines = {FaultServer::kModified};
                // Without a length the downloader cannot compare sizes beforehand and meets the
                // full disk while writing.
                if (length) lines.push_back("Content-Length: " + std::to_string(content.size()));
                connection.Send(FaultServer::Header("200 OK", lines) + content);
                connection.Close();
            });
            Download download(&m_model, 1);
            {
                // Optional, hence the pointer. The limit counts for the whole process but only for
                // files, so the server's sends are unaffected, and it ends with this block.
                std::unique_ptr<FileSizeLimit> limit;
                if (!fileSystem) limit = std::make_unique<FileSizeLimit>(1 << 20);
                download.Run(Job(server, "/full.bin", "small"), 1);
            }
            EXPECT_EQ(download.m_code, INET_ERR_DISKFULL) << download.Status();
            EXPECT_FALSE(Exists(small + "/full.bin"));
            // Frees the space for the next pass, which writes to the same small folder.
            DeleteFileA((small + "/full.bin.dn!").c_str());
        }
    }
}

TEST_F(InetFaultTest, AFailedFinalMoveIsNoSuccess) {
    // A folder in the target's place cannot be replaced by the finished file.
    CreateDirectoryA(Out("m.bin").c_str(), nullptr);
    // The file keeps the folder from being empty and shows afterwards that the failed move left it
    // untouched.
    m_folder.Write("out/m.bin/keep", "x");
    const std::string content = Pattern(5000);
    FaultServer server(
        [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
    Download download(&m_model, 1);
    download.Run(Job(server, "/m.bin"), 1);
    EXPECT_NE(download.m_code, INET_ERR_SUCCESS);
    EXPECT_EQ(download.m_kind, kInetErrorKind);
    EXPECT_EQ(m_folder.Read("out/m.bin/keep"), "x");

    // The swap file keeps its record, and once the way is free a run from it only has to move it.
    tagINETJOB stored;
    ASSERT_EQ(download.InetLoadJob(Out("m.bin.dn!").c_str(), &stored), 1);
    // RemoveDirectoryA takes only an empty folder, so the file has to go first.
    DeleteFileA(Out("m.bin/keep").c_str());
    RemoveDirectoryA(Out("m.bin").c_str());
    const size_t asked = server.Requests().size();
    Download again(&m_model, 1);
    ASSERT_EQ(again.InetDownloadFromSwap(Out("m.bin.dn!").c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return again.Reported(); }));
    EXPECT_EQ(again.m_code, INET_ERR_SUCCESS) << again.Status();
    EXPECT_TRUE(m_folder.Read("out/m.bin") == content);
    // The second object finished from the swap file alone: the count of requests has not moved.
    EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(InetFaultTest, ASwapFileThatHoldsAPasswordIsItsOwnersOnly) {
    const std::string content = Pattern(100000);
    // With this mask an ordinary new file gets 0666 & ~022 = 0644, the mode expected without a
    // password. A 0600 can then come only from the downloader.
    const mode_t mask = ::umask(022);
    const struct {
        const char* name;
        const char* user;  // in the record
        const char* password;
        const char* urlUser;  // in the URL
        mode_t mode;
    } cases[] = {
        {"password in the record", "user", "secret", "", 0600},
        {"password in the URL", "", "", "user:secret@", 0600},
        {"no password", "", "", "", 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> checked{false};
        FaultServer server([&](const Request& request, Connection& connection) {
            unsigned long long first = 0, last = 0;
            // Sends 1000 bytes and then waits until the mode has been looked at. Served in one go,
            // the download could finish and its swap file be gone before the test saw it.
            connection.Send(FaultServer::RangeHeader(request, content.size(), &first, &last) + content.substr(0, 1000));
            if (server.WaitFor([&] { return checked.load(); })) connection.Send(content.substr(1000));
        });
        tagINETJOB job{};
        std::snprintf(job.m_szUrl, sizeof job.m_szUrl, "http://%s127.0.0.1:%u/s.bin", c.urlUser, server.Port());
        std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", Out("").c_str());
        job.m_bUseCredentials = c.user[0] != '\0';
        std::strcpy(job.m_szUser, c.user);
        std::strcpy(job.m_szPassword, c.password);
        Download download(&m_model, 1);
        ASSERT_EQ(download.InetDownload(&job, 1), 1);
        struct stat state {};
        // Waits for a size above zero as well as for the file, then uses the state that the last
        // stat filled in.
        EXPECT_TRUE(WaitUntil([&] { return ::stat(Out("s.bin.dn!").c_str(), &state) == 0 && state.st_size > 0; }));
        EXPECT_EQ(state.st_mode & 0777, c.mode);
        checked = true;
        ASSERT_TRUE(WaitUntil([&] { return download.Reported(); }));
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
        DeleteFileA(Out("s.bin").c_str());
    }
    ::umask(mask);
}

// Every connection of a first run is cut at its own point; a second object with a single connection resumes the swap
// file, asking for exactly what is missing, range after range, and ends with the server's bytes.
TEST_F(InetFaultTest, ACutDownloadResumesRangeAfterRangeToTheSameBytes) {
    const std::string content = Pattern(400003);
    // 400003 / 4 is 100000, so the ranges start at 0, 100000, 200000 and 300000 and the last has
    // 100003 bytes. In "early" the server stops at bytes 1, 100000, 250000 and 399999. In "late"
    // the first request, which is open-ended, gets 5000 bytes more than its range needs, and the
    // second range is served whole.
    constexpr size_t kChunk = 400003 / 4;
    const struct {
        const char* name;
        std::vector<size_t> cuts;  // body bytes sent for a request in each quarter of the file
    } cases[] = {
        {"early", {1, 0, 50000, kChunk - 1}},
        {"late", {kChunk + 5000, kChunk, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> resuming{false};
        FaultServer server([&](const Request& request, Connection& connection) {
            // A request that starts in the last 3 bytes would divide to 4, past the end of cuts;
            // min keeps it at 3.
            const size_t quarter = std::min<size_t>(static_cast<size_t>(request.first) / kChunk, 3);
            FaultServer::Serve(request, connection, content, resuming ? std::string::npos : c.cuts[quarter]);
        });
        {
            Download first(&m_model, 4);
            first.Run(Job(server, "/k.bin"), 1);
            ASSERT_EQ(first.m_code, INET_ERR_RETRIES) << first.Status();
        }
        tagINETJOB stored;
        ASSERT_EQ(Download(&m_model, 1).InetLoadJob(Out("k.bin.dn!").c_str(), &stored), 1);
        std::vector<std::string> missing;
        // A range with a remainder of 0 is done. For the others the record gives the next byte and
        // the count: offset 250000 with remainder 50000 becomes "bytes=250000-299999".
        for (int i = 0; i < kInetMaxRanges; ++i)
            if (stored.m_adwRemainder[i])
                missing.push_back("bytes=" + std::to_string(stored.m_adwOffset[i]) + "-" +
                                  std::to_string(stored.m_adwOffset[i] + stored.m_adwRemainder[i] - 1));
        ASSERT_FALSE(missing.empty());
        const size_t before = server.Requests().size();
        // Lifts the cuts before the second object can connect.
        resuming = true;
        Download second(&m_model, 1);
        ASSERT_EQ(second.InetDownloadFromSwap(Out("k.bin.dn!").c_str()), 1);
        ASSERT_TRUE(WaitUntil([&] { return second.Reported(); }));
        EXPECT_EQ(second.m_code, INET_ERR_SUCCESS) << second.Status();
        EXPECT_TRUE(m_folder.Read("out/k.bin") == content);
        std::vector<std::string> asked;
        const std::vector<Request> requests = server.Requests();
        for (size_t i = before; i < requests.size(); ++i) asked.push_back(requests[i].range);
        // One connection takes the ranges one after another in the record's order, so the lists
        // can be compared in order too.
        EXPECT_EQ(asked, missing);
        DeleteFileA(Out("k.bin").c_str());
    }
}

// A run that ended after its last piece but before the move left a swap file with nothing missing.
TEST_F(InetFaultTest, ASwapFileWithEveryRangeWrittenOnlyNeedsItsMove) {
    const std::string content = Pattern(70001);
    FaultServer server(
        [&](const Request& request, Connection& connection) { FaultServer::Serve(request, connection, content); });
    tagINETJOB job = Job(server, "/done.bin");
    // Builds by hand what a finished run leaves: the final URL and both names are settled, and
    // each remainder is 0 from the zeroed record. The offset of range 0 stands at the end of the
    // file.
    job.m_bFinalUrl = 1;
    std::strcpy(job.m_szSaveName, "done.bin");
    std::strcpy(job.m_szSwapName, "done.bin.dn!");
    job.m_dwTotalSize = static_cast<DWORD>(content.size());
    job.m_tModified = kModifiedSeconds;
    job.m_dwGeneration = 1;
    job.m_adwOffset[0] = job.m_dwTotalSize;
    // The layout of a swap file: the content first, at its final offsets, then the raw record
    // behind it.
    m_folder.Write("out/done.bin.dn!", content + std::string(reinterpret_cast<const char*>(&job), sizeof job));
    Download download(&m_model, 4);
    ASSERT_EQ(download.InetDownloadFromSwap(Out("done.bin.dn!").c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return download.Reported(); }));
    EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
    EXPECT_TRUE(m_folder.Read("out/done.bin") == content);
    EXPECT_FALSE(Exists(Out("done.bin.dn!")));
    EXPECT_EQ(CInetSocket::GetFileTimeSize(Out("done.bin").c_str(), nullptr), kModifiedSeconds);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(InetFaultTest, ALostConnectionReconnectsFromWhereItsRangeStands) {
    const std::string content = Pattern(200000);
    std::atomic<int> cuts{0};
    FaultServer server([&](const Request& request, Connection& connection) {
        // The test for the first range comes first, so its request does not use up the one cut.
        // The second range's first connection stops after 30000 bytes and its retry goes through.
        const bool cut = request.first != 0 && cuts.fetch_add(1) == 0;
        FaultServer::Serve(request, connection, content, cut ? 30000 : std::string::npos);
    });
    tagINETJOB job = Job(server, "/l.bin");
    job.m_dwRetryMode = 1;
    job.m_dwMaxRetries = 3;
    Download download(&m_model, 2);
    download.Run(job, 1);
    EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
    EXPECT_TRUE(m_folder.Read("out/l.bin") == content);
    std::vector<std::string> second;
    for (const Request& request : server.Requests())
        if (request.first != 0) second.push_back(request.range);
    // 100000 + 30000 = 130000: the retry asks from the first byte not yet received, not from the
    // start of the range.
    EXPECT_THAT(second, testing::ElementsAre("bytes=100000-199999", "bytes=130000-199999"));
}

TEST_F(InetFaultTest, ACancelDuringAReconnectPauseEndsTheDownloadAtOnce) {
    const std::string content = Pattern(200000);
    FaultServer server([&](const Request& request, Connection& connection) {
        // The second range is never served: each of its connections is closed after the header.
        FaultServer::Serve(request, connection, content, request.first != 0 ? 0 : std::string::npos);
    });
    tagINETJOB job = Job(server, "/x.bin");
    job.m_dwRetryMode = 2;  // without limit
    // Counts the second range's requests. Two of them mean that one loss has already been retried,
    // so the cancel below falls into the cycle of pauses and attempts.
    const auto asked = [&] {
        int count = 0;
        for (const Request& request : server.Requests()) count += request.first != 0;
        return count;
    };
    // Held by pointer so that the test decides when the destructor runs.
    auto download = std::make_unique<Download>(&m_model, 2);
    ASSERT_EQ(download->InetDownload(&job, 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return asked() >= 2; })) << "the lost slot connected again";
    download->InetCancelDownload();
    // No waiting here: the cancel has to deliver the report before it returns.
    EXPECT_TRUE(download->Reported());
    EXPECT_EQ(download->m_code, INET_ERR_CANCELLED);
    download.reset();  // does not wait for the pause
    EXPECT_TRUE(Exists(Out("x.bin.dn!")));
}

// A server that sends part of a body and then stays silent, its connection open, is lost after the read time-out:
// the connection is retried from where its range stands, and the job ends once the retries run out. The model's own
// sweep does not change that.
TEST_F(InetFaultTest, ASilentServerIsLostAfterTheReadTimeOut) {
    const std::string content = Pattern(100000);
    std::atomic<bool> done{false};
    FaultServer server([&](const Request& request, Connection& connection) {
        unsigned long long first = 0, last = 0;
        connection.Send(FaultServer::RangeHeader(request, content.size(), &first, &last));
        // Each connection gets 20000 bytes from where it asked and then nothing more, without a
        // close that the client could notice.
        connection.Send(std::string_view(content).substr(static_cast<size_t>(first), 20000));
        (void)WaitUntil([&] { return done.load(); });
    });
    m_model.SetTransactionTimeoutSweep(TRUE);
    tagINETJOB job = Job(server, "/s.bin");
    job.m_dwRetryMode = 1;
    job.m_dwMaxRetries = 2;
    Download download(&m_model, 1);
    download.InetSetTimeout(3000, 300);
    download.Run(job, 1);
    // Lets the server's waiting lambdas end.
    done = true;
    EXPECT_EQ(download.m_kind, kInetErrorKind);
    EXPECT_EQ(download.m_code, INET_ERR_RETRIES) << download.Status();
    std::vector<std::string> ranges;
    for (const Request& request : server.Requests()) ranges.push_back(request.range);
    // Both connections made progress, but the second loss reaches the limit of 2, so no third
    // request for 40000-99999 follows. Progress does not start the count afresh.
    EXPECT_THAT(ranges, testing::ElementsAre("bytes=0-", "bytes=20000-99999"));
    EXPECT_TRUE(Exists(Out("s.bin.dn!"))) << "kept for a later run";
}

// A body longer than the size the server gave is not the file it named.
TEST_F(InetFaultTest, DataPastTheKnownTotalIsAChangedFile) {
    FaultServer server([&](const Request&, Connection& connection) {
        // Sends 100 bytes more than the 10 it announced. Cutting the body at 10 and calling it
        // done would hide that the answer and its header disagree.
        connection.Send(FaultServer::Header("200 OK", {"Content-Length: 10", FaultServer::kModified}) +
                        std::string(110, 'd'));
        connection.Close();
    });
    Download download(&m_model, 1);
    download.Run(Job(server, "/p.bin"), 1);
    EXPECT_EQ(download.m_kind, kInetErrorKind);
    EXPECT_EQ(download.m_code, INET_ERR_CHANGED);
    EXPECT_FALSE(Exists(Out("p.bin")));
}

// Only a final answer carries the file: an interim or a status below 200 never turns into the file's bytes.
TEST_F(InetFaultTest, AnAnswerWithoutAFinalStatusWritesNoFile) {
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"an interim answer before the file",
         "HTTP/1.1 100 Continue\r\n\r\n" + FaultServer::Header("200 OK", {"Content-Length: 5"}) + "hello"},
        {"a status of zero", "HTTP/1.1 000 None\r\nContent-Length: 5\r\n\r\nhello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server([&](const Request&, Connection& connection) {
            connection.Send(c.answer);
            connection.Close();
        });
        tagINETJOB job = Job(server, "/i.bin");
        job.m_dwRetryMode = 1;
        // Keeps the run short: a download that treats such an answer as a lost connection gives up
        // after the first one.
        job.m_dwMaxRetries = 1;
        Download download(&m_model, 1);
        download.Run(job, 1);
        EXPECT_EQ(download.m_kind, kInetErrorKind);
        // The exact code is left open; what matters is that neither answer is taken for the file,
        // even though a proper 200 follows the interim one.
        EXPECT_NE(download.m_code, INET_ERR_SUCCESS) << download.Status();
        EXPECT_FALSE(Exists(Out("i.bin")));
    }
}

// Without a client model there is nothing to download with, also for the call that CFTPSocket inherits.
TEST_F(InetFaultTest, AnObjectWithoutAModelRefusesToDownload) {
    FaultServer server([&](const Request& request, Connection& connection) {
        FaultServer::Serve(request, connection, "abc", std::string::npos);
    });
    const tagINETJOB job = Job(server, "/m.bin");
    Download orphan(nullptr, 1);
    ::SetLastError(0);
    // Here the call itself returns 0 with the reason in the last error and no report follows,
    // unlike an FTP job, which is accepted and then reported as failed.
    EXPECT_EQ(orphan.InetDownload(&job, 1), 0);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(orphan.Reported());
    // Built without arguments, the FTP client has no model either and must refuse in the same way.
    CFTPSocket ftp;
    EXPECT_EQ(ftp.InetDownload(&job, 1), 0);
    EXPECT_TRUE(server.Requests().empty());
}

// The example host's path, or "" when it was not built.
std::string DownloadHost() {
#ifdef PAVLET_DOWNLOAD_HOST
    // The build supplies the path, but the program may still be absent when the tests run, so it
    // is checked here.
    if (::access(PAVLET_DOWNLOAD_HOST, X_OK) == 0) return PAVLET_DOWNLOAD_HOST;
#endif
    return "";
}

// The example host ends with status 1 and the error's text when the download does not complete.
TEST_F(InetFaultTest, TheExampleHostReportsAnIncompleteDownload) {
    const std::string program = DownloadHost();
    if (program.empty()) GTEST_SKIP() << "the example host download is not built";
    // The first request asks for the whole file; an answer from elsewhere in it stops the download at once.
    FaultServer server([&](const Request&, Connection& connection) {
        // Answers a request from 0 with bytes 5 to 9 of 10. That is no range the host asked for,
        // so it must stop without writing them.
        connection.Send(FaultServer::Header("206 Partial Content", {"Content-Range: bytes 5-9/10", "Content-Length: 5",
                                                                    FaultServer::kModified}) +
                        "56789");
    });
    const std::string errors = m_folder.Path("errors.txt");
    // The shell is there only to send stderr to a file. The program, URL, folder and file are
    // passed as $0 to $3, so none needs quoting, and exec puts the host in the shell's place so
    // that Exit returns the host's own status.
    PeerProcess host(
        {"/bin/sh", "-c", "exec \"$0\" \"$1\" \"$2\" 2>\"$3\"", program, server.Url("/r.bin"), Out(""), errors});
    EXPECT_EQ(host.Exit(), 1);
    EXPECT_NE(
        m_folder.Read("errors.txt").find("download: " + pavlet::Utf8FromAnsi(PAV_TEXT("HTTP服务器不支持断点续传。"))),
        std::string::npos)
        << m_folder.Read("errors.txt");
    EXPECT_FALSE(Exists(Out("r.bin")));
}

// The example host finds the swap file of a URL whose name is percent-encoded under the decoded name, as the
// downloader writes it, and continues it rather than starting again.
TEST_F(InetFaultTest, TheExampleHostResumesAnEncodedName) {
    const std::string program = DownloadHost();
    if (program.empty()) GTEST_SKIP() << "the example host download is not built";
    const std::string content = Pattern(300000);
    std::atomic<int> served{0};
    FaultServer server([&](const Request& request, Connection& connection) {
        // The first request is cut after 100000 bytes; later ones are served to the end.
        FaultServer::Serve(request, connection, content, served++ == 0 ? 100000 : std::string::npos);
    });
    {
        Download cut(&m_model, 1);
        cut.Run(Job(server, "/my%20file.bin"), 1);
        ASSERT_EQ(cut.m_code, INET_ERR_RETRIES);
    }
    ASSERT_TRUE(Exists(Out("my file.bin.dn!")));
    PeerProcess host({program, server.Url("/my%20file.bin"), Out(""), "--ranges", "1"}, true);
    EXPECT_EQ(host.Exit(), 0);
    EXPECT_TRUE(m_folder.Read("out/my file.bin") == content);
    const std::vector<Request> requests = server.Requests();
    // One request per run, as both use a single range. The second starts at 100000; a fresh start
    // would have asked from 0.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].first, 100000u) << requests[1].range;
}

// The bytes that a swap file's record counts as written; 0 when the record cannot be read.
unsigned long long Written(Download& reader, const std::string& swap, tagINETJOB* job) {
    // While the total is unknown, the remainders say nothing about progress, so that counts as 0
    // as well. Otherwise the result is the total less what is missing: 1000 bytes with remainders
    // of 200 and 300 give 500.
    if (!reader.InetLoadJob(swap.c_str(), job) || job->m_dwTotalSize == kInetUnknown) return 0;
    unsigned long long missing = 0;
    for (const DWORD remainder : job->m_adwRemainder) missing += remainder;
    return job->m_dwTotalSize - missing;
}

// The example host is killed with SIGKILL once its swap file holds a share of the file, either while it waits for
// more or while bytes keep streaming in, then run again: it continues the swap file, asks only for what the record
// names as missing, and ends with the server's bytes.
TEST_F(InetFaultTest, ADownloadKilledAtAnyMomentResumesToTheSameBytes) {
    const std::string program = DownloadHost();
    if (program.empty()) GTEST_SKIP() << "the example host download is not built";
    // A size whose record has the first range's offset across a page boundary, so that the ranges are laid out
    // around that place.
    const std::string content = Pattern((6 << 20) + 610);
    // holding makes the server stop sending, resuming lets it serve to the end. serving counts the
    // requests being answered and held those among them that are waiting.
    std::atomic<bool> holding{false}, resuming{false};
    std::atomic<int> serving{0}, held{0};
    FaultServer server([&](const Request& request, Connection& connection) {
        ++serving;
        // Takes the request off the count on each way out of the lambda, including a failed send
        // once the host has been killed.
        struct Leave {
            std::atomic<int>& count;
            ~Leave() { --count; }
        } leave{serving};
        unsigned long long first = 0, last = 0;
        if (!connection.Send(FaultServer::RangeHeader(request, content.size(), &first, &last))) return;
        for (unsigned long long at = first; at <= last; at += 16384) {
            // Before the kill the file's last piece is held back too, so that a first run, however fast, is still
            // short of the end when the kill lands.
            if (!resuming && (holding || at + 16384 >= content.size())) {
                ++held;
                const bool resumed = server.WaitFor([&] { return resuming.load(); });
                --held;
                if (!resumed) return;
            }
            // The last piece of a range is cut to what is left, as last is inclusive.
            const size_t piece = static_cast<size_t>(std::min<unsigned long long>(16384, last + 1 - at));
            if (!connection.Send(std::string_view(content).substr(static_cast<size_t>(at), piece))) return;
        }
    });
    const struct {
        int ranges;
        int eighths;   // of the file written before the kill
        bool pausing;  // the server holds back the rest first; else the bytes keep streaming while the kill lands
    } cases[] = {{1, 3, true}, {1, 5, false}, {4, 1, false}, {4, 7, true}, {3, 4, false}, {100, 4, false}};
    const std::string swap = Out("killed.bin.dn!");
    // Used only to read records from the swap file; it downloads nothing.
    Download reader(&m_model, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ranges) + " ranges, killed after " + std::to_string(c.eighths) + "/8" +
                     (c.pausing ? " in a pause" : " while streaming"));
        holding = false;
        resuming = false;
        const unsigned long long limit = content.size() * static_cast<size_t>(c.eighths) / 8;
        const std::vector<std::string> arguments = {program, server.Url("/killed.bin"), Out(""), "--ranges",
                                                    std::to_string(c.ranges)};
        tagINETJOB stored;
        {
            PeerProcess first(arguments, true);
            // The record is read while the host is still writing the file, so the wait goes by
            // what the record claims and not by the file's size.
            ASSERT_TRUE(WaitUntil([&] { return Written(reader, swap, &stored) >= limit; }));
            if (c.pausing) {
                holding = true;
                // With as many held as being served, the server has stopped sending altogether,
                // and the kill hits a host that is waiting for data.
                ASSERT_TRUE(WaitUntil([&] { return held.load() == serving.load(); }));
            }
            first.Kill();
        }
        // Reads the record again now that nobody writes to it. It may not claim less than before
        // the kill, and the list of missing ranges below is built from this last state.
        ASSERT_GE(Written(reader, swap, &stored), limit);
        // With fewer ranges than slots, slot 0 can be left unused; with 100 ranges each slot is
        // needed, so the check does not apply.
        if (c.ranges < kInetMaxRanges) {
            EXPECT_EQ(stored.m_adwOffset[0] | stored.m_adwRemainder[0], 0u) << "the place across a page stays empty";
        }
        ASSERT_FALSE(Exists(Out("killed.bin")));
        std::vector<unsigned long long> missing;
        for (int i = 0; i < kInetMaxRanges; ++i)
            if (stored.m_adwRemainder[i]) missing.push_back(stored.m_adwOffset[i]);
        const size_t before = server.Requests().size();
        // Set before the second run starts, so that none of its requests is held; it also releases
        // lambdas still waiting from the first.
        resuming = true;
        PeerProcess second(arguments, true);
        EXPECT_EQ(second.Exit(), 0);
        EXPECT_TRUE(m_folder.Read("out/killed.bin") == content);
        EXPECT_FALSE(Exists(swap));
        const std::vector<Request> requests = server.Requests();
        // Several connections may ask in whatever order they like, so the check is that each
        // starts at an offset the record named. A request from 0, or from a range already written,
        // would fail here.
        for (size_t i = before; i < requests.size(); ++i)
            EXPECT_THAT(missing, testing::Contains(requests[i].first)) << requests[i].range;
        DeleteFileA(Out("killed.bin").c_str());
    }
}

}  // namespace
}  // namespace pavlet::test
