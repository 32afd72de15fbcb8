#pragma once

// Real proxy programs started on loopback for a test: an HTTP proxy (tinyproxy) and two SOCKS servers (microsocks,
// danted), each with a configuration of its own in the test's folder. The one user that asks for a password is
// "tester" with "secret".

#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/socket_helpers.h"
#include "transfer/posix/peer_process.h"

namespace pavlet::test {

inline std::unique_ptr<PeerProcess> StartTinyproxy(const TempFolder& folder, unsigned short port, bool password) {
    std::string config = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\n" +
                         "Allow 127.0.0.1\nLogLevel Critical\nDisableViaHeader Yes\n";
    if (password) config += "BasicAuth tester secret\n";
    const std::string path = folder.Write("tinyproxy" + std::to_string(port) + ".conf", config);
    return std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", path});
}

inline std::unique_ptr<PeerProcess> StartMicrosocks(unsigned short port, bool password) {
    std::vector<std::string> arguments{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
    if (password) arguments.insert(arguments.end(), {"-u", "tester", "-P", "secret"});
    return std::make_unique<PeerProcess>(arguments);
}

// danted runs as the user who runs the tests: an ordinary user cannot switch to root's or nobody's rights.
inline std::unique_ptr<PeerProcess> StartDante(const TempFolder& folder, unsigned short port) {
    const passwd* self = getpwuid(geteuid());
    const std::string user = self ? self->pw_name : "root";
    const std::string config = "logoutput: stderr\ninternal: 127.0.0.1 port = " + std::to_string(port) +
                               "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                               "user.privileged: " +
                               user + "\nuser.unprivileged: " + user + "\n" +
                               "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                               "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n";
    const std::string path = folder.Write("danted" + std::to_string(port) + ".conf", config);
    return std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/sbin/danted", "-f", path}, true);
}

// Starts the proxy that a table of cases names by its program's path; danted takes no password.
inline std::unique_ptr<PeerProcess> StartProxyProgram(const std::string& program, const TempFolder& folder,
                                                      unsigned short port, bool password) {
    if (program.find("tinyproxy") != std::string::npos) return StartTinyproxy(folder, port, password);
    if (program.find("microsocks") != std::string::npos) return StartMicrosocks(port, password);
    return StartDante(folder, port);
}

// Waits until something listens on the loopback port.
inline bool Listening(unsigned short port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitUntil(
        [port] {
            const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            const sockaddr_in address = SocketsTest::Loopback(port);
            const bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            closesocket(probe);
            return up;
        },
        limit);
}

// A loopback port that nothing listens on at the moment.
inline unsigned short UnusedPort() {
    unsigned short port = 0;
    closesocket(SocketsTest::Listen(&port));
    return port;
}

}  // namespace pavlet::test
