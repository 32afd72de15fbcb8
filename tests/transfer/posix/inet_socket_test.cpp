// The HTTP downloader against a real web server on loopback.

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "pavlet/client/cli_model.h"
#include "pavlet/platform/files.h"
#include "pavlet/transfer/inet_socket.h"
#include "pavlet/wire/proxy.h"
#include "platform/socket_helpers.h"
#include "transfer/download_host.h"
#include "transfer/posix/proxy_programs.h"

namespace pavlet::test {
namespace {

class InetSocketTest : public SocketsTest {
protected:
    void SetUp() override {
        const std::string nginx = FindProgram({"/usr/sbin/nginx"});
        if (nginx.empty()) GTEST_SKIP() << "nginx is not installed";
        unsigned short port = 0;
        closesocket(Listen(&port));
        m_port = port;
        CreateDirectoryA(m_folder.Path("www").c_str(), nullptr);
        CreateDirectoryA(m_folder.Path("out").c_str(), nullptr);
        CreateDirectoryA(m_folder.Path("logs").c_str(), nullptr);
        m_folder.Write("htpasswd", "user:{PLAIN}secret\n");
        const std::string root = m_folder.Path("www");
        m_folder.Write("nginx.conf", "daemon off; master_process off; worker_processes 1; pid " +
                                         m_folder.Path("nginx.pid") + "; error_log " + m_folder.Path("logs/error.log") +
                                         ";\nevents { worker_connections 64; }\nhttp { access_log off; "
                                         "client_body_temp_path " +
                                         m_folder.Path("logs") + "; proxy_temp_path " + m_folder.Path("logs") +
                                         "; fastcgi_temp_path " + m_folder.Path("logs") + "; uwsgi_temp_path " +
                                         m_folder.Path("logs") + "; scgi_temp_path " + m_folder.Path("logs") +
                                         ";\n server { listen 127.0.0.1:" + std::to_string(port) + "; root " + root +
                                         ";\n location = /moved { return 302 /file.bin; }\n"
                                         " location = /away { return 302 gopher://127.0.0.1/x; }\n"
                                         " location /private/ { auth_basic \"x\"; auth_basic_user_file " +
                                         m_folder.Path("htpasswd") + "; }\n }\n}\n");
        m_server = std::make_unique<PeerProcess>(std::vector<std::string>{
            nginx, "-p", m_folder.Path(), "-c", m_folder.Path("nginx.conf"), "-e", m_folder.Path("logs/error.log")});
        ASSERT_TRUE(WaitUntil(
            [&] {
                const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
                const sockaddr_in address = Loopback(m_port);
                const bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
                closesocket(probe);
                return up;
            },
            std::chrono::seconds(10)));
        char error[256];
        ASSERT_TRUE(m_model.Startup(error, sizeof error)) << error;
    }
    void TearDown() override {
        m_model.Shutdown(0);
        m_model.Clearup();
    }

    tagINETJOB Job(const std::string& path) {
        tagINETJOB job{};
        const std::string url = "http://127.0.0.1:" + std::to_string(m_port) + path;
        std::snprintf(job.m_szUrl, sizeof job.m_szUrl, "%s", url.c_str());
        std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", m_folder.Path("out").c_str());
        return job;
    }

    static void Run(Download& download, const tagINETJOB& job, unsigned long mode = 0) {
        ASSERT_EQ(download.InetDownload(&job, mode), 1);
        ASSERT_TRUE(WaitUntil([&] { return download.Reported(); }));
    }

    TempFolder m_folder;
    unsigned short m_port = 0;
    std::unique_ptr<PeerProcess> m_server;
    CVoraCliModel m_model{0, 4, 0};
};

TEST_F(InetSocketTest, DownloadsWholeFilesInOneOrManyRanges) {
    const std::string content = Pattern(3 * 1000 * 1000 + 7);
    m_folder.Write("www/file.bin", content);
    for (const long ranges : {1L, 4L}) {
        SCOPED_TRACE(ranges);
        DeleteFileA(m_folder.Path("out/file.bin").c_str());
        Download download(&m_model, ranges);
        Run(download, Job("/file.bin"), 1);
        EXPECT_EQ(download.m_kind, 3);
        EXPECT_EQ(download.m_code, 0u) << download.Status();
        EXPECT_TRUE(m_folder.Read("out/file.bin") == content);
        EXPECT_EQ(GetFileAttributesA(m_folder.Path("out/file.bin.dn!").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(download.m_reports, 1);
    }
}

// Progress that cancels the download once a share of the file has arrived.
class Interrupted : public Download {
public:
    using Download::Download;
    // Its hook runs on the model's workers, which must be off it before this part goes.
    ~Interrupted() override { InetShutdown(); }
    void OnPartialStepping(long, DWORD, DWORD length) override {
        m_nReceived += length;
        if (m_nReceived > m_nStopAt && !m_bCancelled.exchange(true))
            std::thread([this] { InetCancelDownload(); }).detach();
    }
    std::atomic<unsigned long long> m_nReceived{0};
    unsigned long long m_nStopAt = 0;
    std::atomic<bool> m_bCancelled{false};
};

TEST_F(InetSocketTest, AnInterruptedDownloadResumesToTheSameBytes) {
    const std::string content = Pattern(20 * 1000 * 1000);
    m_folder.Write("www/file.bin", content);
    for (const unsigned long long share : {3ULL, 11ULL}) {
        DeleteFileA(m_folder.Path("out/file.bin").c_str());
        {
            Interrupted first(&m_model, 4);
            first.m_nStopAt = content.size() * share / 16;
            Run(first, Job("/file.bin"), 1);
            ASSERT_EQ(first.m_code, INET_ERR_CANCELLED);
        }
        Download second(&m_model, 4);
        ASSERT_EQ(second.InetDownloadFromSwap(m_folder.Path("out/file.bin.dn!").c_str()), 1);
        ASSERT_TRUE(WaitUntil([&] { return second.Reported(); }));
        EXPECT_EQ(second.m_code, 0u) << share;
        EXPECT_TRUE(m_folder.Read("out/file.bin") == content) << share;
    }
}

TEST_F(InetSocketTest, SmallAndEmptyFilesComplete) {
    m_folder.Write("www/tiny.bin", "abc");
    m_folder.Write("www/empty.bin", "");
    Download download(&m_model, 4);
    Run(download, Job("/tiny.bin"), 1);
    EXPECT_EQ(download.m_code, 0u);
    EXPECT_EQ(m_folder.Read("out/tiny.bin"), "abc");
    download.m_reports = 0;
    Run(download, Job("/empty.bin"), 1);
    EXPECT_EQ(download.m_code, 0u) << "the same object downloads again";
}

TEST_F(InetSocketTest, RedirectsAuthorizationAndErrors) {
    const std::string content = Pattern(100000);
    m_folder.Write("www/file.bin", content);
    CreateDirectoryA(m_folder.Path("www/private").c_str(), nullptr);
    m_folder.Write("www/private/p.bin", content);

    Download moved(&m_model, 2);
    Run(moved, Job("/moved"), 1);
    EXPECT_EQ(moved.m_code, 0u);
    EXPECT_TRUE(m_folder.Read("out/file.bin") == content);
    EXPECT_NE(std::string(moved.GetJob()->m_szFinalUrl).find("/file.bin"), std::string::npos);

    Download away(&m_model, 1);
    Run(away, Job("/away"), 1);
    EXPECT_EQ(away.m_code, INET_ERR_REDIRECTED);

    Download missing(&m_model, 1);
    Run(missing, Job("/none.bin"), 1);
    EXPECT_EQ(missing.m_code, INET_ERR_RETRIES) << "a 404 with retry mode 0";

    Download secret(&m_model, 1);
    tagINETJOB job = Job("/private/p.bin");
    job.m_bUseCredentials = 1;
    std::strcpy(job.m_szUser, "user");
    std::strcpy(job.m_szPassword, "secret");
    Run(secret, job, 1);
    EXPECT_EQ(secret.m_code, 0u);
    EXPECT_TRUE(m_folder.Read("out/p.bin") == content);
    EXPECT_NE(secret.Status().find("Authorization: Basic ********"), std::string::npos) << "masked";
    EXPECT_EQ(secret.Status().find("dXNlcjpzZWNyZXQ="), std::string::npos);
}

// Every range's connection goes through the proxy; with a password where the proxy asks for one.
TEST_F(InetSocketTest, DownloadsThroughRealProxies) {
    const std::string content = Pattern(2 * 1000 * 1000 + 11);
    m_folder.Write("www/file.bin", content);
    const struct {
        const char* name;
        const char* program;
        UINT type;
        bool password;
    } cases[] = {
        {"HTTP CONNECT with a password", "/usr/bin/tinyproxy", VORA_PROXY_HTTP, true},
        {"SOCKS5", "/usr/bin/microsocks", VORA_PROXY_SOCKS5, false},
        {"SOCKS5 with a password", "/usr/bin/microsocks", VORA_PROXY_SOCKS5, true},
    };
    int used = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (FindProgram({c.program}).empty()) {
            std::printf("%s is not installed: the case \"%s\" is left out\n", c.program, c.name);
            continue;
        }
        const unsigned short port = UnusedPort();
        auto proxy = StartProxyProgram(c.program, m_folder, port, c.password);
        ASSERT_TRUE(Listening(port)) << c.program << " did not start";
        DeleteFileA(m_folder.Path("out/file.bin").c_str());
        Download download(&m_model, 4);
        download.InetSetProxy(c.type, "127.0.0.1", port, c.password, "tester", "secret");
        Run(download, Job("/file.bin"), 1);
        EXPECT_EQ(download.m_code, 0u) << download.Status();
        EXPECT_TRUE(m_folder.Read("out/file.bin") == content);
        ++used;
    }
    if (used == 0) GTEST_SKIP() << "none of the proxy programs is installed";
}

TEST_F(InetSocketTest, IdenticalFilesAndLineBreaks) {
    m_folder.Write("www/file.bin", "same");
    Download first(&m_model, 1);
    Run(first, Job("/file.bin"), 1);
    ASSERT_EQ(first.m_code, 0u);
    Download again(&m_model, 1);
    Run(again, Job("/file.bin"), 0);
    EXPECT_EQ(again.m_code, INET_ERR_IDENTICAL);
    tagINETJOB job = Job("/file.bin\r\nX: y");
    Download refused(&m_model, 1);
    EXPECT_EQ(refused.InetDownload(&job, 1), 0);
    std::strcpy(job.m_szUrl, "https://127.0.0.1/x");
    EXPECT_EQ(refused.InetDownload(&job, 1), 0);
}

}  // namespace
}  // namespace pavlet::test
