#include "pavlet/foundation/url.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "foundation/text_internal.h"
#include "pavlet/foundation/text_edit.h"

namespace {

constexpr int kWorkSize = 2084;

// Trims the URL into the work text and takes its scheme off; returns the rest.
char* TakeScheme(const char* url, char* work, char* scheme) {
    StrTrim(pavlet::CopyBounded(work, kWorkSize, url));
    char* mark = std::strstr(work, "://");
    if (mark == nullptr) {
        pavlet::CopyBounded(scheme, kUrlSchemeSize, "http://");
        return work;
    }
    pavlet::CopyBounded(scheme, kUrlSchemeSize, std::string_view(work, static_cast<size_t>(mark + 3 - work)));
    StrLowerAscii(scheme);
    return mark + 3;
}

// A user stands only before the host's end: an "@" in the path ("/logo@2x.png") is part of the path.
char* TakeUser(char* rest, DWORD* hasUser, char* userName, char* password) {
    char* at = std::strchr(rest, '@');
    const char* slash = std::strchr(rest, '/');
    if (at == nullptr || (slash != nullptr && slash < at)) return rest;
    *hasUser = 1;
    *at = '\0';
    // Only a first ":" after the first character splits off a password; a user text that starts with one stays whole.
    char* colon = std::strchr(rest, ':');
    if (colon != nullptr && colon != rest) {
        *colon = '\0';
        pavlet::CopyBounded(password, kUrlUserSize, colon + 1);
    }
    pavlet::CopyBounded(userName, kUrlUserSize, rest);
    return at + 1;
}

WORD DefaultPort(const char* scheme) {
    if (std::strcmp(scheme, "ftp://") == 0) return 21;
    if (std::strcmp(scheme, "http://") == 0) return 80;
    if (std::strcmp(scheme, "https://") == 0) return 443;
    return 1080;
}

// Takes "host[:port]" off the rest; false when the host does not fit its output.
bool TakeHost(char*& rest, const char* scheme, char* host, WORD* port) {
    char* slash = std::strchr(rest, '/');
    char* end = slash != nullptr ? slash : rest + std::strlen(rest);
    char* colon = static_cast<char*>(std::memchr(rest, ':', static_cast<size_t>(end - rest)));
    const char* hostEnd = colon != nullptr ? colon : end;
    if (hostEnd - rest >= kUrlHostSize) return false;
    pavlet::CopyBounded(host, kUrlHostSize, std::string_view(rest, static_cast<size_t>(hostEnd - rest)));
    *port = 0;
    if (colon != nullptr) {
        const char saved = *end;
        *end = '\0';
        *port = static_cast<WORD>(pavlet::ParseLong(colon + 1));
        *end = saved;
    }
    if (*port == 0) *port = DefaultPort(scheme);
    rest = end;
    return true;
}

// The directory and the file name come from the whole path, so that a path cut to its field still names its file.
void SplitPath(const char* rest, char* directory, char* path, char* fileName, char* fragment) {
    const char* hash = std::strchr(rest, '#');
    const std::string_view whole(rest, hash != nullptr ? static_cast<size_t>(hash - rest) : std::strlen(rest));
    pavlet::CopyBounded(path, kUrlPartSize, whole);
    pavlet::CopyBounded(fragment, kUrlPartSize, hash);
    const size_t lastSlash = whole.rfind('/');
    if (lastSlash == std::string_view::npos) {
        pavlet::CopyBounded(directory, kUrlPartSize, whole);
        pavlet::CopyBounded(fileName, kUrlPartSize, whole);
    } else {
        pavlet::CopyBounded(directory, kUrlPartSize, whole.substr(0, lastSlash + 1));
        pavlet::CopyBounded(fileName, kUrlPartSize, whole.substr(lastSlash + 1));
    }
    if (path[0] == '\0') pavlet::CopyBounded(path, kUrlPartSize, "/");
}

}  // namespace

int SplitUrl(const char* url, char* scheme, char* host, WORD* port, char* directory, char* path, char* fileName,
             char* fragment, DWORD* hasUser, char* userName, char* password) {
    if (url == nullptr) return -1;
    for (char* output : {scheme, host, directory, path, fileName, fragment, userName, password}) output[0] = '\0';
    *port = 0;
    *hasUser = 0;
    char work[kWorkSize];
    char* rest = TakeUser(TakeScheme(url, work, scheme), hasUser, userName, password);
    if (!TakeHost(rest, scheme, host, port)) {
        host[0] = '\0';
        *port = 0;
        return -1;
    }
    SplitPath(rest, directory, path, fileName, fragment);
    return 0;
}

int GetUrlScheme(const char* url, char* scheme) {
    if (url == nullptr) return -1;
    char work[kWorkSize];
    TakeScheme(url, work, scheme);
    return 0;
}

BOOL IsUrl(const char* text) {
    if (text == nullptr) return FALSE;
    char copy[2048];
    StrTrimSpaces(pavlet::CopyBounded(copy, text));
    for (const char* scheme : {"ftp://", "http://", "https://"}) {
        if (pavlet::CompareNoCase(copy, scheme, std::strlen(scheme)) == 0) return TRUE;
    }
    return FALSE;
}
