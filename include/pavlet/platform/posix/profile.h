#pragma once

// Private profile (INI) files: "[section]" lines, each followed by "key=value" lines. Section and key names are
// compared without regard to case; blanks around names and values are ignored, and a value in matching quotes loses
// them. A write changes only its own line, section or key and keeps every other line of the file as it was, comments
// included; the new file replaces the old one at once. Any thread may call these.

#include "pavlet/platform/posix/types.h"

// The value, or the default (null is "") without its trailing blanks. A null section lists the section names and a
// null key the section's keys, each terminated, with one more zero at the end. The text is cut to fit; the result is
// the number of characters copied without the final zero (size - 1, or size - 2 for a list, when it was cut).
PAVLET_API DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultText, char* buffer,
                                          DWORD size, const char* path);

// The value read as a number (decimal, or hexadecimal after "0x", with an optional sign); the default when the key is
// missing or empty, and 0 when its value does not start with a number.
PAVLET_API UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* path);

// The section names, as GetPrivateProfileStringA lists them.
PAVLET_API DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* path);

// Sets the key, creating section and file as needed. A null value removes the key, a null key the whole section.
PAVLET_API BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);
