#pragma once

// Modules and their resources. A module is the library itself, or a language pack: a text file of strings and HTML
// pages in the format that docs/platform.md describes.

#include "pavlet/platform/posix/types.h"

using HRSRC = const struct OpaqueResource*;
using HGLOBAL = void*;

#define MAKEINTRESOURCEA(id) (reinterpret_cast<const char*>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_HTML MAKEINTRESOURCEA(23)

// Loads a language pack; null when the file is missing or is not one.
PAVLET_API HMODULE LoadLibraryA(const char* path);
PAVLET_API BOOL FreeLibrary(HMODULE module);

// The module's full path, cut to fit; a null module is the running program. Returns the length copied.
PAVLET_API DWORD GetModuleFileNameA(HMODULE module, char* path, DWORD size);

// Copies the string, cut to fit, and returns its length; 0 when the module has no such string.
PAVLET_API int LoadStringA(HINSTANCE module, UINT id, char* buffer, int size);

// Name and type are numbers made with MAKEINTRESOURCEA. A resource's bytes live as long as its module.
PAVLET_API HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
PAVLET_API DWORD SizeofResource(HMODULE module, HRSRC resource);
PAVLET_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
inline void* LockResource(HGLOBAL loaded) {
    return loaded;
}
inline BOOL FreeResource(HGLOBAL) {
    return FALSE;
}
