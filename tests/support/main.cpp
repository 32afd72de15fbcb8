#include <cstdio>

#include "support/fixtures.h"

namespace {

class UnexpectedMessages : public pavlet::MessageSink {
    int OnMessageBox(HWND, const char* text, const char* caption, UINT) override {
        ADD_FAILURE() << "unexpected message box " << caption << ": " << text;
        return IDOK;
    }
    void OnDebugOutput(const char*) override {}
};

// The brief output would only count skipped tests; this names each with its reason.
class SkipReporter : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.skipped()) m_reason = result.message();
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        if (!test.result()->Skipped()) return;
        std::printf("[  SKIPPED ] %s.%s: %s\n", test.test_suite_name(), test.name(), m_reason.c_str());
    }

    std::string m_reason;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SkipReporter);
    UnexpectedMessages unexpected;
    pavlet::SetMessageSink(&unexpected);
    const int result = RUN_ALL_TESTS();
    pavlet::SetMessageSink(nullptr);
    return result;
}
