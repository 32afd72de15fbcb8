// Asio's usual form of the echo: one io_context, reads of head and body, one write per answer.

#include <asio.hpp>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "load.h"

namespace bench {

namespace {

// Each pending handler holds a shared_ptr to its session, so the session lives as long as an
// operation is outstanding. When a handler returns without starting another, the last reference
// goes and the socket closes with it. Operations follow one another, so the buffers need no lock
// even with several threads running the context.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(asio::ip::tcp::socket socket) : m_socket(std::move(socket)) {}

    void Start() {
        m_socket.set_option(asio::ip::tcp::no_delay(true));
        ReadHead();
    }

private:
    void ReadHead() {
        auto self = shared_from_this();
        asio::async_read(m_socket, asio::buffer(m_in, 12), [this, self](std::error_code error, size_t) {
            if (error) return;
            uint16_t packed;
            std::memcpy(&packed, m_in + 6, 2);
            // The cast keeps an extension length above 127 from turning negative. A plain request
            // gives 0 + 64 = 64, so this read ends at byte 76.
            const size_t rest = static_cast<uint8_t>(m_in[5]) + packed;
            asio::async_read(m_socket, asio::buffer(m_in + 12, rest), [this, self](std::error_code failed, size_t) {
                if (!failed) Write();
            });
        });
    }

    void Write() {
        uint16_t raw;
        std::memcpy(&raw, m_in + 8, 2);
        const uint32_t tag = 0x0074CBB1;
        // Clears bytes 9 to 11 of the head, which none of the copies below fill.
        std::memset(m_out, 0, 16);
        std::memcpy(m_out, &tag, 4);
        m_out[4] = m_in[0];
        std::memcpy(m_out + 5, m_in + 1, 4);
        std::memcpy(m_out + 12, &raw, 2);
        std::memcpy(m_out + 14, &raw, 2);
        std::memcpy(m_out + 16, m_in + 12 + static_cast<uint8_t>(m_in[5]), raw);
        auto self = shared_from_this();
        asio::async_write(m_socket, asio::buffer(m_out, 16u + raw), [this, self](std::error_code error, size_t) {
            if (!error) ReadHead();
        });
    }

    asio::ip::tcp::socket m_socket;
    // Holds the largest frame the head can describe: 12 + 255 + 65535 = 65802 bytes.
    char m_in[65536 + 12 + 256];
    char m_out[65536 + 16];
};

}  // namespace

struct AsioEcho::State {
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor{context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::vector<std::thread> threads;

    void Accept() {
        acceptor.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
            if (error) return;
            std::make_shared<Session>(std::move(socket))->Start();
            Accept();
        });
    }
};

AsioEcho::AsioEcho(int threads) : m_state(new State) {
    m_port = m_state->acceptor.local_endpoint().port();
    // Queued before the threads start, because run() returns at once when the context has no work.
    m_state->Accept();
    for (int i = 0; i < threads; ++i) m_state->threads.emplace_back([this] { m_state->context.run(); });
}

AsioEcho::~AsioEcho() {
    m_state->context.stop();
    // The threads use the context inside m_state, so they must end before it is deleted.
    for (std::thread& thread : m_state->threads) thread.join();
    delete m_state;
}

}  // namespace bench
