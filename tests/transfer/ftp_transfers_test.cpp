// The FTP client's transfers against a scripted server that ends each transfer with the reply the case names: a
// transfer counts only once the server has confirmed it.

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "pavlet/platform/files.h"
#include "pavlet/transfer/ftp_socket.h"
#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

// Logs in anyone and offers passive mode only. RETR sends the file and STOR keeps what arrives; each then ends with
// the final reply, or, when that is empty, by closing the control connection instead.
class ScriptedFtp {
public:
    ScriptedFtp(std::string file, std::string finalReply) : m_file(std::move(file)), m_final(std::move(finalReply)) {
        m_control = Listener(&m_port);
        m_thread = std::thread([this] { Play(); });
    }
    ~ScriptedFtp() {
        closesocket(m_control);
        if (m_thread.joinable()) m_thread.join();
        closesocket(m_data);
    }
    unsigned short Port() const { return m_port; }
    // What STOR received; readable once the client has closed the control connection.
    const std::string& Stored() {
        if (m_thread.joinable()) m_thread.join();
        return m_stored;
    }

private:
    static SOCKET Listener(unsigned short* port) {
        const SOCKET listener = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
        sockaddr_in address = SocketsTest::Loopback(0);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, 4), 0);
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        *port = ntohs(address.sin_port);
        return listener;
    }

    static void Say(SOCKET socket, const std::string& text) {
        send(socket, text.data(), static_cast<int>(text.size()), 0);
    }

    // The next command line without its line end; false once the client has gone.
    bool ReadLine(SOCKET socket, std::string* line) {
        size_t end;
        while ((end = m_received.find("\r\n")) == std::string::npos) {
            char buffer[1024];
            const int got = recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            m_received.append(buffer, static_cast<size_t>(got));
        }
        *line = m_received.substr(0, end);
        m_received.erase(0, end + 2);
        return true;
    }

    void Play() {
        const SOCKET client = accept(m_control, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        Say(client, "220 Ready\r\n");
        std::string line;
        while (ReadLine(client, &line)) {
            const std::string verb = line.substr(0, 4);
            if (verb == "USER") {
                Say(client, "331 Password\r\n");
            } else if (verb == "PASV") {
                unsigned short port = 0;
                closesocket(m_data);
                m_data = Listener(&port);
                Say(client, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                                std::to_string(port & 0xFF) + ")\r\n");
            } else if (verb == "SIZE") {
                Say(client, line.substr(5) == "file.bin" ? "213 " + std::to_string(m_file.size()) + "\r\n"
                                                         : "550 No such file\r\n");
            } else if (verb == "REST") {
                m_rest = std::stoul(line.substr(5));
                Say(client, "350 Restarting\r\n");
            } else if (verb == "RETR" || verb == "STOR") {
                Say(client, "150 Opening\r\n");
                const SOCKET data = accept(m_data, nullptr, nullptr);
                if (verb == "RETR") {
                    Say(data, m_file.substr(m_rest < m_file.size() ? m_rest : m_file.size()));
                } else {
                    char buffer[8192];
                    int got;
                    while ((got = recv(data, buffer, sizeof buffer, 0)) > 0)
                        m_stored.append(buffer, static_cast<size_t>(got));
                }
                closesocket(data);
                if (m_final.empty()) break;
                Say(client, m_final);
            } else if (verb == "QUIT") {
                Say(client, "221 Bye\r\n");
            } else {
                Say(client, verb == "PASS" ? "230 In\r\n" : "200 OK\r\n");
            }
        }
        closesocket(client);
    }

    const std::string m_file;
    const std::string m_final;
    SOCKET m_control;
    SOCKET m_data = INVALID_SOCKET;
    unsigned short m_port = 0;
    size_t m_rest = 0;
    std::string m_received;
    std::string m_stored;
    std::thread m_thread;
};

class FtpTransfersTest : public SocketsTest {
protected:
    TempFolder m_folder;
};

TEST_F(FtpTransfersTest, ATransferSucceedsOnlyWithTheServersFinalConfirmation) {
    const std::string content = Pattern(100000);
    const struct {
        const char* name;
        const char* finalReply;
        int result;
    } cases[] = {
        {"confirmed", "226 Transfer complete\r\n", 1},
        {"confirmed in several lines", "226-Transfer complete\r\n 100000 bytes\r\n226 Done\r\n", 1},
        {"aborted by the server", "451 Local error in processing\r\n", 0},
        {"no space on the server", "452 Insufficient storage\r\n", 0},
        {"the control connection ends instead", "", 0},
    };
    const std::string local = m_folder.Write("up.bin", content);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScriptedFtp server(content, c.finalReply);
            CFTPSocket ftp;
            ftp.SetTimeout(5000);
            ASSERT_EQ(ftp.Connect(("ftp://user:secret@127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
            EXPECT_EQ(ftp.Get("file.bin", m_folder.Path("down.bin").c_str(), 1, 0), c.result);
            EXPECT_TRUE(m_folder.Read("down.bin") == content) << "the bytes are all there, confirmed or not";
        }
        {
            ScriptedFtp server(content, c.finalReply);
            CFTPSocket ftp;
            ftp.SetTimeout(5000);
            ASSERT_EQ(ftp.Connect(("127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
            EXPECT_EQ(ftp.Put("new.bin", local.c_str(), 0), c.result);
            ftp.Close();
            EXPECT_TRUE(server.Stored() == content);
        }
    }
}

// A resumed Get keeps the local bytes before the offset and ends the file where the server's ends, also when the
// local file was longer (an older, larger version).
TEST_F(FtpTransfersTest, AResumedGetEndsWhereTheServersFileEnds) {
    const std::string content = Pattern(30000);
    const struct {
        const char* name;
        std::string local;
        long offset;
    } cases[] = {
        {"shorter local file", content.substr(0, 12000), 12000},
        {"longer local file", content.substr(0, 12000) + std::string(40000, 'x'), 12000},
        {"offset at the server's end", content + std::string(100, 'x'), 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.Write("resumed.bin", c.local);
        ScriptedFtp server(content, "226 Transfer complete\r\n");
        CFTPSocket ftp;
        ftp.SetTimeout(5000);
        ASSERT_EQ(ftp.Connect(("127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
        EXPECT_EQ(ftp.Get("file.bin", m_folder.Path("resumed.bin").c_str(), 1, c.offset), 1);
        EXPECT_TRUE(m_folder.Read("resumed.bin") == content) << m_folder.Read("resumed.bin").size();
    }
}

// A local file past 2 GiB is resumed where its offset fits a long, and refused where it does not (a long has 32 bits
// on Windows): never cut back to nothing to start again.
TEST_F(FtpTransfersTest, AResumedGetNeverCutsALocalFileBeyond2GiB) {
    const std::string path = m_folder.Write("large.bin", "kept");
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LONG high = 0;
    const bool grown =
        SetFilePointer(file, static_cast<LONG>(0x80000010u), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        SetEndOfFile(file);  // sparse where the file system allows
    CloseHandle(file);
    ASSERT_TRUE(grown);
    ScriptedFtp server(Pattern(5000), "226 Transfer complete\r\n");
    CFTPSocket ftp;
    ftp.SetTimeout(5000);
    ASSERT_EQ(ftp.Connect(("127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
    EXPECT_EQ(ftp.Get("file.bin", path.c_str(), 1), sizeof(long) > 4 ? 1 : 0);
    const HANDLE after = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(after, INVALID_HANDLE_VALUE);
    DWORD sizeHigh = 0;
    const DWORD sizeLow = GetFileSize(after, &sizeHigh);
    char head[4] = {};
    DWORD read = 0;
    ReadFile(after, head, sizeof head, &read, nullptr);
    CloseHandle(after);
    EXPECT_EQ((ULONGLONG{sizeHigh} << 32) | sizeLow, 0x80000010u);
    EXPECT_EQ(std::string(head, read), "kept");
}

TEST_F(FtpTransfersTest, ALocalFileThatCannotBeWrittenFailsTheGet) {
    ScriptedFtp server(Pattern(5000), "226 Transfer complete\r\n");
    CFTPSocket ftp;
    ftp.SetTimeout(5000);
    ASSERT_EQ(ftp.Connect(("127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
    EXPECT_EQ(ftp.Get("file.bin", m_folder.Path("missing/down.bin").c_str(), 1, 0), 0);
    EXPECT_EQ(ftp.Get("file.bin", m_folder.Path("down.bin").c_str(), 1, 0), 1) << "and the next transfer works";
}

}  // namespace
}  // namespace pavlet::test
