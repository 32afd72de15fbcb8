#pragma once

// URLs split into the fields that the downloader keeps. Stateless; any thread may call these.

#include "pavlet/platform/system.h"

// The sizes of SplitUrl's outputs, each counting its terminating zero.
inline constexpr int kUrlSchemeSize = 32;
inline constexpr int kUrlHostSize = 256;
inline constexpr int kUrlPartSize = 2048;
inline constexpr int kUrlUserSize = 128;

// Splits a URL of at most 2083 characters (blanks and tabs around it ignored) into:
// - scheme: lower case with its "://"; "http://" when the URL has none;
// - user and password: from a "user:password@" before the host; hasUser tells whether the "@" was there;
// - host, and port: the number after the host's ":", else 21, 80 or 443 for ftp, http and https, 1080 for others;
// - path: from the first "/" after the host up to a "#", "/" when empty; fragment: from the "#" on;
// - directory: the path up to and including its last "/"; file name: the text after it.
// Each output is cut to its size above. Returns 0, or -1 for a null URL or a host of more than 255 characters.
PAVLET_API int SplitUrl(const char* url, char* scheme, char* host, WORD* port, char* directory, char* path,
                        char* fileName, char* fragment, DWORD* hasUser, char* userName, char* password);

// The scheme as SplitUrl gives it. Returns 0, or -1 for a null URL.
PAVLET_API int GetUrlScheme(const char* url, char* scheme);

// Whether the text, trimmed of blanks, starts with "ftp://", "http://" or "https://", ignoring case.
PAVLET_API BOOL IsUrl(const char* text);
