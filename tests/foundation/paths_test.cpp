/*
 * Exercises the path and file helpers, and the installing of signal handlers, by calling them with
 * literal inputs or on real files and comparing the exact result. The path tests work on text
 * alone, while the file tests build a small tree in a temporary folder, run one operation and
 * compare the names left there with an expected set. Put builds such trees and itself relies on
 * GetDirectoryPart and CreateDirectoryPath, so a fault in either also shows up in the tests of
 * deleting and copying. Some tests change state of the whole process, namely the current directory
 * or a signal handler, and put the former value back as their last step.
 */
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "pavlet/foundation/paths.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::TempFolder;

// Writes a file below the folder, with the directories on its way.
std::string Put(const TempFolder& folder, const std::string& name, std::string_view content = "x") {
    // For a name without a separator the directory part is the folder itself, which is there
    // already, so the same call serves flat and nested names.
    char directory[MAX_PATH];
    CreateDirectoryPath(GetDirectoryPart(folder.Path(name).c_str(), directory, sizeof directory));
    return folder.Write(name, content);
}

// Asks for the attributes rather than opening the path, so it is true for directories as well as
// files.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names a folder holds, with "/" after those of directories, below it to any depth.
std::set<std::string> Tree(const std::string& folder) {
    // A set makes the order of the listing irrelevant, and generic_string turns every separator
    // into "/", so one expected value fits each platform. A folder that cannot be opened gives the
    // end iterator and so an empty set.
    std::set<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = std::filesystem::relative(it->path(), folder).generic_string();
        // is_directory follows links, so the second test is needed to list a link to a folder as a
        // plain name without "/".
        names.insert(it->is_directory() && !it->is_symlink() ? name + "/" : name);
    }
    return names;
}

// The rows fix how blanks, quotes, leading dots and roots are treated. One leading ".." takes one
// level off the base: "../../a.txt" on "c:\app\" drops "app\" and keeps the second ".." as text.
// Blanks go at the ends and beside separators and colons, but "b . txt" keeps those round its dot.
// A relative part that starts with a separator or holds a drive, even "x : y", is used without the
// base.
TEST(MakeFullPath, ResolvesAgainstTheBase) {
    const struct {
        const char* base;
        const char* relative;
        const char* full;
    } cases[] = {
        {"c:\\app\\", " \"  data\\x.txt \" ", "c:\\app\\data\\x.txt"},
        {"c:\\app\\", "..\\log\\a.txt", "c:\\log\\a.txt"},
        {"c:\\app\\", "../../a.txt", "c:\\../a.txt"},
        {"c:\\app\\", "d:\\x", "d:\\x"},
        {"c:\\app\\", "a / b", "c:\\app\\a/b"},
        {"c:\\app\\", "a  \\  b . txt", "c:\\app\\a\\b . txt"},
        {"c:\\app\\", ".\\sub\\f", "c:\\app\\sub\\f"},
        {"c:\\app\\", "./f", "c:\\app\\f"},
        {"c:\\app\\", "/etc/f", "/etc/f"},
        {"c:\\app\\", "\t\\\\host\\share ", "\\\\host\\share"},
        {"c:\\app\\", "x : y", "x:y"},
        {"c:\\app\\", "\"", "c:\\app\\\""},
        {"c:\\app\\", "", "c:\\app\\"},
        {"app", "..\\f", "f"},
        {nullptr, "f.txt", "f.txt"},
        {nullptr, "../f.txt", "f.txt"},
        {"/srv/app/", "logs/today", "/srv/app/logs/today"},
    };
    for (const auto& c : cases) {
        // The starting text makes a call that writes nothing fail the comparison, even in the rows
        // whose result is short or equals the base.
        char out[MAX_PATH] = "unchanged";
        // EXPECT_EQ on two char pointers compares addresses, so this checks that the caller's own
        // buffer is returned; the text is compared separately.
        EXPECT_EQ(MakeFullPath(c.base, c.relative, out, sizeof out), out);
        EXPECT_STREQ(out, c.full) << (c.base ? c.base : "(null)") << " + " << c.relative;
    }
}

TEST(MakeFullPath, CutsToThePathLimitAndTheOutput) {
    // Joined, the parts need 200 + 1 + 200 = 401 characters. The buffer could hold 399, so a
    // length of 259, which is MAX_PATH less the terminator, shows that the path limit cuts first.
    // The base survives whole and only 58 of the 200 'r' remain.
    const std::string base(200, 'b'), relative(200, 'r');
    char out[400];
    MakeFullPath((base + "\\").c_str(), relative.c_str(), out, sizeof out);
    EXPECT_EQ(std::strlen(out), 259u);
    EXPECT_EQ(std::string(out, 201), base + "\\");

    // Five bytes hold four characters and the terminator, so "c:\app\f" is cut to "c:\a". That
    // text then serves as the mark that the call with size 0 must leave alone.
    char tiny[5] = "xxxx";
    MakeFullPath("c:\\app\\", "f", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "c:\\a");
    MakeFullPath("c:\\app\\", "f", tiny, 0);
    EXPECT_STREQ(tiny, "c:\\a") << "a size of 0 writes nothing";
    EXPECT_EQ(MakeFullPath("c:\\", "f", nullptr, 10), nullptr);
}

// The extension starts after the last dot of the name, so "c.tar.gz" splits into "c.tar" and "gz",
// and the dot in the folder "a.b" does not count. Either kind of separator ends the directory, and
// the directory keeps it. A name that begins with its only dot, such as ".profile", is all
// extension and has an empty title.
TEST(PathParts, DirectoryTitleExtensionAndStrip) {
    const struct {
        const char* path;
        const char* directory;
        const char* title;
        const char* extension;
    } cases[] = {
        {"c:\\a.b\\c.tar.gz", "c:\\a.b\\", "c.tar", "gz"},
        {"c:\\a.b\\c", "c:\\a.b\\", "c", ""},
        {"dir/sub\\x.txt", "dir/sub\\", "x", "txt"},
        {"plain", "", "plain", ""},
        {".profile", "", "", "profile"},
        {"ends.", "", "ends", ""},
        {"folder/", "folder/", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        char directory[MAX_PATH], title[MAX_PATH], extension[MAX_PATH];
        EXPECT_STREQ(GetDirectoryPart(c.path, directory, sizeof directory), c.directory) << c.path;
        EXPECT_STREQ(GetFileTitlePart(c.path, title, sizeof title), c.title) << c.path;
        EXPECT_STREQ(GetFileExtension(c.path, extension, sizeof extension), c.extension) << c.path;
        char stripped[MAX_PATH];
        std::strcpy(stripped, c.path);
        // StripFileName works in place, hence the copy, and differs from GetDirectoryPart when
        // there is no separator: "plain" stays "plain" instead of becoming empty.
        const bool hasDirectory = c.directory[0] != '\0';
        EXPECT_STREQ(StripFileName(stripped), hasDirectory ? c.directory : c.path) << c.path;
    }
    char small[4];
    EXPECT_STREQ(GetFileTitlePart("c:\\longtitle.txt", small, sizeof small), "lon");
    EXPECT_STREQ(GetFileExtension(nullptr, small, sizeof small), "");
    EXPECT_EQ(StripFileName(nullptr), nullptr);
}

TEST(ModuleDirectory, IsTheProgramsFolderWithItsSeparator) {
    char program[MAX_PATH];
    // The program's path is the reference for everything below, so the test stops here if the
    // system cannot give it.
    ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    char folder[MAX_PATH];
    EXPECT_EQ(GetModuleDirectory(nullptr, folder, sizeof folder), folder);
    const size_t length = std::strlen(folder);
    ASSERT_GT(length, 0u);
    EXPECT_TRUE(folder[length - 1] == '\\' || folder[length - 1] == '/');
    // Two checks together place the cut: the folder is a prefix of the program's path, and no
    // separator follows it, so it ends exactly at the last one.
    EXPECT_EQ(std::string(program).substr(0, length), folder);
    EXPECT_EQ(std::strpbrk(program + length, "\\/"), nullptr);

    EXPECT_STREQ(GetModuleDirectory(nullptr, nullptr, 0), folder) << "the shared buffer";
    char small[4];
    GetModuleDirectory(nullptr, small, sizeof small);
    // Only termination within the four bytes is required here; strlen would run past the array if
    // the cut text had no zero.
    EXPECT_LT(std::strlen(small), sizeof small);

    char full[MAX_PATH];
    MakeFullPathFromExeDir("data\\x.txt", full, sizeof full);
    EXPECT_EQ(std::string(full), std::string(folder) + "data\\x.txt");
}

// The two tests differ on directories: FileExists answers 1 for a folder, FileReadable 0. Missing
// names give 0 from both.
TEST(FileTests, ExistReadableAndLength) {
    const TempFolder folder;
    const std::string file = folder.Write("f.bin", "0123456789");
    EXPECT_EQ(FileExists(file.c_str()), 1);
    EXPECT_EQ(FileReadable(file.c_str()), 1);
    EXPECT_EQ(FileExists(folder.Path().c_str()), 1);
    EXPECT_EQ(FileReadable(folder.Path().c_str()), 0) << "a directory is not read as a file";
    EXPECT_EQ(FileExists(folder.Path("missing").c_str()), 0);
    EXPECT_EQ(FileReadable(folder.Path("missing").c_str()), 0);
    EXPECT_EQ(FileExists(nullptr), 0);

    // Cut to 259 characters, this path would name the folder itself, which exists.
    std::string longPath = folder.Path();
    while (longPath.size() < 300) longPath += ".\\";
    EXPECT_EQ(FileExists((longPath + "missing").c_str()), 0);

    const int descriptor = _open(file.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(descriptor, 0);
    // The position is moved off the start first, so that a length found by seeking to the end
    // without returning would be noticed: the length must be 10 and the position still 3.
    EXPECT_EQ(_lseek(descriptor, 3, SEEK_SET), 3);
    EXPECT_EQ(GetFileLength(descriptor), 10);
    EXPECT_EQ(_lseek(descriptor, 0, SEEK_CUR), 3) << "the position stays";
    _close(descriptor);
}

TEST(FileTimes, ConvertFileTimesAndReadTheLastWrite) {
    // 2001-09-09 01:46:40 UTC, in 100-nanosecond steps from 1601.
    const unsigned long long steps = (1000000000ULL + 11644473600ULL) * 10000000ULL;
    // A FILETIME holds the 64-bit count as two halves, so the first cast keeps the low 32 bits and
    // the shift supplies the high ones.
    const FILETIME fileTime{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    time_t converted = 1;
    EXPECT_NE(FileTimeToTime(&fileTime, &converted), 0);
    EXPECT_EQ(converted, 1000000000);

    // 11644473600 is the number of seconds from 1601 to 1970, so this moment converts to 0. The
    // call returns 0 for it as well, unlike for the later time above.
    const unsigned long long epoch = 11644473600ULL * 10000000ULL;
    const FILETIME zero{static_cast<DWORD>(epoch), static_cast<DWORD>(epoch >> 32)};
    EXPECT_EQ(FileTimeToTime(&zero, &converted), 0);
    EXPECT_EQ(converted, 0);

    const TempFolder folder;
    const time_t before = std::time(nullptr);
    const std::string file = folder.Write("f", "x");
    const time_t modified = GetFileModifyTime(file.c_str());
    // Two seconds either way allow for file systems that store times coarsely and for a clock that
    // differs a little from the program's.
    EXPECT_GE(modified, before - 2);
    EXPECT_LE(modified, std::time(nullptr) + 2);
    EXPECT_EQ(GetFileModifyTime(folder.Path("missing").c_str()), 0);
    EXPECT_EQ(GetFileModifyTime(nullptr), 0);
}

TEST(CreateDirectoryPath, CreatesEveryMissingLevel) {
    const TempFolder folder;
    CreateDirectoryPath(folder.Path("x\\y\\z").c_str());
    EXPECT_EQ(Tree(folder.Path()), (std::set<std::string>{"x/", "x/y/", "x/y/z/"}));
    // Mixed and doubled separators and one at the end must not stop the walk through the levels;
    // "x/y" is there already and only "w" is new.
    CreateDirectoryPath(folder.Path("x/y//w/").c_str());
    EXPECT_TRUE(Exists(folder.Path("x/y/w")));
    folder.Write("file", "");
    // A file stands where a directory would be needed, so nothing can be made below it, and the
    // call must simply return.
    CreateDirectoryPath(folder.Path("file\\below").c_str());
    EXPECT_FALSE(Exists(folder.Path("file/below")));
    CreateDirectoryPath(nullptr);
    CreateDirectoryPath("");
}

TEST(DeleteMatchingFiles, DeletesWhereItLists) {
    const TempFolder folder;
    // The names cover three rules at once: "b.TXT" goes because matching ignores case, "c.log"
    // stays because it does not match, and both files in "sub" stay because the pattern does not
    // reach into subfolders.
    for (const char* name : {"a.txt", "b.TXT", "c.log", "d.txt", "sub\\d.txt", "sub\\e.txt"}) Put(folder, name);
    DeleteMatchingFiles(folder.Path().c_str(), "*.txt");
    EXPECT_EQ(Tree(folder.Path()), (std::set<std::string>{"c.log", "sub/", "sub/d.txt", "sub/e.txt"}));

    // With "d.txt" back, the same name exists in the folder and in "sub", so deleting by bare name
    // in the wrong folder would show.
    folder.Write("d.txt", "x");
    DeleteMatchingFiles(folder.Path().c_str(), "sub\\d.*");
    EXPECT_EQ(Tree(folder.Path()), (std::set<std::string>{"c.log", "d.txt", "sub/", "sub/e.txt"}))
        << "the listed file goes, not the one of the same name beside the pattern";
    DeleteMatchingFiles(folder.Path().c_str(), nullptr);
    DeleteMatchingFiles(nullptr, "*.*");
}

// Gives each test a fresh tree, since the framework builds a new fixture object for every one. It
// has files on three levels, names that begin with a dot on two, and an empty folder.
class TreeFixture : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "b\\c.txt", "b\\d\\e.txt", ".keep", "b\\.hidden"}) Put(m_tree, name);
        CreateDirectoryA(m_tree.Path("empty").c_str(), nullptr);
    }

    TempFolder m_tree;
};

TEST_F(TreeFixture, DeleteDirectoryTreeKeepsTheFolderAndDotNames) {
    // Only "b" survives among the folders, because ".hidden" still lies in it; "b/d" and "empty"
    // end up empty and are removed.
    DeleteDirectoryTree(m_tree.Path().c_str(), TRUE);
    EXPECT_EQ(Tree(m_tree.Path()), (std::set<std::string>{".keep", "b/", "b/.hidden"}));
}

TEST_F(TreeFixture, DeleteDirectoryTreeLeavesEmptyPathsAndDriveRootsAlone) {
    const std::string before = std::filesystem::current_path().string();
    // The current directory belongs to the whole process, so it has to be put back before the next
    // test. FALSE switches off the protection of drive roots, which leaves the check for an empty
    // path to stand alone.
    std::filesystem::current_path(m_tree.Path());
    // Listed from the current directory, an empty path would empty it.
    DeleteDirectoryTree("", FALSE);
    DeleteDirectoryTree(nullptr, FALSE);
    EXPECT_TRUE(Exists(m_tree.Path("a.txt")));
    std::filesystem::current_path(before);
}

TEST_F(TreeFixture, DeleteDirectoryTreeProtectsADriveRootWhenAsked) {
    if (pavlet::test::IsWindows()) GTEST_SKIP() << "on Windows the drive would be the real one";
    // Here "c:\" is a folder named "c:" in the current directory, which a missing protection would empty.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(m_tree.Path());
    ASSERT_TRUE(CreateDirectoryA(m_tree.Path("c:").c_str(), nullptr));
    m_tree.Write("c:\\inside", "x");
    // The pair of calls belongs together: the second, without protection, does delete the file,
    // which proves that the path reaches the folder and that the flag alone saved it before.
    DeleteDirectoryTree("c:\\", TRUE);
    EXPECT_TRUE(Exists(m_tree.Path("c:/inside")));
    DeleteDirectoryTree("c:\\", FALSE);
    EXPECT_FALSE(Exists(m_tree.Path("c:/inside")));
    std::filesystem::current_path(before);
}

TEST_F(TreeFixture, DeleteDirectoryTreeRemovesLinksNotWhatTheyLeadTo) {
    SKIP_UNDER_WINE("the runtime under Wine cannot make symbolic links");
    const TempFolder outside;
    const std::string kept = outside.Write("precious", "x");
    std::filesystem::create_directory_symlink(outside.Path(), m_tree.Path("b/dirlink"));
    std::filesystem::create_symlink(kept, m_tree.Path("filelink"));
    // Both links lie where ordinary entries are deleted. Following "dirlink" would delete
    // "precious", so its text is read back afterwards.
    DeleteDirectoryTree(m_tree.Path().c_str(), FALSE);
    EXPECT_EQ(Tree(m_tree.Path()), (std::set<std::string>{".keep", "b/", "b/.hidden"}));
    EXPECT_EQ(outside.Read("precious"), "x");
}

TEST_F(TreeFixture, CopyFileTreeCopiesMatchingFilesAndFolders) {
    const TempFolder target;
    // With a pattern the result is 0 for success and -1 when nothing matches. The folder "copy"
    // does not exist yet and is made on the way; names that begin with a dot are left out, while
    // the empty folder is copied.
    EXPECT_EQ(CopyFileTree(m_tree.Path("*.*").c_str(), target.Path("copy\\*.*").c_str(), FALSE, FALSE), 0);
    EXPECT_EQ(Tree(target.Path()), (std::set<std::string>{"copy/", "copy/a.txt", "copy/b/", "copy/b/c.txt", "copy/b/d/",
                                                          "copy/b/d/e.txt", "copy/empty/"}));
    EXPECT_EQ(target.Read("copy/b/d/e.txt"), "x");

    const TempFolder filtered;
    m_tree.Write("f.log", "x");
    // The filter applies to folders too: "b" does not match "*.txt", so "b/c.txt" is not reached
    // although its own name would match.
    EXPECT_EQ(CopyFileTree(m_tree.Path("*.txt").c_str(), filtered.Path().c_str(), FALSE, FALSE), 0);
    EXPECT_EQ(Tree(filtered.Path()), (std::set<std::string>{"a.txt"})) << "folders are walked when they match too";
    EXPECT_EQ(CopyFileTree(m_tree.Path("*.none").c_str(), filtered.Path().c_str(), FALSE, FALSE), -1);
}

// For a single file the result is TRUE or FALSE, so 0 means failure here but success for a
// pattern. The third argument carries the read-only attribute over to the copy, and the fourth
// refuses to replace an existing file.
TEST_F(TreeFixture, CopyFileTreeOfOneFileHonoursItsFlags) {
    const std::string source = m_tree.Path("a.txt");
    const std::string copy = m_tree.Path("new\\deeper\\a.txt");
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CopyFileTree(source.c_str(), copy.c_str(), TRUE, FALSE), TRUE);
    EXPECT_TRUE(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CopyFileTree(source.c_str(), copy.c_str(), TRUE, TRUE), FALSE) << "the copy exists";
    EXPECT_TRUE(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY) << "a failed copy changes nothing";

    const std::string writable = m_tree.Path("writable.txt");
    EXPECT_EQ(CopyFileTree(source.c_str(), writable.c_str(), FALSE, TRUE), TRUE);
    EXPECT_FALSE(GetFileAttributesA(writable.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Windows does not delete read-only files, so the attribute is taken off before the tree is
    // cleared away.
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(TreeFixture, CopyFileTreeNeverWritesToACutPath) {
    // The copy of "long-name" into this folder would need more than 259 characters; cut, it would be "victim".
    std::string deep = m_tree.Path();
    // Pads the folder to 251 characters with its separator, which leaves 259 - 251 = 8 for the
    // victim's name. The copy would need 251 + 8 + 10 = 269 and, cut at 259, would match the
    // victim exactly. The subtraction is unsigned, so the temporary path must not exceed 250
    // characters.
    deep += std::string(250 - deep.size(), 'd') + "\\";
    const std::string victim(259 - deep.size(), 'v');
    Put(m_tree, deep.substr(m_tree.Path().size()) + victim, "kept");
    Put(m_tree, "src\\" + victim + "-long-name", "new");
    CopyFileTree(m_tree.Path("src\\*.*").c_str(), deep.c_str(), FALSE, FALSE);
    EXPECT_EQ(m_tree.Read(deep.substr(m_tree.Path().size()) + victim), "kept");
}

TEST_F(TreeFixture, CopyFileTreeDoesNotFollowLinksToFolders) {
    SKIP_UNDER_WINE("the runtime under Wine cannot make symbolic links");
    // Two links back up would make every level copy the tree twice over.
    std::filesystem::create_directory_symlink(m_tree.Path(), m_tree.Path("b/up1"));
    std::filesystem::create_directory_symlink(m_tree.Path(), m_tree.Path("b/up2"));
    const TempFolder target;
    EXPECT_EQ(CopyFileTree(m_tree.Path("*.*").c_str(), target.Path().c_str(), FALSE, FALSE), 0);
    // The links are neither walked nor copied as entries: "up1" and "up2" are missing from the
    // target.
    EXPECT_EQ(Tree(target.Path()), (std::set<std::string>{"a.txt", "b/", "b/c.txt", "b/d/", "b/d/e.txt", "empty/"}));
}

// A handler may portably write only to an object of this type, and volatile makes the test read it
// again after the signal.
volatile std::sig_atomic_t g_caught = 0;
void Catch(int signal) {
    g_caught = signal;
}

TEST(SetSignalHandler, InstallsAndGivesBackThePrevious) {
    const PavSignalHandler before = SetSignalHandler(SIGTERM, Catch);
    EXPECT_EQ(SetSignalHandler(0, SIG_IGN), nullptr);
    // Installing the same handler twice shows that the previous one is returned: the second call
    // must give back what the first installed. Signal 0 does not exist, so that call gives null.
    EXPECT_EQ(SetSignalHandler(SIGTERM, Catch), Catch);
    // raise returns only after the handler has run, so the value can be checked at once.
    std::raise(SIGTERM);
    EXPECT_EQ(g_caught, SIGTERM);
    SetSignalHandler(SIGTERM, before);
}

}  // namespace
