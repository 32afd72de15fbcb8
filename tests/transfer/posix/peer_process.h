#pragma once

// A peer program that a test starts on loopback and stops by its process id.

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
    // Starts the program; a missing program leaves the process not running.
    explicit PeerProcess(std::vector<std::string> arguments) {
        if (access(arguments[0].c_str(), X_OK) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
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
