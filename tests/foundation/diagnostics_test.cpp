#include <string>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/platform/file_io.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::MessageCatcher;

TEST(Reporters, ShowOneExclamationBoxEach) {
    struct Case {
        int (*report)(const char*, int, const char*);
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {ReportVerify, "PAVVERIFY", "FILE:a.cpp LINE:7 EXCEPTION: x!=0"},
        {ReportAssert, "ASSERT", "FILE:a.cpp LINE:7 EXCEPTION: x!=0"},
        {ReportFixMe, "FIX_ME", "FILE:a.cpp LINE:7 FIX_ME: x!=0"},
    };
    for (const Case& c : cases) {
        MessageCatcher catcher;
        EXPECT_EQ(c.report("a.cpp", 7, "x!=0"), IDOK);
        ASSERT_EQ(catcher.Boxes().size(), 1u);
        EXPECT_EQ(catcher.Boxes()[0].caption, c.caption);
        EXPECT_EQ(catcher.Boxes()[0].text, c.text);
        EXPECT_EQ(catcher.Boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
    }
}

TEST(Reporters, LongTextsAreCutAndAFailedVerifyLetsTheCallerGoOn) {
    MessageCatcher catcher;
    const std::string note(2000, 'n');
    ReportFixMe("f", 1, note.c_str());
    EXPECT_EQ(catcher.Boxes().at(0).text.size(), 1023u);
    const auto guarded = [](int* pointer) {
        if (!PAV_VERIFY(pointer != nullptr, "pointer!=NULL")) return -1;
        return *pointer;
    };
    EXPECT_EQ(guarded(nullptr), -1);
    EXPECT_EQ(catcher.Verifies(), std::vector<std::string>{"pointer!=NULL"});
}

TEST(VersionBox, NamesTheLibraryAndItsVersion) {
    MessageCatcher catcher;
    EXPECT_EQ(Version(nullptr), IDOK);
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].caption, "Version Information");
    EXPECT_EQ(catcher.Boxes()[0].text, "Product:pavlet.dll\r\nVersion:5.12.0157");
    EXPECT_EQ(catcher.Boxes()[0].type, MB_OK);
}

TEST(DebugTraces, AreCutAndTheBreakFlagBannersShowOnlyOnChange) {
    MessageCatcher catcher;
    DebugTrace("%s=%d;", "a", 5);
    DebugTrace("%s", std::string(1500, 'x').c_str());
    EXPECT_EQ(catcher.Trace(), "a=5;" + std::string(1023, 'x'));

    MessageCatcher banners;
    const std::string set = "-----------------SetDebugBreak------------------\r\n";
    const std::string caught = "-----------------CatchDebugBreak------------------\r\n";
    CatchDebugBreak();  // a clear flag: nothing
    SetDebugBreak(0);   // the flag was 0, so the banner shows though nothing changes
    SetDebugBreak(1);
    SetDebugBreak(2);  // was already set: no banner
    CatchDebugBreak();
    CatchDebugBreak();
    EXPECT_EQ(banners.Trace(), set + set + caught);
}

class LibraryLog : public testing::Test {
protected:
    void SetUp() override { WriteLibLog(("open:" + m_path).c_str()); }
    void TearDown() override { WriteLibLog("open:c:\\Halvex.log"); }

    std::string Written() const { return pavlet::ReadWholeFile(m_path.c_str()).value_or("<none>"); }

    pavlet::test::TempFolder m_folder;
    std::string m_path = m_folder.Path("lib.log");
};

TEST_F(LibraryLog, AppendsTextsAndTakesNewPathsInAnyCase) {
    WriteLibLog("%d-%s", 1, "a");
    WriteLibLog("|%s", "b");
    WriteLibLog("open\x1A");  // only letters compare without case: this is a text, not a path
    EXPECT_EQ(Written(), "1-a|bopen\x1A");
    const std::string other = m_folder.Path("other.log");
    WriteLibLog(("OPEN:" + other).c_str());
    WriteLibLog("x");
    EXPECT_EQ(pavlet::ReadWholeFile(other.c_str()), "x");
    EXPECT_EQ(Written(), "1-a|bopen\x1A");
}

TEST_F(LibraryLog, LongPathsKeepTheirFirst259Characters) {
    const std::string kept = m_folder.Path(std::string(259 - m_folder.Path().size(), 'p'));
    WriteLibLog(("open:" + kept + std::string(41, 'q')).c_str());
    WriteLibLog("y");
    EXPECT_EQ(pavlet::ReadWholeFile(kept.c_str()), "y");
}

TEST_F(LibraryLog, HexDumpsNumberTheirLines) {
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>(i);
    WriteLibLogHex(bytes, 17, "T%d", 1);
    EXPECT_EQ(Written(),
              "T1,SIZE=17\r\n"
              "0000   00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F   \r\n"
              "0001   10 \r\n");
    WriteLibLogHex(bytes, 0, "E");
    WriteLibLogHex(bytes, -5, "N");
    EXPECT_THAT(Written(), testing::EndsWith("E,SIZE=0\r\nN,SIZE=-5\r\n"));
}

TEST(WindowMessages, FirstRowOfANumberGivesItsName) {
    const std::pair<UINT, const char*> cases[] = {
        {0x0001, "WM_CREATE"},      {0x001A, "WM_WININICHANGE"}, {0x0108, "WM_KEYLAST"}, {0x007D, "WM_STYLECHANGED"},
        {0x03E8, "WM_DDE_EXECUTE"}, {0x0319, nullptr},           {0x0004, nullptr},      {0xFFFFFFFF, nullptr},
    };
    for (const auto& [message, name] : cases) {
        const char* found = GetWindowMessageName(message);
        EXPECT_EQ(found ? std::string(found) : "<null>", name ? name : "<null>") << message;
    }
}

TEST(Pointers, ValidOnlyWhereMappedWithTheAccessAsked) {
    char local[16] = {};
    static const char kConstant[16] = "read only";
    EXPECT_TRUE(IsValidPointer(local, sizeof local, TRUE));
    EXPECT_TRUE(IsValidPointer(kConstant, sizeof kConstant, FALSE));
    EXPECT_FALSE(IsValidPointer(kConstant, sizeof kConstant, TRUE));
    EXPECT_FALSE(IsValidPointer(nullptr, 1, FALSE));
    EXPECT_FALSE(IsValidPointer(reinterpret_cast<void*>(16), 1, FALSE));
}

__attribute__((noinline)) void* CallerOfCallerAddress() {
    return GetCallerAddress();
}

struct Frames {
    tagSTACKFRAME found;
    tagSTACKFRAME atFrame;
    UINT_PTR frame;
    UINT_PTR returnAddress;
};

__attribute__((noinline)) Frames FrameOfMine() {
    Frames frames;
    GetStackFrame(&frames.found);
    GetStackFrame(&frames.atFrame, reinterpret_cast<UINT_PTR>(__builtin_frame_address(0)));
    frames.frame = reinterpret_cast<UINT_PTR>(__builtin_frame_address(0));
    frames.returnAddress = reinterpret_cast<UINT_PTR>(__builtin_return_address(0));
    return frames;
}

TEST(StackFrames, DescribeTheCallersFrame) {
    const auto start = reinterpret_cast<UINT_PTR>(&CallerOfCallerAddress);
    const auto caller = reinterpret_cast<UINT_PTR>(CallerOfCallerAddress());
    EXPECT_TRUE(caller > start && caller < start + 4096);

    const Frames frames = FrameOfMine();
    EXPECT_EQ(frames.found.m_nReturnAddress, frames.returnAddress);
    EXPECT_EQ(frames.found.m_nArguments, frames.frame + 2 * sizeof(UINT_PTR));
    EXPECT_EQ(frames.atFrame.m_nReturnAddress, frames.returnAddress);
    EXPECT_EQ(frames.atFrame.m_nPrevFrame, frames.found.m_nPrevFrame);
}

}  // namespace
