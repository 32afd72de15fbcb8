// Text and bitmaps through the clipboard.

#include <cstring>

#include "pavlet/host/file_helpers.h"

void SetStringToClipboard(HWND owner, const char* text) {
    if (!text) text = "";
    const size_t size = std::strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!memory) return;
    if (void* bytes = GlobalLock(memory)) {
        std::memcpy(bytes, text, size);
        GlobalUnlock(memory);
    }
    if (!OpenClipboard(owner)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it took it.
    if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
    CloseClipboard();
}

void GetStringFromClipboard(HWND owner, char* buffer, DWORD size) {
    if (!buffer || size == 0) return;
    *buffer = '\0';
    if (!OpenClipboard(owner)) return;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto* text = static_cast<const char*>(GlobalLock(data))) {
            const size_t room = GlobalSize(data);
            const size_t length = strnlen(text, room < size - 1 ? room : size - 1);
            std::memcpy(buffer, text, length);
            buffer[length] = '\0';
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
}

void SetBitmapToClipboard(HBITMAP bitmap) {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
}
