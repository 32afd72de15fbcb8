#pragma once

// The clipboard of this process, and the movable memory that its data comes in. One thread at a time has the
// clipboard open; the clipboard owns what it is given and frees it when it is emptied.

#include "pavlet/platform/posix/modules.h"
#include "pavlet/platform/posix/types.h"

using HBITMAP = struct OpaqueBitmap*;

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

PAVLET_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
// The memory's address; each lock is matched by an unlock.
PAVLET_API void* GlobalLock(HGLOBAL memory);
PAVLET_API BOOL GlobalUnlock(HGLOBAL memory);
PAVLET_API SIZE_T GlobalSize(HGLOBAL memory);
// Null when freed.
PAVLET_API HGLOBAL GlobalFree(HGLOBAL memory);

// Fails while another thread has the clipboard open.
PAVLET_API BOOL OpenClipboard(HWND owner);
PAVLET_API BOOL CloseClipboard();
// Frees what the clipboard holds. The clipboard must be open.
PAVLET_API BOOL EmptyClipboard();
// Hands the data to the clipboard, which must be open; CF_TEXT data is memory from GlobalAlloc. Returns the data.
PAVLET_API HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's data of that format, which stays the clipboard's; null when it has none.
PAVLET_API HANDLE GetClipboardData(UINT format);
