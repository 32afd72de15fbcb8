// The FTP client against a real FTP server on loopback, in passive and active mode.

#include <memory>

#include "pavlet/platform/files.h"
#include "pavlet/transfer/ftp_socket.h"
#include "platform/socket_helpers.h"
#include "transfer/posix/peer_process.h"

namespace pavlet::test {
namespace {

std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
    return bytes;
}

class FtpSocketTest : public SocketsTest {
protected:
    // Starts the server over the folder's "root" and logs in; skips when the server is not installed.
    void StartServer(bool activeOnly, const char* login = "ftp://user:secret@127.0.0.1") {
        const std::string python = FindProgram({"/usr/bin/python3"});
        if (python.empty() || system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
            GTEST_SKIP() << "pyftpdlib is not installed";
        CreateDirectoryA(m_folder.Path("root").c_str(), nullptr);
        std::vector<std::string> arguments = {python, DataPath("transfer/data/ftp_server.py"), m_folder.Path("root"),
                                              m_folder.Path("port")};
        if (activeOnly) arguments.push_back("active");
        m_server = std::make_unique<PeerProcess>(arguments);
        const unsigned short port = PeerProcess::WaitForPort(m_folder.Path("port"));
        ASSERT_NE(port, 0) << "the FTP server did not start";
        m_ftp.SetTimeout(10000);
        ASSERT_EQ(m_ftp.Connect((std::string(login) + ":" + std::to_string(port)).c_str()), 1);
    }

    TempFolder m_folder;
    std::unique_ptr<PeerProcess> m_server;
    CFTPSocket m_ftp;
};

TEST_F(FtpSocketTest, GetsAndResumesInBothModes) {
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "passive");
        m_server.reset();
        std::remove(m_folder.Path("port").c_str());
        StartServer(active);
        if (IsSkipped()) return;
        const std::string content = Pattern(300000, active);
        m_folder.Write("root/file.bin", content);
        const std::string local = m_folder.Path("local.bin");
        EXPECT_EQ(m_ftp.Get("/file.bin", local.c_str(), 1, 0), 1);
        EXPECT_TRUE(m_folder.Read("local.bin") == content);

        EXPECT_EQ(m_ftp.Get("/file.bin", local.c_str(), 0), 0) << "an existing file needs the flag";
        m_folder.Write("local.bin", content.substr(0, 123457));
        EXPECT_EQ(m_ftp.Get("/file.bin", local.c_str(), 1), 1) << "resumes from the local size";
        EXPECT_TRUE(m_folder.Read("local.bin") == content);
        EXPECT_EQ(m_ftp.Get("/missing.bin", m_folder.Path("none.bin").c_str(), 1, 0), 0);
    }
}

TEST_F(FtpSocketTest, PutsNewFilesAndResumesFromTheServersSize) {
    StartServer(false);
    if (IsSkipped()) return;
    const std::string content = Pattern(200000, 7);
    const std::string local = m_folder.Write("up.bin", content);
    EXPECT_EQ(m_ftp.Put("/new.bin", local.c_str(), 0), 1) << "a new file has no size to fail on";
    EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/new.bin") == content; }));

    m_folder.Write("root/part.bin", content.substr(0, 5000));
    EXPECT_EQ(m_ftp.Put("/part.bin", local.c_str(), 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return m_folder.Read("root/part.bin") == content; }));

    EXPECT_EQ(m_ftp.Put("/new.bin", local.c_str(), 0, 0), 0) << "replacing needs the flag";
    EXPECT_EQ(m_ftp.Put("/new.bin", local.c_str(), 1, 0), 1);
}

TEST_F(FtpSocketTest, RefusesLineBreaksAndBadLogins) {
    StartServer(false);
    if (IsSkipped()) return;
    m_folder.Write("root/a.txt", "a");
    EXPECT_EQ(m_ftp.Get("/a.txt\r\nDELE a.txt", m_folder.Path("x").c_str(), 1, 0), 0);
    EXPECT_EQ(m_ftp.Put("/b.txt\nDELE a.txt", m_folder.Write("b", "b").c_str(), 1, 0), 0);
    EXPECT_EQ(m_folder.Read("root/a.txt"), "a");
    CFTPSocket other;
    other.SetTimeout(10000);
    const std::string port = m_folder.Read("port");
    EXPECT_EQ(other.Connect(("user:wrong@127.0.0.1:" + port).c_str()), 0);
    EXPECT_EQ(other.Connect(("127.0.0.1:" + port).c_str()), 1) << "anonymous";
}

}  // namespace
}  // namespace pavlet::test
