/*
 * Checks the texts for closed and refused connections and the bookkeeping of client versions. The
 * two text tests call static formatters that write into the caller's buffer, so they need no
 * server object. The version test uses a TestServer that it never starts.
 */
#include <string>

#include "pavlet/platform/encoding.h"
#include "server/test_host.h"

namespace pavlet::test {
namespace {

std::string Close(DWORD cause, DWORD error) {
    char text[260];
    return CIOCPSvrModel::FormatCloseCause(cause, error, text, sizeof text);
}

TEST(CauseTexts, CloseTextsCarryTheErrorOrTheCause) {
    EXPECT_EQ(Close(13, 0), std::string(PAV_TEXT("地址不被信任,连接被强制断开")) + "[ERRID=13]");
    // Cause 4 reports the error, read as signed: the DWORD 4294967293 prints as -3. Cause 13 above
    // reports its own number instead.
    EXPECT_EQ(Close(4, static_cast<DWORD>(-3)), std::string(PAV_TEXT("数据解包错误")) + "[ERRNO=-3]");
    EXPECT_EQ(Close(2, 10054), std::string(PAV_TEXT("网络错误")) + "[ERRNO=10054]");
    EXPECT_EQ(Close(4, 0), std::string(PAV_TEXT("未定义错误")) + "[ERRNO=0]");
    // Numbers outside the tables still get a text.
    EXPECT_EQ(Close(21, 0), std::string(PAV_TEXT("未知原因")) + "[ERRID=21]");
    EXPECT_EQ(Close(4, static_cast<DWORD>(-15)), std::string(PAV_TEXT("未知错误")) + "[ERRNO=-15]");
}

TEST(CauseTexts, RejectTextsAreCutToTheBuffer) {
    char text[10];
    CIOCPSvrModel::FormatRejectCause(3, text, sizeof text);
    // Ten bytes hold nine of text and the terminator; the cut counts bytes, not characters.
    EXPECT_EQ(std::string(text), std::string(PAV_TEXT("同IP地址连接数过多")).substr(0, 9));
    char untouched[4] = "abc";
    EXPECT_EQ(CIOCPSvrModel::FormatRejectCause(1, untouched, 0), untouched);
    EXPECT_STREQ(untouched, "abc");
    char unknown[64];
    EXPECT_STREQ(CIOCPSvrModel::FormatRejectCause(9, unknown, sizeof unknown), PAV_TEXT("IP地址因未知原因被拒绝"));
}

TEST(ClientVersions, RegistrationsCountAndCurrentOnesStopAtZero) {
    TestServer server;
    for (int i = 0; i < 3; ++i) server.RegisterClientVer(1, 100);
    server.UnregisterClientVer(1, 100);
    server.RegisterClientVer(2, 100);  // another type with the same version is another entry
    // This pair was never registered, and removing it must not add a third entry.
    server.UnregisterClientVer(7, 7);
    // One registration against three removals: the unsigned current count stays at 0 instead of
    // wrapping, and the total stays 1.
    for (int i = 0; i < 3; ++i) server.UnregisterClientVer(2, 100);
    TArray<tagIOCPCLIENTVERINFO, const tagIOCPCLIENTVERINFO&> infos;
    server.GetClientVerInfos(infos);
    ASSERT_EQ(infos.GetSize(), 2);
    for (int i = 0; i < infos.GetSize(); ++i) {
        const tagIOCPCLIENTVERINFO info = infos[i];
        if (info.m_wClientType == 1) {
            EXPECT_EQ(+info.m_dwTotal, 3u);
            EXPECT_EQ(+info.m_dwCurrent, 2u);
        } else {
            EXPECT_EQ(+info.m_dwTotal, 1u);
            EXPECT_EQ(+info.m_dwCurrent, 0u);
        }
    }
}

}  // namespace
}  // namespace pavlet::test
