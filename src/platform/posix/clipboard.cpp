// The process's clipboard and the movable memory handed to it.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "pavlet/platform/system_services.h"
#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

// Movable memory: a header in front of the bytes, so that the handle and the address differ as they do elsewhere.
struct GlobalBlock {
    static constexpr DWORD kTag = 0x6D656D47;
    DWORD tag;
    LONG locks;
    SIZE_T size;
    alignas(std::max_align_t) unsigned char bytes[1];
};

GlobalBlock* BlockOf(HGLOBAL memory) {
    auto* block = static_cast<GlobalBlock*>(memory);
    if (!block || block->tag != GlobalBlock::kTag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return block;
}

struct Clipboard {
    std::mutex lock;
    DWORD openBy = 0;                 // guarded by lock; the thread that has it open, 0 when closed
    std::map<UINT, HANDLE> contents;  // guarded by lock

    void FreeContents() {
        for (auto& [format, data] : contents) {
            if (format != CF_BITMAP) GlobalFree(data);  // bitmaps stay their maker's
        }
        contents.clear();
    }
};

Clipboard& TheClipboard() {
    static Clipboard* clipboard = new Clipboard;
    return *clipboard;
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
    void* memory = std::malloc(offsetof(GlobalBlock, bytes) + (size ? size : 1));
    if (!memory) return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    auto* block = static_cast<GlobalBlock*>(memory);
    block->tag = GlobalBlock::kTag;
    block->locks = 0;
    block->size = size;
    if (flags & GMEM_ZEROINIT) std::memset(block->bytes, 0, size);
    return block;
}

void* GlobalLock(HGLOBAL memory) {
    GlobalBlock* block = BlockOf(memory);
    if (!block) return nullptr;
    __atomic_add_fetch(&block->locks, 1, __ATOMIC_SEQ_CST);
    return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    GlobalBlock* block = BlockOf(memory);
    if (!block) return FALSE;
    return __atomic_sub_fetch(&block->locks, 1, __ATOMIC_SEQ_CST) > 0;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    const GlobalBlock* block = BlockOf(memory);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    GlobalBlock* block = BlockOf(memory);
    if (!block) return memory;
    block->tag = 0;
    std::free(block);
    return nullptr;
}

BOOL OpenClipboard(HWND) {
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    const DWORD self = GetCurrentThreadId();
    if (clipboard.openBy != 0 && clipboard.openBy != self) return Fail(ERROR_ACCESS_DENIED);
    clipboard.openBy = self;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (clipboard.openBy != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
    clipboard.openBy = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (clipboard.openBy != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
    clipboard.FreeContents();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (clipboard.openBy != GetCurrentThreadId() || !data) return Fail(ERROR_ACCESS_DENIED), nullptr;
    if (format != CF_BITMAP && !BlockOf(data)) return nullptr;
    HANDLE& slot = clipboard.contents[format];
    if (slot && slot != data && format != CF_BITMAP) GlobalFree(slot);
    slot = data;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    if (clipboard.openBy != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED), nullptr;
    const auto found = clipboard.contents.find(format);
    return found == clipboard.contents.end() ? nullptr : found->second;
}
