#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "pavlet/platform/files.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::TempFolder;

HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, attributes, nullptr);
}

std::string ReadAll(HANDLE file) {
    char buffer[64];
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    return std::string(buffer, read);
}

std::set<std::string> Find(const std::string& pattern) {
    std::set<std::string> names;
    _finddata_t found;
    const intptr_t search = _findfirst(pattern.c_str(), &found);
    if (search == -1) return names;
    do {
        names.insert(found.name);
    } while (_findnext(search, &found) == 0);
    EXPECT_EQ(_findclose(search), 0);
    return names;
}

TEST(FileHandles, DispositionsCreateOpenOrRefuse) {
    const TempFolder folder;
    const std::string path = folder.Write("a.txt", "old content");

    EXPECT_EQ(Open(path, GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(Open(folder.Path("missing"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(folder.Path("no\\such\\f"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(folder.Path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadAll(file), "old content");
    CloseHandle(file);

    file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    CloseHandle(file);

    file = Open(folder.Path("new.txt"), GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(file);
}

TEST(FileHandles, ReadWriteSeekAndCut) {
    const TempFolder folder;
    HANDLE file = Open(folder.Path("data"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);

    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    char three[3];
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, three, 3, &read, nullptr));
    EXPECT_EQ(std::string(three, read), "234");
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_END), 9u);
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_CURRENT), 7u);
    EXPECT_EQ(SetFilePointer(file, -8, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 7u) << "a refused seek keeps the position";

    LONG high = 0;
    EXPECT_EQ(SetFilePointer(file, 4, &high, FILE_BEGIN), 4u);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(SetEndOfFile(file));
    DWORD sizeHigh = 1;
    EXPECT_EQ(GetFileSize(file, &sizeHigh), 4u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(ReadFile(file, three, 3, &read, nullptr));
    EXPECT_EQ(read, 0u) << "the end of the file reads nothing and succeeds";
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);

    EXPECT_FALSE(ReadFile(file, three, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(FileHandles, DeleteOnCloseRemovesTheFile) {
    const TempFolder folder;
    HANDLE file = Open(folder.Path("scratch"), GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_access(folder.Path("scratch").c_str(), 0), 0);
    CloseHandle(file);
    EXPECT_EQ(_access(folder.Path("scratch").c_str(), 0), -1);
}

TEST(ReadOnlyFiles, AreNotDeletedUntilTheAttributeGoes) {
    const TempFolder folder;
    const std::string path = folder.Write("locked", "kept");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);

    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(_access(path.c_str(), 2), -1);
    EXPECT_EQ(_access(path.c_str(), 4), 0);
    EXPECT_EQ(folder.Read("locked"), "kept");

    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST(ReadOnlyFiles, AreNeitherWrittenNorReplacedWhoeverAsks) {
    SKIP_UNDER_WINE("Wine lets a caller with root's rights write over read-only files");
    const TempFolder folder;
    const std::string path = folder.Write("locked", "kept");
    const std::string other = folder.Write("other", "new");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        const HANDLE file = Open(path, GENERIC_WRITE, disposition);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    EXPECT_FALSE(CopyFileA(other.c_str(), path.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(_unlink(path.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(folder.Read("locked"), "kept");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Directories, CreateRemoveAndTheirErrors) {
    const TempFolder folder;
    const std::string sub = folder.Path("sub");
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA(folder.Path("none\\deeper").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

    const std::string file = folder.Write("sub\\f.txt", "x");
    EXPECT_FALSE(DeleteFileA(sub.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryA(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetFileAttributesA(sub.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(MovesAndCopies, RefuseTakenNamesUnlessAskedToReplace) {
    const TempFolder folder;
    const std::string a = folder.Write("a", "first"), b = folder.Write("b", "second");

    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(folder.Read("b"), "second");

    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(folder.Read("b"), "first");
    EXPECT_TRUE(MoveFileA(a.c_str(), folder.Path("c").c_str()));
    EXPECT_EQ(_access(a.c_str(), 0), -1);
    EXPECT_TRUE(MoveFileExA(folder.Path("c").c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(folder.Read("b"), "first");
    EXPECT_FALSE(CopyFileA(folder.Path("missing").c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(MovesAndCopies, CopyKeepsTheLastWriteTime) {
    const TempFolder folder;
    const std::string a = folder.Write("a", "x");
    _finddata_t before;
    const intptr_t search = _findfirst(a.c_str(), &before);
    ASSERT_NE(search, -1);
    _findclose(search);
    EXPECT_TRUE(CopyFileA(a.c_str(), folder.Path("b").c_str(), FALSE));
    _finddata_t after;
    const intptr_t again = _findfirst(folder.Path("b").c_str(), &after);
    ASSERT_NE(again, -1);
    _findclose(again);
    EXPECT_EQ(after.time_write, before.time_write);
    EXPECT_EQ(after.size, 1u);
}

TEST(FileSearch, PatternsMatchAsOnWindows) {
    const TempFolder folder;
    for (const char* name : {"a.txt", "b.TXT", "c.log", "noext", "ab.txt.bak"}) folder.Write(name, "12345");
    ASSERT_TRUE(CreateDirectoryA(folder.Path("sub").c_str(), nullptr));

    using Names = std::set<std::string>;
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*.txt", {"a.txt", "b.TXT"}},
        {"?.log", {"c.log"}},
        {"a*", {"a.txt", "ab.txt.bak"}},
        {"noext", {"noext"}},
        {"NOEXT", {"noext"}},
        {"*.*", {".", "..", "a.txt", "b.TXT", "c.log", "noext", "ab.txt.bak", "sub"}},
        {"*", {".", "..", "a.txt", "b.TXT", "c.log", "noext", "ab.txt.bak", "sub"}},
        {"x*", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(folder.Path(c.pattern)), c.names) << c.pattern;

    _finddata_t found;
    const intptr_t search = _findfirst(folder.Path("sub").c_str(), &found);
    ASSERT_NE(search, -1);
    EXPECT_TRUE(found.attrib & _A_SUBDIR);
    EXPECT_NE(_findnext(search, &found), 0);
    EXPECT_EQ(errno, ENOENT);
    _findclose(search);
    EXPECT_EQ(_findfirst(folder.Path("missing\\*").c_str(), &found), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileSearch, FindFilesAgreesWithTheRuntimeSearch) {
    const TempFolder folder;
    folder.Write("one.txt", "1");
    folder.Write("two.txt", "22");
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(folder.Path("*.txt").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::set<std::string> names;
    do {
        names.insert(found.cFileName);
        _finddata_t same;
        const intptr_t runtime = _findfirst(folder.Path(found.cFileName).c_str(), &same);
        ASSERT_NE(runtime, -1);
        _findclose(runtime);
        const unsigned long long steps = (static_cast<unsigned long long>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                         found.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(static_cast<long long>(steps / 10000000 - 11644473600ULL), static_cast<long long>(same.time_write));
        EXPECT_EQ(found.nFileSizeLow, same.size);
    } while (FindNextFileA(search, &found));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(names, (std::set<std::string>{"one.txt", "two.txt"}));

    EXPECT_EQ(FindFirstFileA(folder.Path("*.none").c_str(), &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA(folder.Path("missing\\*").c_str(), &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(Folders, TemporaryAndCurrentFollowTheSizeProtocol) {
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof path, path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, std::string(path).size());
    EXPECT_TRUE(path[length - 1] == '\\' || path[length - 1] == '/');
    EXPECT_TRUE(GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY);

    char tiny[2] = {'x', 'x'};
    const DWORD needed = GetCurrentDirectoryA(sizeof tiny, tiny);
    const DWORD current = GetCurrentDirectoryA(sizeof path, path);
    EXPECT_EQ(needed, current + 1);
    EXPECT_EQ(tiny[0], 'x');
}

TEST(RuntimeFiles, OpenReadWriteAndSeek) {
    const TempFolder folder;
    const std::string path = folder.Path("rt");
    const int file = _open(path.c_str(), _O_CREAT | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(_write(file, "abcdef", 6), 6);
    EXPECT_EQ(_lseek(file, 1, SEEK_SET), 1);
    char two[2];
    EXPECT_EQ(_read(file, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "bc");
    EXPECT_EQ(_lseek(file, 0, SEEK_END), 6);
    EXPECT_EQ(_close(file), 0);
    EXPECT_EQ(_open(folder.Path("missing").c_str(), _O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
