// The example client against peers that never answer: it gives up at its time-out, says why and fails.

#include <unistd.h>

#include "client/client_host.h"
#include "pavlet/platform/encoding.h"
#include "transfer/posix/peer_process.h"

namespace pavlet::test {
namespace {

// The example's path, or "" when it was not built.
std::string EchoClient() {
#ifdef PAVLET_ECHO_CLIENT
    if (::access(PAVLET_ECHO_CLIENT, X_OK) == 0) return PAVLET_ECHO_CLIENT;
#endif
    return "";
}

class EchoClientHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SocketStartup(), 0);
        program = EchoClient();
        if (program.empty()) GTEST_SKIP() << "the example host echo_client is not built";
    }
    void TearDown() override { SocketCleanup(); }

    // Runs the example with its standard error in a file; its exit status and what it wrote there.
    std::pair<int, std::string> Run(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"/bin/sh", "-c",
                                              "exec \"$0\" \"$@\" 2>\"" + folder.Path("errors.txt") + "\"", program};
        arguments.insert(arguments.end(), options.begin(), options.end());
        PeerProcess host(arguments);
        const int status = host.Exit(std::chrono::seconds(20));
        return {status, folder.Read("errors.txt")};
    }

    TempFolder folder;
    std::string program;
};

// A server that accepts and reads but never answers, and an HTTP proxy that takes the request and says nothing: each
// ends the example at its time-out with the text of the time-out's error pair.
TEST_F(EchoClientHost, GivesUpOnAPeerThatNeverAnswers) {
    const auto silent = [](SOCKET s) { ReceiveExactly(s, 1 << 20); };
    struct Case {
        const char* name;
        bool throughProxy;
        std::string text;  // of the error pair
    };
    const Case cases[] = {
        {"a server that never answers", false, Utf8FromAnsi(PAV_TEXT("网络通讯接收超时。"))},
        {"a proxy that never replies", true, ""},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(silent);
        std::vector<std::string> options = {"--timeout", "500", "--port", std::to_string(peer.port), "hello"};
        if (c.throughProxy) {
            options = {"--timeout", "500", "--proxy", "http://127.0.0.1:" + std::to_string(peer.port),
                       "--port",    "9",   "hello"};
        }
        const auto start = std::chrono::steady_clock::now();
        const auto [status, errors] = Run(options);
        EXPECT_EQ(status, 1) << c.name << ": " << errors;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        if (c.throughProxy) {
            EXPECT_NE(errors.find("connecting failed (1, 10060)"), std::string::npos) << c.name << ": " << errors;
        } else {
            EXPECT_NE(errors.find("the request failed (2, 20): " + c.text), std::string::npos)
                << c.name << ": " << errors;
        }
    }
}

}  // namespace
}  // namespace pavlet::test
