#include <csignal>
#include <cstdio>

#include "foundation/path_limits.h"
#include "pavlet/foundation/paths.h"

using namespace pavlet;

int FileExists(const char* path) {
    std::string text;
    return WholePath(path, text) && _access(text.c_str(), 0) == 0 ? 1 : 0;
}

int FileReadable(const char* path) {
    std::string text;
    if (!WholePath(path, text)) return 0;
    const HANDLE file = CreateFileA(text.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

LONG GetFileLength(int file) {
    const LONG position = _lseek(file, 0, SEEK_CUR);
    if (position < 0) return -1;
    const LONG length = _lseek(file, 0, SEEK_END);
    _lseek(file, position, SEEK_SET);
    return length;
}

void CreateDirectoryPath(const char* path) {
    std::string text;
    if (!WholePath(path, text)) return;
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text.back() != '/') text += '/';
    for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
        // A drive, the root and doubled separators name nothing to create.
        if (at == 0 || text[at - 1] == ':' || text[at - 1] == '/') continue;
        CreateDirectoryA(text.substr(0, at).c_str(), nullptr);
    }
}

PavSignalHandler SetSignalHandler(int signal, PavSignalHandler handler) {
    if (signal == 0) return nullptr;
    return std::signal(signal, handler);
}
