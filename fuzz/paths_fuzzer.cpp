// Drives the path texts and the directory search with hostile paths, patterns and output sizes. Every output is a heap
// block of exactly its stated size, so that a write past it is caught; searches only read.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pavlet/foundation/paths.h"

namespace {

void Parts(const std::string& path, int size) {
    std::vector<char> out(static_cast<size_t>(size));
    GetDirectoryPart(path.c_str(), out.data(), size);
    GetFileTitlePart(path.c_str(), out.data(), size);
    GetFileExtension(path.c_str(), out.data(), size);
    std::vector<char> copy(path.c_str(), path.c_str() + path.size() + 1);
    StripFileName(copy.data());
}

void Search(const std::string& pattern) {
    _finddata_t found;
    const intptr_t search = _findfirst(pattern.c_str(), &found);
    if (search == -1) return;
    for (int i = 0; i < 64 && _findnext(search, &found) == 0; ++i) {
    }
    _findclose(search);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int outputSize = data[0] % 300;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string base = rest.substr(0, split);
    const std::string relative = split == std::string::npos ? std::string() : rest.substr(split + 1);

    std::vector<char> out(static_cast<size_t>(outputSize));
    MakeFullPath(base.c_str(), relative.c_str(), out.data(), outputSize);
    MakeFullPath(nullptr, base.c_str(), out.data(), outputSize);
    Parts(base, outputSize);
    // Patterns are searched in the current directory only, however they are written.
    Search(std::string("./") + relative.substr(0, 255));
    return 0;
}
