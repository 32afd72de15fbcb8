#pragma once

// Helpers for host programs: whole files, keys chosen by a selection text, mapped network drives, version words, an
// integer into an INI file, and text and bitmaps through the clipboard. They keep no state; any thread may call them
// (the clipboard ones while no other thread of the process has the clipboard open).

#include "pavlet/platform/system_services.h"

// The file as text with bare line feeds turned into CR LF, in a buffer that the caller frees with `free`; the length
// counts the terminator. A file that cannot be read gives "" with length 1.
PAVLET_API char* ReadTextFile(const char* path, unsigned long* length);
// The file's bytes in a buffer that the caller frees with `free`, and how many were read; NULL with length 0 for a
// file that cannot be read or is empty.
PAVLET_API void* ReadBinaryFile(const char* path, unsigned long* length);
// Creates or replaces the file with the bytes; a file that cannot be written is left alone.
PAVLET_API void WriteBinaryFile(const char* path, const void* data, unsigned long size);

// Copies the keys that the selection text picks into `out` and returns their number, or -1 when they do not fit.
// "*" picks every key in its order; otherwise the text lists selectors, each the prefix character and a number
// ("F12") or a range of two ("F10-F20"), after an optional "+" (pick these) or "-" (pick all others). The picked
// keys come out sorted.
PAVLET_API long EnumWordKeyToArray(const char* selection, char prefix, const unsigned short* keys, long count,
                                   unsigned short* out, long capacity);
PAVLET_API long EnumDwordKeyToArray(const char* selection, char prefix, const DWORD* keys, long count, DWORD* out,
                                    long capacity);
PAVLET_API void SortWordEnumKey(unsigned short* keys, long count);
PAVLET_API void SortDwordEnumKey(DWORD* keys, long count);

// States of a network connection.
enum enumNETUSESTATUS {
    NETUSE_ENUMFAILED = 0,
    NETUSE_CONNECTED = 1,
    NETUSE_PAUSED = 2,
    NETUSE_SESSIONLOST = 3,
    NETUSE_NETERROR = 4,
    NETUSE_CONNECTING = 5,
    NETUSE_RECONNECTING = 6,
    NETUSE_OTHERSTATE = 7,
    NETUSE_NOTFOUND = 8,
};

// The state of the connection of that local device name ("X:"), or, without one, of that remote name.
PAVLET_API int GetNetUseStatus(const char* local, const char* remote);
// Touches the device so that the system restores a remembered connection, then gives its state.
PAVLET_API int NetUseReconnect(const char* local);
// The state of the network drive that holds the path; NETUSE_CONNECTED for a path that is on no network drive.
PAVLET_API int GetRemovableFileStatus(const char* path);
PAVLET_API int RemovableFileReconnect(const char* path);
// As RemovableFileReconnect, touching the path only when it is not connected; `reconnected` says whether it did.
PAVLET_API int RemovableFileVerifyReconnect(const char* path, int* reconnected);

// "major.minor.build" as the word (major << 8) + minor, with the build stored when asked.
PAVLET_API unsigned short VersionString2Word(const char* text, unsigned short* build);
// The word and build as "major.minor.build", the minor with two digits.
PAVLET_API void VersionWordString(unsigned short version, unsigned short build, char* buffer, DWORD size);
// 5.12 as the version word 0x050C.
PAVLET_API unsigned short FloatVersionToWord(float version);

PAVLET_API BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* path);

PAVLET_API void SetStringToClipboard(HWND owner, const char* text);
// The clipboard's text, cut to fit; "" when it has none.
PAVLET_API void GetStringFromClipboard(HWND owner, char* buffer, DWORD size);
// Hands the bitmap to the clipboard.
PAVLET_API void SetBitmapToClipboard(HBITMAP bitmap);
