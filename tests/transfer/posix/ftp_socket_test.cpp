// The FTP client against real FTP servers on loopback, in passive and active mode.

#include <memory>

#include "pavlet/platform/files.h"
#include "pavlet/transfer/ftp_socket.h"
#include "platform/socket_helpers.h"
#include "transfer/posix/file_size_limit.h"
#include "transfer/posix/proxy_programs.h"

namespace pavlet::test {
namespace {

// Runs the FTP client's Connect, Get and Put end to end against a server in another process and
// compares whole files on both sides. StartServer picks the server from the test parameter,
// records its port in m_port and, unless told otherwise, logs m_ftp in; the tests then place and
// read the server's files directly through m_folder. GTEST_SKIP and ASSERT return only from the
// helper they stand in, so each test looks at IsSkipped before it goes on. An uploaded file is
// polled with WaitUntil, because the server writes it in its own time.
std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
    return bytes;
}

// Each test runs against two FTP servers: pyftpdlib with a user who may write, and vsftpd, where anonymous may write.
// Server paths are relative to the login's folder, which is the test's "root" for both.
class FtpSocketTest : public SocketsTest, public testing::WithParamInterface<std::string> {
protected:
    // Starts the server over the folder's "root" and logs in; skips when the server is not installed.
    void StartServer(bool activeOnly, bool login = true) {
        CreateDirectoryA(m_folder.Path("root").c_str(), nullptr);
        // The old server goes first, then its port file: with a stale file in place, WaitForPort
        // could hand back the port of the server from the previous pass.
        m_server.reset();
        std::remove(m_folder.Path("port").c_str());
        m_port = 0;
        if (GetParam() == "vsftpd") {
            StartVsftpd(activeOnly);
        } else {
            StartPyftpdlib(activeOnly);
        }
        if (IsSkipped()) return;
        // Zero stands for a server that did not come up; StartVsftpd leaves the 0 set above unless
        // the port answers.
        ASSERT_NE(m_port, 0) << "the FTP server did not start";
        if (!login) return;
        m_ftp.SetTimeout(10000);
        // A test that loops over both modes comes here twice with the same m_ftp and no Close
        // between, so Connect must also work on an object that was logged in to the server just
        // destroyed.
        ASSERT_EQ(m_ftp.Connect(LoginText().c_str()), 1);
    }

    void StartPyftpdlib(bool activeOnly) {
        const std::string python = FindProgram({"/usr/bin/python3"});
        // The trial import tells a missing module, which skips the test, from a server that does
        // not start, which fails it in StartServer.
        if (python.empty() || system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
            GTEST_SKIP() << "pyftpdlib is not installed";
        std::vector<std::string> arguments = {python, DataPath("transfer/data/ftp_server.py"), m_folder.Path("root"),
                                              m_folder.Path("port")};
        if (activeOnly) arguments.push_back("active");
        m_server = std::make_unique<PeerProcess>(arguments);
        m_port = PeerProcess::WaitForPort(m_folder.Path("port"));
    }

    // vsftpd runs as the user who starts it, so it neither changes its root nor drops its rights: the anonymous
    // login begins in anon_root and may write there.
    void StartVsftpd(bool activeOnly) {
        const std::string vsftpd = FindProgram({"/usr/sbin/vsftpd"});
        if (vsftpd.empty()) GTEST_SKIP() << "vsftpd is not installed";
        const unsigned short port = UnusedPort();
        // port_enable stays YES and only pasv_enable follows activeOnly, so with activeOnly the
        // client gets its data connections in active mode or not at all.
        const std::string config = m_folder.Write(
            "vsftpd.conf", "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                               "\nbackground=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\n"
                               "anon_root=" +
                               m_folder.Path("root") +
                               "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_other_write_enable=YES\n"
                               "anon_umask=022\nport_enable=YES\nconnect_from_port_20=NO\npasv_enable=" +
                               (activeOnly ? "NO" : "YES") +
                               "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nxferlog_enable=NO\n"
                               "vsftpd_log_file=" +
                               m_folder.Path("vsftpd.log") + "\n");
        m_server = std::make_unique<PeerProcess>(std::vector<std::string>{vsftpd, config});
        const bool up = Listening(port);
        if (up) m_port = port;
    }

    // pyftpdlib's user may write; vsftpd takes anonymous logins only, which the login text gives by naming no user.
    std::string LoginText(const char* user = "user:secret@") const {
        const std::string server = "127.0.0.1:" + std::to_string(m_port);
        return GetParam() == "vsftpd" ? "ftp://" + server : "ftp://" + std::string(user) + server;
    }

    // Members are destroyed in reverse order: the client first, then the server process, and the
    // folder that the server works in last.
    TempFolder m_folder;
    std::unique_ptr<PeerProcess> m_server;
    unsigned short m_port = 0;
    CFTPSocket m_ftp;
};

INSTANTIATE_TEST_SUITE_P(Servers, FtpSocketTest, testing::Values("pyftpdlib", "vsftpd"),
                         [](const testing::TestParamInfo<std::string>& server) { return server.param; });

TEST_P(FtpSocketTest, GetsAndResumesInBothModes) {
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "passive");
        StartServer(active);
        if (IsSkipped()) return;
        // The mode doubles as the seed, so the two passes differ in content: byte 5 is 655 >> 3 =
        // 81 in the first and 656 >> 3 = 82 in the second. A file left from the first pass cannot
        // satisfy the second. The client is not told the mode; it has to find out what the server
        // accepts.
        const std::string content = Pattern(300000, active);
        m_folder.Write("root/file.bin", content);
        const std::string local = m_folder.Path("local.bin");
        EXPECT_EQ(m_ftp.Get("file.bin", local.c_str(), 1, 0), 1);
        EXPECT_TRUE(m_folder.Read("local.bin") == content);

        EXPECT_EQ(m_ftp.Get("file.bin", local.c_str(), 0), 0) << "an existing file needs the flag";
        // Pattern's bytes repeat after 2048, and 123457 is no multiple of that, so bytes fetched
        // from offset 0 and appended here would not match.
        m_folder.Write("local.bin", content.substr(0, 123457));
        EXPECT_EQ(m_ftp.Get("file.bin", local.c_str(), 1), 1) << "resumes from the local size";
        EXPECT_TRUE(m_folder.Read("local.bin") == content);
        EXPECT_EQ(m_ftp.Get("missing.bin", m_folder.Path("none.bin").c_str(), 1, 0), 0);
    }
}

TEST_P(FtpSocketTest, PutsNewFilesAndResumesFromTheServersSize) {
    StartServer(false);
    if (IsSkipped()) return;
    const std::string content = Pattern(200000, 7);
    const std::string local = m_folder.Write("up.bin", content);
    EXPECT_EQ(m_ftp.Put("new.bin", local.c_str(), 0), 1) << "a new file has no size to fail on";
    EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/new.bin") == content; }));

    m_folder.Write("root/part.bin", content.substr(0, 5000));
    // Continuing a file is not replacing it: the flag is 0 and the call still succeeds, because
    // the server's 5000 bytes are kept and the rest is added.
    EXPECT_EQ(m_ftp.Put("part.bin", local.c_str(), 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/part.bin") == content; }));

    EXPECT_EQ(m_ftp.Put("new.bin", local.c_str(), 0, 0), 0) << "replacing needs the flag";
    EXPECT_EQ(m_ftp.Put("new.bin", local.c_str(), 1, 0), 1);
}

// In text mode one of the servers refuses SIZE; the flag still protects the server's file, and a new file is sent.
TEST_P(FtpSocketTest, ATextModePutReplacesOnlyWithTheFlag) {
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "passive");
        StartServer(active);
        if (IsSkipped()) return;
        // Set after StartServer, and again in each pass, since StartServer logs in anew.
        m_ftp.SetConnectType(0);
        const std::string local = m_folder.Write("up.txt", "new line\nsecond line\n");
        m_folder.Write("root/old.txt", "old\n");
        // The first pass leaves this file behind; without the delete, the second would find it and
        // the Put without the flag would be refused.
        DeleteFileA(m_folder.Path("root/fresh.txt").c_str());
        EXPECT_EQ(m_ftp.Put("old.txt", local.c_str(), 0, 0), 0);
        EXPECT_EQ(m_folder.Read("root/old.txt"), "old\n");
        EXPECT_EQ(m_ftp.Put("fresh.txt", local.c_str(), 0, 0), 1);
        EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/fresh.txt") == "new line\nsecond line\n"; }));
        EXPECT_EQ(m_ftp.Put("old.txt", local.c_str(), 1, 0), 1);
        EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/old.txt") == "new line\nsecond line\n"; }));
    }
}

// The local file may not grow beyond a limit, as on a full disk: the write fails, and so does the Get.
TEST_P(FtpSocketTest, AGetIntoAFullDiskFails) {
    StartServer(false);
    if (IsSkipped()) return;
    const std::string content = Pattern(400000, 5);
    m_folder.Write("root/file.bin", content);
    const std::string local = m_folder.Path("local.bin");
    {
        // The limit belongs to this process, so the server, already running in its own, is not
        // held to it. The braces lift it before the second Get, which shows that m_ftp is still
        // usable after the failed write.
        const FileSizeLimit limit(100000);
        EXPECT_EQ(m_ftp.Get("file.bin", local.c_str(), 1, 0), 0);
    }
    EXPECT_EQ(m_ftp.Get("file.bin", local.c_str(), 1, 0), 1) << "the next transfer works";
    EXPECT_TRUE(m_folder.Read("local.bin") == content);
}

TEST_P(FtpSocketTest, RefusesLineBreaksAndBadLogins) {
    StartServer(false);
    if (IsSkipped()) return;
    m_folder.Write("root/a.txt", "a");
    // Sent as it stands, this name would end the command at the line break and make the rest a
    // command of its own; a.txt surviving below shows that no DELE reached the server.
    EXPECT_EQ(m_ftp.Get("a.txt\r\nDELE a.txt", m_folder.Path("x").c_str(), 1, 0), 0);
    EXPECT_EQ(m_ftp.Put("b.txt\nDELE a.txt", m_folder.Write("b", "b").c_str(), 1, 0), 0);
    EXPECT_EQ(m_folder.Read("root/a.txt"), "a");
    CFTPSocket other;
    other.SetTimeout(10000);
    const std::string port = std::to_string(m_port);
    EXPECT_EQ(other.Connect(("user:wrong@127.0.0.1:" + port).c_str()), 0);
    EXPECT_EQ(other.Connect(("127.0.0.1:" + port).c_str()), 1) << "anonymous";
}

// Both connections go through the proxy, the control connection and each passive data connection.
TEST_P(FtpSocketTest, TransfersThroughRealProxies) {
    StartServer(false, false);
    if (IsSkipped()) return;
    const struct {
        const char* name;
        const char* program;
        unsigned type;
        bool password;
    } cases[] = {
        {"HTTP CONNECT", "/usr/bin/tinyproxy", TAsyncSocket::kProxyHttp, false},
        {"HTTP CONNECT with a password", "/usr/bin/tinyproxy", TAsyncSocket::kProxyHttp, true},
        {"SOCKS5 with a password", "/usr/bin/microsocks", TAsyncSocket::kProxySocks5, true},
        {"SOCKS4", "/usr/sbin/danted", TAsyncSocket::kProxySocks4, false},
        {"SOCKS5", "/usr/sbin/danted", TAsyncSocket::kProxySocks5, false},
    };
    const std::string content = Pattern(250000, 3);
    m_folder.Write("root/file.bin", content);
    const std::string local = m_folder.Write("up.bin", content);
    int used = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing program drops its own case; the test as a whole is skipped only when no case
        // ran, which used counts.
        if (FindProgram({c.program}).empty()) {
            std::printf("%s is not installed: the case \"%s\" is left out\n", c.program, c.name);
            continue;
        }
        const unsigned short port = UnusedPort();
        std::unique_ptr<PeerProcess> proxy = StartProxyProgram(c.program, m_folder, port, c.password);
        ASSERT_TRUE(Listening(port)) << c.program << " did not start";
        CFTPSocket ftp;
        ftp.SetTimeout(10000);
        // The proxy has to be known before Connect, as the control connection already goes through
        // it.
        ftp.InetSetProxy(c.type, "127.0.0.1", port, c.password, "tester", "secret");
        ASSERT_EQ(ftp.Connect(LoginText().c_str()), 1);
        // Removes the previous case's download, so that the comparison below can only see bytes
        // from this Get.
        DeleteFileA(m_folder.Path("down.bin").c_str());
        EXPECT_EQ(ftp.Get("file.bin", m_folder.Path("down.bin").c_str(), 1, 0), 1);
        EXPECT_TRUE(m_folder.Read("down.bin") == content) << "no byte of the proxy's replies among the file's";
        EXPECT_EQ(ftp.Put("up.bin", local.c_str(), 1, 0), 1);
        EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/up.bin") == content; }));
        ftp.Close();
        // Without this, the next case's wait for root/up.bin would be met by the file of this one.
        DeleteFileA(m_folder.Path("root/up.bin").c_str());
        ++used;
    }
    if (used == 0) GTEST_SKIP() << "none of the proxy programs is installed";
}

}  // namespace
}  // namespace pavlet::test
