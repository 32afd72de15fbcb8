// A download whose ranges lie beyond 2 GiB, through the same file calls on every target: a 32-bit program reaches
// those offsets only through the calls' high words.

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "pavlet/client/cli_model.h"
#include "pavlet/platform/files.h"
#include "pavlet/transfer/inet_socket.h"
#include "platform/socket_helpers.h"
#include "transfer/download_host.h"
#include "transfer/fault_server.h"

namespace pavlet::test {
namespace {

constexpr LONG kModifiedSeconds = 1445412480;  // FaultServer::kModified

// Puts the file's pointer at a 64-bit offset.
bool Seek(HANDLE file, ULONGLONG offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(0);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<DWORD>(offset)), &high, FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == 0;
}

// The swap file of a 3 GiB download, sparse where the file system allows, with two ranges left beyond 2 GiB.
class InetLargeFile : public SocketsTest {};

TEST_F(InetLargeFile, OffsetsBeyond2GiBAreAskedForAndWrittenUnsigned) {
    TempFolder folder;
    CreateDirectoryA(folder.Path("out").c_str(), nullptr);
    CVoraCliModel model(0, 4, 0);
    char error[256];
    ASSERT_TRUE(model.Startup(error, sizeof error)) << error;

    constexpr DWORD kTotal = 0xC0000000u + 5000;
    constexpr DWORD kFirst = 0x90000000u, kFirstLength = 40000, kSecondLength = 30000;
    std::atomic<bool> tooMuch{false};
    FaultServer server([&](const FaultServer::Request& request, FaultServer::Connection& connection) {
        unsigned long long first = 0, last = 0;
        const std::string header = FaultServer::RangeHeader(request, kTotal, &first, &last);
        if (last - first > 1000000) return tooMuch.store(true), connection.Close();
        std::string body(static_cast<size_t>(last + 1 - first), '\0');
        for (size_t i = 0; i < body.size(); ++i) body[i] = PatternByte(first + i);
        connection.Send(header + body);
    });
    tagINETJOB job{};
    std::snprintf(job.m_szUrl, sizeof job.m_szUrl, "%s", server.Url("/big.bin").c_str());
    std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", folder.Path("out").c_str());
    job.m_bFinalUrl = 1;
    std::snprintf(job.m_szSaveName, sizeof job.m_szSaveName, "big.bin");
    std::snprintf(job.m_szSwapName, sizeof job.m_szSwapName, "big.bin.dn!");
    job.m_dwTotalSize = kTotal;
    job.m_tModified = kModifiedSeconds;
    job.m_dwGeneration = 1;
    job.m_adwOffset[0] = kFirst;
    job.m_adwRemainder[0] = kFirstLength;
    job.m_adwOffset[1] = kTotal - kSecondLength;
    job.m_adwRemainder[1] = kSecondLength;
    const std::string swapPath = folder.Path("out/big.bin.dn!");
    HANDLE swap = CreateFileA(swapPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(swap, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const bool made = Seek(swap, kTotal) && WriteFile(swap, &job, sizeof job, &written, nullptr);
    CloseHandle(swap);
    ASSERT_TRUE(made && written == sizeof job);

    {
        Download download(&model, 2);
        ASSERT_EQ(download.InetDownloadFromSwap(swapPath.c_str()), 1);
        ASSERT_TRUE(WaitUntil([&] { return download.Reported(); }));
        EXPECT_EQ(download.m_code, INET_ERR_SUCCESS) << download.Status();
    }
    EXPECT_FALSE(tooMuch);
    std::vector<std::string> ranges;
    for (const FaultServer::Request& request : server.Requests()) ranges.push_back(request.range);
    EXPECT_THAT(ranges, testing::UnorderedElementsAre("bytes=2415919104-2415959103", "bytes=3221200472-3221230471"));

    HANDLE file = CreateFileA(folder.Path("out/big.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    EXPECT_EQ((ULONGLONG{high} << 32) | low, kTotal) << "the record is cut off";
    for (const auto& [offset, length] : {std::pair{kFirst, kFirstLength}, {kTotal - kSecondLength, kSecondLength}}) {
        std::string read(length, '\0'), expected(length, '\0');
        DWORD got = 0;
        EXPECT_TRUE(Seek(file, offset) && ReadFile(file, read.data(), length, &got, nullptr) && got == length);
        for (DWORD i = 0; i < length; ++i) expected[i] = PatternByte(ULONGLONG{offset} + i);
        EXPECT_TRUE(read == expected) << offset;
    }
    CloseHandle(file);
    model.Shutdown(0);
    model.Clearup();
}

}  // namespace
}  // namespace pavlet::test
