#include <cstring>

#include "foundation/path_limits.h"
#include "pavlet/foundation/paths.h"

namespace pavlet {
namespace {

// The entries that match a pattern, walked once.
class Listing {
public:
    explicit Listing(const std::string& pattern)
        : m_search(Fits(pattern) ? _findfirst(pattern.c_str(), &m_entry) : -1) {}
    ~Listing() { Close(); }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    bool Found() const { return m_search != -1; }
    const _finddata_t& Entry() const { return m_entry; }
    bool Next() { return _findnext(m_search, &m_entry) == 0; }

    int Close() {
        const int result = m_search == -1 ? -1 : _findclose(m_search);
        m_search = -1;
        return result;
    }

private:
    _finddata_t m_entry{};
    intptr_t m_search;
};

bool IsDirectory(const _finddata_t& entry) {
    return entry.attrib & _A_SUBDIR;
}

// Asked of the path as well, since not every runtime passes the link flag on in what a search finds.
bool IsLink(const _finddata_t& entry, const std::string& path) {
    if (entry.attrib & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Entries that start with "." are left out, and so are names that hold a separator, which would lead elsewhere.
bool IsWalked(const _finddata_t& entry) {
    return entry.name[0] != '.' && !std::strpbrk(entry.name, "/\\");
}

bool HasWildcard(const std::string& path) {
    return path.find_first_of("*?") != std::string::npos;
}

std::string DirectoryOf(const std::string& path) {
    return path.substr(0, FileNameStart(path));
}

bool IsProtectedRoot(const std::string& directory) {
    if (directory.size() >= 2 && directory[directory.size() - 2] == ':') return true;
    return directory.find_first_not_of("/\\") == std::string::npos;
}

void DeleteTree(const std::string& directory) {
    for (Listing listing(directory + "*.*"); listing.Found();) {
        const _finddata_t& entry = listing.Entry();
        const std::string path = directory + entry.name;
        if (IsWalked(entry) && Fits(path)) {
            // A link goes as a link, so the walk never leaves the tree.
            if (IsDirectory(entry) && IsLink(entry, path)) {
                RemoveDirectoryA(path.c_str());
            } else if (IsDirectory(entry)) {
                if (Fits(path + "\\")) DeleteTree(path + "\\");
                RemoveDirectoryA(path.c_str());
            } else {
                _unlink(path.c_str());
            }
        }
        if (!listing.Next()) break;
    }
}

void ClearReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

BOOL CopyOne(const std::string& from, const std::string& to, BOOL failIfExists, BOOL clearReadOnly) {
    if (!Fits(from) || !Fits(to)) return FALSE;
    const BOOL copied = CopyFileA(from.c_str(), to.c_str(), failIfExists);
    if (copied && clearReadOnly) ClearReadOnly(to);
    return copied;
}

// Links to directories are not followed: two of them leading back up would make the copy grow without end.
int CopyMatching(const std::string& source, const std::string& destination, BOOL failIfExists, BOOL clearReadOnly) {
    const std::string from = DirectoryOf(source), pattern = source.substr(from.size()), to = DirectoryOf(destination);
    CreateDirectoryPath(from.c_str());
    Listing listing(source);
    if (!listing.Found()) return -1;
    do {
        const _finddata_t& entry = listing.Entry();
        if (!IsWalked(entry) || (IsDirectory(entry) && IsLink(entry, from + entry.name))) continue;
        if (IsDirectory(entry)) {
            const std::string inner = from + entry.name + "/" + pattern, target = to + entry.name + "/" + pattern;
            if (Fits(inner) && Fits(target)) CopyFileTree(inner.c_str(), target.c_str(), failIfExists, clearReadOnly);
        } else {
            CopyOne(from + entry.name, to + entry.name, failIfExists, clearReadOnly);
        }
    } while (listing.Next());
    return listing.Close();
}

}  // namespace
}  // namespace pavlet

using namespace pavlet;

void DeleteMatchingFiles(const char* directory, const char* pattern) {
    std::string folder, mask;
    if (!WholePath(directory, folder) || !WholePath(pattern, mask)) return;
    // The entries are deleted where they were listed, also when the pattern has a directory of its own.
    const std::string search = folder + mask, listed = DirectoryOf(search);
    for (Listing listing(search); listing.Found();) {
        const _finddata_t& entry = listing.Entry();
        const std::string path = listed + entry.name;
        if (!std::strpbrk(entry.name, "/\\") && Fits(path)) _unlink(path.c_str());
        if (!listing.Next()) break;
    }
}

void DeleteDirectoryTree(const char* directory, BOOL protectDrive) {
    std::string root;
    if (!WholePath(directory, root) || (protectDrive && IsProtectedRoot(root))) return;
    DeleteTree(root);
}

int CopyFileTree(const char* source, const char* destination, BOOL failIfExists, BOOL clearReadOnly) {
    std::string from, to;
    const bool wholeSource = WholePath(source, from);
    if (!wholeSource || !WholePath(destination, to)) return HasWildcard(from) ? -1 : FALSE;
    CreateDirectoryPath(DirectoryOf(to).c_str());
    if (HasWildcard(from)) return CopyMatching(from, to, failIfExists, clearReadOnly);
    return CopyOne(from, to, failIfExists, clearReadOnly);
}
