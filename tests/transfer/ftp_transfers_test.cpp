// The FTP client's transfers against a scripted server that ends each transfer with the reply the case names: a
// transfer counts only once the server has confirmed it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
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

// How a scripted server behaves; the defaults make a sound one.
struct Script {
    std::string finalReply = "226 Transfer complete\r\n";  // empty: the control connection closes instead
    size_t cut = std::string::npos;                        // RETR sends at most this many bytes
    std::string passiveHost = "127,0,0,1";                 // the address the passive reply names
    bool refuseSize = false;                               // as some servers do in text mode
    std::string lateVerb;                                  // its first reply comes after lateMs
    int lateMs = 0;
    std::string silentVerb;  // never answered
};

// Logs in anyone and offers passive mode only. It keeps files by name: RETR sends one, STOR stores what arrives,
// SIZE and NLST tell of them; each transfer ends with the script's final reply.
class ScriptedFtp {
public:
    ScriptedFtp(std::map<std::string, std::string> files, Script script)
        : m_files(std::move(files)), m_script(std::move(script)) {
        m_control = Listener(&m_port);
        m_thread = std::thread([this] { Play(); });
    }
    ScriptedFtp(std::string file, std::string finalReply)
        : ScriptedFtp({{"file.bin", std::move(file)}}, [&] {
              Script script;
              script.finalReply = std::move(finalReply);
              return script;
          }()) {}
    ~ScriptedFtp() {
        closesocket(m_control);
        if (m_thread.joinable()) m_thread.join();
        closesocket(m_data);
    }
    unsigned short Port() const { return m_port; }
    // The files as the server holds them; readable once the client has closed the control connection.
    const std::map<std::string, std::string>& Files() {
        if (m_thread.joinable()) m_thread.join();
        return m_files;
    }
    const std::string& Stored() { return Files().at("new.bin"); }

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

    // Sends the data of a transfer, or keeps what arrives; false when the control connection is to end instead.
    bool Transfer(SOCKET client, const std::string& verb, const std::string& name) {
        Say(client, "150 Opening\r\n");
        const SOCKET data = accept(m_data, nullptr, nullptr);
        if (verb == "RETR") {
            const std::string& file = m_files[name];
            const std::string rest = file.substr(m_rest < file.size() ? m_rest : file.size());
            Say(data, rest.substr(0, m_script.cut));
        } else if (verb == "NLST") {
            std::string names;
            for (const auto& [stored, content] : m_files)
                if (name.empty() || stored == name) names += stored + "\r\n";
            Say(data, names);
        } else {
            std::string& stored = m_files[name];
            if (m_rest == 0) stored.clear();
            stored.resize(std::min(stored.size(), m_rest));
            char buffer[8192];
            int got;
            while ((got = recv(data, buffer, sizeof buffer, 0)) > 0) stored.append(buffer, static_cast<size_t>(got));
        }
        m_rest = 0;
        closesocket(data);
        if (verb == "NLST") {
            Say(client, "226 Listed\r\n");
            return true;
        }
        if (m_script.finalReply.empty()) return false;
        Say(client, m_script.finalReply);
        return true;
    }

    void Answer(SOCKET client, const std::string& verb, const std::string& argument) {
        if (verb == "USER") {
            Say(client, "331 Password\r\n");
        } else if (verb == "PASV") {
            unsigned short port = 0;
            closesocket(m_data);
            m_data = Listener(&port);
            Say(client, "227 Entering Passive Mode (" + m_script.passiveHost + "," + std::to_string(port >> 8) + "," +
                            std::to_string(port & 0xFF) + ")\r\n");
        } else if (verb == "SIZE") {
            const auto file = m_files.find(argument);
            if (m_script.refuseSize) {
                Say(client, "550 SIZE not allowed in ASCII mode\r\n");
            } else {
                Say(client, file != m_files.end() ? "213 " + std::to_string(file->second.size()) + "\r\n"
                                                  : "550 No such file\r\n");
            }
        } else if (verb == "REST") {
            m_rest = std::stoul(argument);
            Say(client, "350 Restarting\r\n");
        } else if (verb == "QUIT") {
            Say(client, "221 Bye\r\n");
        } else {
            Say(client, verb == "PASS" ? "230 In\r\n" : "200 OK\r\n");
        }
    }

    void Play() {
        const SOCKET client = accept(m_control, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        Say(client, "220 Ready\r\n");
        std::string line;
        while (ReadLine(client, &line)) {
            const std::string verb = line.substr(0, 4);
            const std::string argument = line.size() > 5 ? line.substr(5) : "";
            if (verb == m_script.silentVerb) {
                m_script.silentVerb.clear();
                continue;
            }
            if (verb == m_script.lateVerb) {
                m_script.lateVerb.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(m_script.lateMs));
            }
            if (verb == "RETR" || verb == "STOR" || verb == "NLST") {
                if (verb == "RETR" && !m_files.count(argument)) {
                    Say(client, "550 No such file\r\n");
                    continue;
                }
                if (verb == "NLST" && !argument.empty() && !m_files.count(argument)) {
                    Say(client, "550 No such file or directory\r\n");
                    continue;
                }
                if (!Transfer(client, verb, argument)) break;
                continue;
            }
            Answer(client, verb, argument);
        }
        closesocket(client);
    }

    std::map<std::string, std::string> m_files;
    Script m_script;
    SOCKET m_control;
    SOCKET m_data = INVALID_SOCKET;
    unsigned short m_port = 0;
    size_t m_rest = 0;
    std::string m_received;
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

// A local file past 2 GiB is never cut back to nothing to start again: where its offset does not fit a long (32 bits
// on Windows) the Get is refused, and where it does, its offset lies past the server's shorter file, which is refused
// too.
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
    EXPECT_EQ(ftp.Get("file.bin", path.c_str(), 1), 0);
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

class FtpClientTest : public FtpTransfersTest {
protected:
    std::unique_ptr<CFTPSocket> Login(ScriptedFtp& server, DWORD timeout = 5000) {
        auto ftp = std::make_unique<CFTPSocket>();
        ftp->SetTimeout(timeout);
        EXPECT_EQ(ftp->Connect(("127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
        return ftp;
    }
};

// Success means that the local file holds exactly the server's bytes: a data connection that ends early, or an offset
// past the end of either file, fails the Get whatever the server confirms, and leaves the local file as it was.
TEST_F(FtpClientTest, AGetSucceedsOnlyWithEveryByteOfTheServersFile) {
    const std::string content = Pattern(200000);
    {
        Script script;
        script.cut = 100000;
        ScriptedFtp server({{"file.bin", content}}, script);
        EXPECT_EQ(Login(server)->Get("file.bin", m_folder.Path("short.bin").c_str(), 1, 0), 0);
    }
    const struct {
        const char* name;
        std::string local;
        long offset;
    } pastTheEnd[] = {
        {"past the server's end", content + std::string(500, 'x'), 200100},
        {"past the local end", content.substr(0, 1000), 5000},
    };
    for (const auto& c : pastTheEnd) {
        SCOPED_TRACE(c.name);
        m_folder.Write("past.bin", c.local);
        ScriptedFtp server({{"file.bin", content}}, Script{});
        EXPECT_EQ(Login(server)->Get("file.bin", m_folder.Path("past.bin").c_str(), 1, c.offset), 0);
        EXPECT_TRUE(m_folder.Read("past.bin") == c.local) << "nothing padded";
    }
}

// The data connection goes to the host the control connection talks to, whatever the passive reply names.
TEST_F(FtpClientTest, ThePassiveAddressIsTheControlConnectionsPeer) {
    const std::string content = Pattern(50000);
    Script script;
    script.passiveHost = "127,0,0,2";
    ScriptedFtp server({{"file.bin", content}}, script);
    EXPECT_EQ(Login(server)->Get("file.bin", m_folder.Path("down.bin").c_str(), 1, 0), 1);
    EXPECT_TRUE(m_folder.Read("down.bin") == content);
}

// Without the flag a Put must not replace the server's file, also when the server does not tell its size; the short
// form resumes only a server file no longer than the local one, and the server's size must end as the local one.
TEST_F(FtpClientTest, APutReplacesOnlyWithTheFlagAndEndsWithTheLocalSize) {
    const std::string content = Pattern(60000);
    const std::string local = m_folder.Write("up.bin", content);
    const struct {
        const char* name;
        bool refuseSize;
        std::map<std::string, std::string> files;
        int overwrite;
        long offset;  // -1: the short form
        int result;
        std::string stored;  // what new.bin holds afterwards; empty: it does not exist
    } cases[] = {
        {"existing, sized", false, {{"new.bin", "old"}}, 0, 0, 0, "old"},
        {"existing, size refused", true, {{"new.bin", "old"}}, 0, 0, 0, "old"},
        {"existing, size refused, short form", true, {{"new.bin", "old"}}, 0, -1, 0, "old"},
        {"new, size refused", true, {{"other.bin", "x"}}, 0, 0, 1, content},
        {"existing, size refused, flag", true, {{"new.bin", "old"}}, 1, 0, 1, content},
        {"server's file longer", false, {{"new.bin", content + "more"}}, 0, -1, 0, content + "more"},
        {"resumed", false, {{"new.bin", content.substr(0, 7000)}}, 0, -1, 1, content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.refuseSize = c.refuseSize;
        ScriptedFtp server(c.files, script);
        {
            auto ftp = Login(server);
            EXPECT_EQ(c.offset < 0 ? ftp->Put("new.bin", local.c_str(), c.overwrite)
                                   : ftp->Put("new.bin", local.c_str(), c.overwrite, c.offset),
                      c.result);
            ftp->Close();
        }
        const auto& files = server.Files();
        const auto stored = files.find("new.bin");
        EXPECT_TRUE((stored == files.end() ? std::string() : stored->second) == c.stored);
    }
    // A server that keeps fewer bytes than it was sent, and confirms all the same.
    Script shorter;
    shorter.finalReply = "226 Transfer complete\r\n";
    ScriptedFtp server({{"new.bin", content.substr(0, 100)}}, shorter);
    auto ftp = Login(server);
    EXPECT_EQ(ftp->Put("new.bin", local.c_str(), 1, 200), 0) << "the server's size is 100 + the rest";
}

// A reply that comes after its time-out belongs to the command that timed out: it is dropped before the next
// command, and when it never comes the connection says it is out of step.
TEST_F(FtpClientTest, ALateReplyIsNotTakenForTheNextCommands) {
    const std::string content = Pattern(40000);
    {
        Script script;
        script.lateVerb = "SIZE";
        script.lateMs = 600;
        ScriptedFtp server({{"file.bin", content}}, script);
        auto ftp = Login(server, 400);
        EXPECT_EQ(ftp->Get("file.bin", m_folder.Path("late.bin").c_str(), 1, 0), 0) << "timed out";
        ftp->SetTimeout(5000);
        EXPECT_EQ(ftp->Get("file.bin", m_folder.Path("late.bin").c_str(), 1, 0), 1);
        EXPECT_TRUE(m_folder.Read("late.bin") == content);
    }
    // The first NOOP is never answered, the later ones are.
    Script script;
    script.silentVerb = "NOOP";
    ScriptedFtp server({{"file.bin", content}}, script);
    struct Control : CFTPSocket {
        int Command(const char* text, char* reply) { return InvokeCmd(text, reply, kReplySize, &m_sockControl); }
    } ftp;
    ftp.SetTimeout(300);
    ASSERT_EQ(ftp.Connect(("127.0.0.1:" + std::to_string(server.Port())).c_str()), 1);
    char reply[CFTPSocket::kReplySize];
    EXPECT_EQ(ftp.Command("NOOP\r\n", reply), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ftp.Command("NOOP\r\n", reply), 0) << "its answer would be taken for the first's";
        EXPECT_EQ(std::string(reply, 4), "421 ");
    }
}

}  // namespace
}  // namespace pavlet::test
