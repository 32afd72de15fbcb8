/*
 * Runs the text log writers against real files in a temporary folder, repeating each test for the
 * four kinds. A test makes its writer through the fixture or MakeWriter, passes it blocks, and
 * reads the day's file back between steps. What the file lacks at that moment is still waiting in
 * the writer's buffer, which is how the tests see when a flush happens.
 */
#include <filesystem>
#include <memory>
#include <thread>

#include "pavlet/foundation/date_time.h"
#include "pavlet/server/logger.h"
#include "support/fixtures.h"

namespace pavlet::test {
namespace {

// The three writers a host can choose, made with one set of arguments.
enum class Kind { Standard, Api, ForwardStandard, ForwardApi };

// The prefix is a path and the start of the file name in one. The two forwarding kinds share a
// class, whose first argument tells them apart.
std::unique_ptr<CLoggerWrite> MakeWriter(Kind kind, const std::string& prefix, BOOL buffered, DWORD bufferKB) {
    switch (kind) {
        case Kind::Standard:
            return std::make_unique<CLoggerStdTxtWrite>(prefix.c_str(), "log", buffered, bufferKB);
        case Kind::Api:
            return std::make_unique<CLoggerApiTxtWrite>(prefix.c_str(), "log", buffered, bufferKB);
        case Kind::ForwardStandard:
            return std::make_unique<CLoggerTxtWrite>(FALSE, prefix.c_str(), "log", buffered, bufferKB);
        case Kind::ForwardApi:
            return std::make_unique<CLoggerTxtWrite>(TRUE, prefix.c_str(), "log", buffered, bufferKB);
    }
    // Reached only by a value outside the enumeration.
    return nullptr;
}

class LogFiles : public testing::TestWithParam<Kind> {
protected:
    // Today's file: the prefix, the date as eight digits, "." and the extension.
    std::string Today() const {
        char name[32];
        std::snprintf(name, sizeof name, "srv%08d.log", GetToday());
        return name;
    }
    std::string Content() const { return m_folder.Read(Today()); }
    std::unique_ptr<CLoggerWrite> Writer(BOOL buffered, DWORD bufferKB = 0) {
        return MakeWriter(GetParam(), m_folder.Path("srv"), buffered, bufferKB);
    }
    static void Write(CLoggerWrite& writer, const std::string& text) {
        // WriteBlock takes a pointer to non-const bytes, hence the cast. Callers often pass a
        // temporary string that dies after the call, so a buffering writer must have copied the
        // bytes by then.
        writer.WriteBlock(reinterpret_cast<BYTE*>(const_cast<char*>(text.data())), static_cast<DWORD>(text.size()));
    }

    TempFolder m_folder;
};

TEST_P(LogFiles, UnbufferedBlocksAreInTheDaysFileAtOnceAndAppendAcrossWriters) {
    {
        // The inner scope destroys this writer before the second one opens the same file.
        auto writer = Writer(FALSE);
        Write(*writer, "first ");
        EXPECT_EQ(Content(), "first ");
        writer->WriteString("%s %d|", "second", 2);
        EXPECT_EQ(Content(), "first second 2|");
    }
    // A new writer of the same prefix appends to the day's file.
    auto again = Writer(FALSE);
    Write(*again, "third");
    EXPECT_EQ(Content(), "first second 2|third");
}

// With a buffer of 64 KiB: small blocks wait in it; a block that would overflow it first flushes what waits; a block as
// large as the buffer goes out directly after what waited. The order of the bytes never changes.
TEST_P(LogFiles, BufferedBlocksKeepTheirOrderThroughFlushesAndDirectWrites) {
    // 16 KiB is asked for, yet the 40,000 bytes below wait, which 16,384 could not hold: small
    // requests still get 64 KiB.
    auto writer = Writer(TRUE, 16);
    Write(*writer, "a");
    writer->FlushAllBlock();
    EXPECT_EQ(Content(), "a");
    Write(*writer, std::string(40000, 'b'));
    EXPECT_EQ(Content(), "a") << "waits in the buffer";
    // 40,000 and 30,000 make 70,000, more than 65,536, so the first block is written and the
    // second waits.
    Write(*writer, std::string(30000, 'c'));
    EXPECT_EQ(Content(), "a" + std::string(40000, 'b')) << "the earlier block went out to make room";
    // 70,000 bytes exceed the whole buffer: the waiting 30,000 go out first, then this block
    // without being buffered.
    Write(*writer, std::string(70000, 'd'));
    EXPECT_EQ(Content(), "a" + std::string(40000, 'b') + std::string(30000, 'c') + std::string(70000, 'd'));
    Write(*writer, "tail");
    writer.reset();
    // 140,001 is the sum of the earlier blocks: 1 + 40,000 + 30,000 + 70,000.
    EXPECT_EQ(Content().substr(140001), "tail") << "the destructor flushes";
}

TEST_P(LogFiles, ABufferOfMoreThan64KiBHoldsWhatItsSizeSays) {
    auto writer = Writer(TRUE, 100);
    Write(*writer, std::string(100000, 'x'));
    EXPECT_EQ(Content(), "") << "100,000 bytes fit a 102,400-byte buffer";
    Write(*writer, std::string(2400, 'y'));
    // 100,000 + 2,400 is exactly 102,400. Reaching the size already counts as overflow, so the
    // first block goes out and the 2,400 bytes wait for the close.
    EXPECT_EQ(Content().size(), 100000u) << "filling it exactly flushes first";
    writer->FlushAndCloseLog();
    EXPECT_EQ(Content().size(), 102400u);
}

TEST_P(LogFiles, AFormattedStringIsCutTo8191Characters) {
    auto writer = Writer(FALSE);
    const std::string longText(9000, 'z');
    writer->WriteString("%s", longText.c_str());
    // The last 809 of the 9,000 characters are dropped, and no mark shows the cut.
    EXPECT_EQ(Content(), std::string(8191, 'z'));
}

TEST_P(LogFiles, ThreadsWritingAtOnceNeverInterleaveInsideABlock) {
    // Two kinds run buffered and the other two unbuffered, so the suite covers both ways under
    // contention.
    auto writer = Writer(GetParam() == Kind::Api || GetParam() == Kind::ForwardStandard);
    constexpr int kThreads = 4, kBlocks = 200, kSize = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string block(kSize, static_cast<char>('A' + t));
            for (int i = 0; i < kBlocks; ++i) Write(*writer, block);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Destroying the writer flushes the rest; without it the buffered kinds would come up short.
    writer.reset();
    const std::string content = Content();
    ASSERT_EQ(content.size(), size_t{kThreads} * kBlocks * kSize);
    for (size_t at = 0; at < content.size(); at += kSize) {
        // Each 3,000-byte stretch must hold a single letter. When no other letter follows,
        // find_first_not_of returns npos, the largest value, so the last block passes too.
        ASSERT_GE(content.find_first_not_of(content[at], at), at + kSize) << "block at " << at;
    }
}

// A file that cannot be opened loses the block; the next write tries again.
TEST_P(LogFiles, AWriteThatCannotOpenItsFileIsLostAndTheNextOneTriesAgain) {
    // The folder does not exist yet, and making the writer must not fail for that.
    auto writer = MakeWriter(GetParam(), m_folder.Path("later") + "/srv", TRUE, 0);
    Write(*writer, "lost");
    // This flush fails and must also empty the buffer, or the file would later read "lostkept".
    writer->FlushAllBlock();
    std::filesystem::create_directory(m_folder.Path("later"));
    Write(*writer, "kept");
    writer->FlushAndCloseLog();
    char name[32];
    std::snprintf(name, sizeof name, "later/srv%08d.log", GetToday());
    EXPECT_EQ(m_folder.Read(name), "kept");
}

std::string KindName(const testing::TestParamInfo<Kind>& info) {
    // Indexed by the enumeration's value, so the order must match Kind. The test library accepts
    // only letters, digits and underscores in these names.
    static const char* const kNames[] = {"Standard", "Api", "ForwardStandard", "ForwardApi"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Writers, LogFiles,
                         testing::Values(Kind::Standard, Kind::Api, Kind::ForwardStandard, Kind::ForwardApi), KindName);

}  // namespace
}  // namespace pavlet::test
