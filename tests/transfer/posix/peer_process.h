#pragma once

// A peer program that a test starts on loopback and stops by its process id.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace pavlet::test {

class PeerProcess {
public:
    // Starts the program; a missing program leaves the process not running. A quiet one writes nowhere.
    explicit PeerProcess(std::vector<std::string> arguments, bool quiet = false) {
        if (access(arguments[0].c_str(), X_OK) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            if (quiet) {
                const int nowhere = open("/dev/null", O_WRONLY);
                dup2(nowhere, 1);
                dup2(nowhere, 2);
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~PeerProcess() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Running() const { return m_pid > 0; }

    // Ends the process at once, as a crash or a power cut would end it for its files' sake.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // Waits for the program to end of itself and gives its exit status; -1 when it did not end within the limit or
    // was ended by a signal.
    int Exit(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        int status = 0;
        if (m_pid <= 0 || !WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit)) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The port that the program wrote into the file; 0 when it did not within the limit.
    static unsigned short WaitForPort(const std::string& file) {
        unsigned short port = 0;
        (void)WaitUntil(
            [&] {
                std::ifstream in(file);
                return static_cast<bool>(in >> port);
            },
            std::chrono::seconds(20));
        return port;
    }

private:
    pid_t m_pid = -1;
};

// The first of the paths that names an executable program, or empty.
inline std::string FindProgram(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (access(path.c_str(), X_OK) == 0) return path;
    return "";
}

}  // namespace pavlet::test
