#pragma once

// The registry: a tree of keys holding named values. Here it is one store in the user's configuration folder that
// all the user's processes share: "$PAVLET_REGISTRY" when that is set, else "$XDG_CONFIG_HOME/pavlet", else
// "$HOME/.config/pavlet". Key and value names are compared without regard to case. Every change is written whole
// under a lock and replaces the store at once, so a crash or a second writer never loses a change already made.
// Any thread may call these; a key handle may be used on any thread until it is closed.

#include "pavlet/platform/posix/types.h"

using HKEY = struct OpaqueKey*;
using REGSAM = DWORD;
using PHKEY = HKEY*;
struct FILETIME;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(ULONG_PTR{0x80000000}))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(ULONG_PTR{0x80000001}))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(ULONG_PTR{0x80000002}))
#define HKEY_USERS (reinterpret_cast<HKEY>(ULONG_PTR{0x80000003}))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

// A sub-key path of names joined by backslashes; null or empty names the key itself. The result is an error number.
PAVLET_API LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
PAVLET_API LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                                REGSAM access, SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
PAVLET_API LONG RegCloseKey(HKEY key);

// Fails with ERROR_ACCESS_DENIED while the key has sub-keys.
PAVLET_API LONG RegDeleteKeyA(HKEY key, const char* subKey);
PAVLET_API LONG RegDeleteValueA(HKEY key, const char* name);

// A null or empty name is the key's default value. Without data only the size is given; data larger than the size
// gives ERROR_MORE_DATA with the size needed. The bytes come back as they were stored, terminated or not.
PAVLET_API LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
PAVLET_API LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// Counts and largest sizes of the key's sub-keys and values; keys have no class and no security data here.
PAVLET_API LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                                 DWORD* maxSubKeyName, DWORD* maxClass, DWORD* values, DWORD* maxValueName,
                                 DWORD* maxValueData, DWORD* securitySize, FILETIME* lastWrite);
