#include "hostile.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "pavlet/wire/frames.h"

namespace soak {
namespace {

int ConnectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Waits up to the time given for the socket to be readable; false on time-out.
bool Readable(int fd, std::chrono::milliseconds wait) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, static_cast<int>(wait.count())) > 0;
}

// Reads exactly `count` bytes, each within `wait` of the one before.
bool ReadExactly(int fd, char* out, size_t count, std::chrono::milliseconds wait) {
    for (size_t got = 0; got < count;) {
        if (!Readable(fd, wait)) return false;
        const ssize_t n = ::recv(fd, out + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const char* data, size_t size) {
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// A plain echo request (function 1, encryption code 0, version 1) with the body given.
std::string EchoFrame(uint32_t id, const std::string& body) {
    tagSKEPREQHEAD head{};
    head.m_cFlags = 1;
    head.m_dwReqID = id;
    head.m_wPackedLen = head.m_wRawLen = static_cast<WORD>(body.size());
    head.m_wFuncID = 1;
    return std::string(reinterpret_cast<const char*>(&head), sizeof head) + body;
}

// Closes with a reset instead of the orderly end.
void Reset(int fd) {
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

void Pause(std::mt19937& random) {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
}

// A connection to the server, or -1 after counting the refusal and pausing.
int ConnectOrPause(uint16_t port, HostileCounts& counts, std::mt19937& random) {
    const int fd = ConnectTo(port);
    if (fd < 0) {
        ++counts.connectFailures;
        Pause(random);
    }
    return fd;
}

}  // namespace

void RunGarbage(uint16_t port, const std::atomic<bool>& stop, HostileCounts& counts, unsigned seed,
                std::chrono::seconds patience) {
    std::mt19937 random(seed);
    while (!stop) {
        const int fd = ConnectOrPause(port, counts, random);
        if (fd < 0) continue;
        // A whole frame of random bytes, whose lengths agree with what follows but whose first byte names a
        // version and an encryption that no frame has: the server has all of it, and must close.
        std::string garbage(16 + random() % 200, '\0');
        for (char& byte : garbage) byte = static_cast<char>(random());
        tagSKEPREQHEAD head;
        std::memcpy(&head, garbage.data(), sizeof head);
        head.m_cFlags = 0xEF;  // version 15, encryption code 7
        head.m_cExtLen = 0;
        head.m_wPackedLen = static_cast<WORD>(garbage.size() - sizeof head);
        std::memcpy(garbage.data(), &head, sizeof head);
        if (SendAll(fd, garbage.data(), garbage.size())) ++counts.garbageSent;
        // The server owes a close; while descriptors are short it may only accept the connection later.
        char sink[256];
        bool closed = false;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            if (Readable(fd, std::chrono::milliseconds(100))) closed = ::recv(fd, sink, sizeof sink, 0) <= 0;
        }
        ++(closed ? counts.garbageClosed : counts.garbageIgnored);
        ::close(fd);
        Pause(random);
    }
}

void RunByteAtATime(uint16_t port, const std::atomic<bool>& stop, HostileCounts& counts, unsigned seed,
                    std::chrono::seconds patience) {
    std::mt19937 random(seed);
    uint32_t id = 0;
    while (!stop) {
        const int fd = ConnectOrPause(port, counts, random);
        if (fd < 0) continue;
        const int requests = 1 + static_cast<int>(random() % 3);
        for (int r = 0; r < requests && !stop; ++r) {
            std::string body(1 + random() % 120, '\0');
            for (char& byte : body) byte = static_cast<char>('a' + random() % 26);
            const std::string frame = EchoFrame(++id, body);
            bool sent = true;
            for (size_t i = 0; i < frame.size() && sent; ++i) {
                sent = SendAll(fd, &frame[i], 1);
                if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ++counts.slowSent;
            tagSKEPANSHEAD head;
            std::string answer;
            bool answered = sent && ReadExactly(fd, reinterpret_cast<char*>(&head), sizeof head, patience);
            if (answered) {
                answer.resize(head.m_wPackedLen);
                answered = ReadExactly(fd, answer.data(), answer.size(), patience);
            }
            if (!answered) {
                ++counts.slowLost;
                break;
            }
            ++(answer == body ? counts.slowAnswered : counts.slowWrong);
        }
        ::close(fd);
        Pause(random);
    }
}

void RunResets(uint16_t port, const std::atomic<bool>& stop, HostileCounts& counts, unsigned seed) {
    std::mt19937 random(seed);
    while (!stop) {
        const int fd = ConnectOrPause(port, counts, random);
        if (fd < 0) continue;
        if (random() % 3 == 0) {
            ::close(fd);
            ++counts.dropped;
        } else {
            // Part of a frame, or a whole one whose answer is never read.
            const std::string frame = EchoFrame(random(), std::string(1 + random() % 2000, 'r'));
            const size_t part = random() % 2 ? frame.size() : 1 + random() % (frame.size() - 1);
            SendAll(fd, frame.data(), part);
            if (random() % 2) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 10));
            Reset(fd);
            ++counts.resets;
        }
        Pause(random);
    }
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

int OpenDescriptors() {
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return -1;
    while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
    ::closedir(folder);
    return count - 1;  // the folder's own
}

}  // namespace soak
