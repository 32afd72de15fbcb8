// A PostgreSQL server for the tests: a new cluster in a temporary folder, on a free loopback port, run as an
// unprivileged user when the tests run as root, and stopped by its process id when the test program ends.

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engines.h"
#include "pavlet/database/provider/provider.h"
#include "support/fixtures.h"

namespace pavlet::test {
namespace {

std::string FindProgram(const char* name) {
    glob_t found{};
    std::string path;
    const std::string pattern = std::string("/usr/lib/postgresql/*/bin/") + name;
    // glob sorts its matches as text, so the last one is taken: of versions 15 and 16, the path
    // with 16. No match leaves the path empty.
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[found.gl_pathc - 1];
    globfree(&found);
    return path;
}

// Binds to port 0, which lets the system pick a free port, and reads back the number it chose. The
// probe is closed before returning so that the server can bind the port itself. Returns 0 on
// failure.
int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

// Runs a program, as `user` when one is given, and returns its process id.
pid_t Start(const std::vector<std::string>& arguments, const passwd* user, const std::string& log) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (user) {
        // The group has to change first: once the user is unprivileged, the process may no longer
        // change its group. _exit leaves without running the exit handlers inherited from the test
        // program, which would delete its temporary folders.
        if (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(126);
    }
    // Opened after the change of user, so the log belongs to the user that the program runs as.
    // Appending keeps the output of initdb when the server writes to the same file.
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (output >= 0) {
        dup2(output, 1);
        dup2(output, 2);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails, as a successful call replaces the process.
    _exit(127);
}

// Waits for the program to end and returns its exit code, or -1 when a signal ended it. A failed
// start shows up as 126 or 127.
int Run(const std::vector<std::string>& arguments, const passwd* user, const std::string& log) {
    const pid_t child = Start(arguments, user, log);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns the folder and the server process. The constructor does all the work and stops at the first
// failure, which leaves a reason in m_why and an empty connection string; the destructor cleans up
// whatever had been made by then.
class Server {
public:
    Server() {
        const std::string initdb = FindProgram("initdb"), postgres = FindProgram("postgres");
        if (initdb.empty() || postgres.empty()) {
            m_why = "the PostgreSQL server programs are not installed";
            return;
        }
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/pavlet-pg-XXXXXX";
        if (!mkdtemp(pattern)) {
            m_why = "no temporary folder";
            return;
        }
        m_folder = pattern;
        // PostgreSQL refuses to run as root. For any other user the pointer stays null, and Start
        // keeps the current user.
        const passwd* user = geteuid() == 0 ? getpwnam("postgres") : nullptr;
        if (geteuid() == 0 && !user) user = getpwnam("nobody");
        // mkdtemp gives access to the owner alone, so the unprivileged user could not enter the
        // folder otherwise.
        if (user && chown(m_folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_why = "cannot hand the folder to an unprivileged user";
            return;
        }
        const std::string data = m_folder + "/data", log = m_folder + "/server.log";
        // Has to finish before the server starts on the same data folder. Trust authentication
        // goes with the empty password in the connection string.
        if (Run({initdb, "-D", data, "-U", "pavlet", "--auth=trust", "-E", "UTF8", "--no-sync"}, user, log) != 0) {
            m_why = "initdb failed; see " + log;
            return;
        }
        const int port = FreePort();
        // The -k option puts the Unix socket in the test's own folder, so the server needs no
        // write access to the system's socket directory.
        m_pid = Start({postgres, "-D", data, "-p", std::to_string(port), "-k", m_folder, "-c",
                       "listen_addresses=127.0.0.1", "-c", "fsync=off"},
                      user, log);
        m_connection = "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
                       ";Database=postgres;Uid=pavlet;Pwd=;";
        if (!WaitForServer()) {
            m_why = "the server did not start; see " + log;
            m_connection.clear();
        }
    }

    ~Server() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waits for the process to end, so that it no longer writes to the folder when that is
            // removed.
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    const std::string& Connection() const { return m_connection; }
    const std::string& Why() const { return m_why; }

private:
    bool WaitForServer() {
        return WaitUntil([this] {
                   // Both a server that answers and one that has ended stop the wait; m_pid tells
                   // them apart afterwards. Once waitpid has collected the process, its number may
                   // be reused, so m_pid becomes 0 and the destructor sends no signal to it.
                   if (m_pid == 0 || waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                       m_pid = 0;
                       return true;  // it ended: waiting longer will not help
                   }
                   try {
                       auto probe = provider::Connection::Create();
                       probe->Open(_bstr_t(m_connection.c_str()), "", "", 0);
                       probe->Close();
                       return true;
                   } catch (const _com_error&) {
                       return false;  // still starting
                   }
               }) &&
               m_pid != 0;
    }

    std::string m_folder;
    std::string m_connection;
    std::string m_why;
    pid_t m_pid = 0;
};

}  // namespace

std::string PostgresConnection(std::string* why) {
    // Built by the first call; later calls get the same connection string or the same reason,
    // without another attempt.
    static Server server;  // stopped when the program ends
    *why = server.Why();
    return server.Connection();
}

}  // namespace pavlet::test
