#pragma once

// A small HTTP server on a free loopback port that answers each request as its script says: whole or cut answers,
// wrong ranges, chunked bodies, closes at chosen moments. Each connection is served on a thread of its own, and the
// server keeps every request it read, so a test can check what the downloader asked for.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/socket_helpers.h"

namespace pavlet::test {

class FaultServer {
public:
    struct Request {
        std::string text;  // the whole header block
        std::string path;
        std::string range;  // the Range value as sent, empty when none
        bool hasRange = false;
        unsigned long long first = 0;
        bool hasLast = false;  // "bytes=first-last" rather than "bytes=first-"
        unsigned long long last = 0;
        int connection = 0;  // connections are numbered from 0 in the order they were accepted
    };

    class Connection {
    public:
        bool Send(std::string_view bytes) {
            while (!bytes.empty()) {
                const int sent = send(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0);
                if (sent <= 0) return false;
                bytes.remove_prefix(static_cast<size_t>(sent));
            }
            return true;
        }
        // Ends the answer stream; the server reads no further request on this connection.
        void Close() {
            if (!m_closed) shutdown(m_socket, SD_SEND);
            m_closed = true;
        }
        bool Closed() const { return m_closed; }

    private:
        friend class FaultServer;
        explicit Connection(SOCKET socket) : m_socket(socket) {}
        SOCKET m_socket;
        bool m_closed = false;
    };

    // The script runs on the connection's thread for each request.
    using Script = std::function<void(const Request&, Connection&)>;

    explicit FaultServer(Script script) : m_script(std::move(script)) {
        m_listener = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
        sockaddr_in address = SocketsTest::Loopback(0);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 64);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~FaultServer() {
        m_stop = true;
        closesocket(m_listener);
        m_acceptor.join();
        {
            const std::lock_guard guard(m_lock);
            for (const SOCKET socket : m_sockets) shutdown(socket, SD_BOTH);
        }
        for (std::thread& thread : m_threads) thread.join();
        for (const SOCKET socket : m_sockets) closesocket(socket);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    unsigned short Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    std::vector<Request> Requests() const {
        const std::lock_guard guard(m_lock);
        return m_requests;
    }

    // For scripts: waits until the condition holds; false when the server stops first or the limit passes.
    bool WaitFor(const std::function<bool()>& condition) const {
        return WaitUntil([&] { return m_stop || condition(); }) && !m_stop;
    }

    // An answer's header block; the lines come without their line ends.
    static std::string Header(const std::string& status, const std::vector<std::string>& lines) {
        std::string text = "HTTP/1.1 " + status + "\r\n";
        for (const std::string& line : lines) text += line + "\r\n";
        return text + "\r\n";
    }

    static constexpr const char* kModified = "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT";

    // The header of a ranged server's answer to the request for the file of the given size: a 206 for the asked
    // bytes, or a 200 for a request without a range. The body's first and last offsets go to the two outs.
    static std::string RangeHeader(const Request& request, unsigned long long size, unsigned long long* first,
                                   unsigned long long* last) {
        *first = request.hasRange ? request.first : 0;
        *last = request.hasRange && request.hasLast ? std::min(request.last, size - 1) : size - 1;
        const std::string length = "Content-Length: " + std::to_string(*last + 1 - *first);
        if (!request.hasRange) return Header("200 OK", {length, kModified});
        return Header("206 Partial Content", {"Content-Range: bytes " + std::to_string(*first) + "-" +
                                                  std::to_string(*last) + "/" + std::to_string(size),
                                              length, kModified});
    }

    // Answers as a ranged server would; with a cut, sends at most that many body bytes and closes.
    static void Serve(const Request& request, Connection& connection, const std::string& content,
                      size_t cut = std::string::npos) {
        unsigned long long first = 0, last = 0;
        if (!connection.Send(RangeHeader(request, content.size(), &first, &last))) return;
        const size_t length = static_cast<size_t>(last + 1 - first);
        connection.Send(std::string_view(content).substr(static_cast<size_t>(first), std::min(length, cut)));
        if (cut < length) connection.Close();
    }

private:
    void Accept() {
        for (int number = 0;; ++number) {
            const SOCKET socket = accept(m_listener, nullptr, nullptr);
            if (socket == INVALID_SOCKET || m_stop) {
                if (socket != INVALID_SOCKET) closesocket(socket);
                return;
            }
            const std::lock_guard guard(m_lock);
            m_sockets.push_back(socket);
            m_threads.emplace_back([this, socket, number] { Talk(socket, number); });
        }
    }

    void Talk(SOCKET socket, int number) {
        Connection connection(socket);
        std::string received;
        while (!connection.Closed() && !m_stop) {
            size_t end;
            while ((end = received.find("\r\n\r\n")) == std::string::npos) {
                char buffer[4096];
                const int got = recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                received.append(buffer, static_cast<size_t>(got));
            }
            Request request = Parse(received.substr(0, end + 4));
            request.connection = number;
            received.erase(0, end + 4);
            {
                const std::lock_guard guard(m_lock);
                m_requests.push_back(request);
            }
            m_script(request, connection);
        }
        // The other side ends the connection; closing first could turn the last bytes into a reset.
        char rest[4096];
        while (!m_stop && recv(socket, rest, sizeof rest, 0) > 0) {
        }
    }

    static Request Parse(const std::string& text) {
        Request request;
        request.text = text;
        const size_t space = text.find(' ');
        request.path = text.substr(space + 1, text.find(' ', space + 1) - space - 1);
        const size_t range = text.find("\r\nRange: ");
        if (range == std::string::npos) return request;
        const size_t start = range + 9;
        request.range = text.substr(start, text.find("\r\n", start) - start);
        const char* value = request.range.c_str();
        if (std::strncmp(value, "bytes=", 6) != 0) return request;
        char* after = nullptr;
        request.first = std::strtoull(value + 6, &after, 10);
        request.hasRange = *after == '-';
        if (request.hasRange && after[1]) {
            request.hasLast = true;
            request.last = std::strtoull(after + 1, nullptr, 10);
        }
        return request;
    }

    Script m_script;
    SOCKET m_listener;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_lock;
    std::vector<Request> m_requests;  // guarded by m_lock
    std::vector<SOCKET> m_sockets;    // guarded by m_lock
    std::vector<std::thread> m_threads;
};

}  // namespace pavlet::test
