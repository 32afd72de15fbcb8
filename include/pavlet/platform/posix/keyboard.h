#pragma once

// Key names for hot-key texts. Linux has no keyboard layout of the system's to ask, so these answer for a fixed US
// layout with set-1 scan codes, as Windows does for it. Any thread may call them.

#include "pavlet/platform/posix/types.h"

using HKL = struct OpaqueKeyboardLayout*;

inline constexpr UINT MAPVK_VK_TO_VSC = 0;
inline constexpr UINT MAPVK_VSC_TO_VK = 1;

// The US layout, whichever thread is named.
PAVLET_API HKL GetKeyboardLayout(DWORD threadId);

// A virtual key's scan code (MAPVK_VK_TO_VSC), or a scan code's virtual key (MAPVK_VSC_TO_VK); 0 for a code that
// the layout lacks and for the other map types.
PAVLET_API UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL layout);

// The name of the key whose scan code is in bits 16-23 of the key data (bit 24: an extended key; bit 25: left and
// right keys named alike), copied into the buffer and cut to fit. Returns the length copied; 0 for an unknown key.
PAVLET_API int GetKeyNameTextA(LONG keyData, char* buffer, int size);
