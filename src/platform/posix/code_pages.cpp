#include <cstring>

#include "platform/posix/code_page_tables.h"
#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

constexpr UINT kOemCodePage = 1;
constexpr UINT kThreadCodePage = 3;

UINT Resolve(UINT codePage) {
    return codePage == CP_ACP || codePage == kOemCodePage || codePage == kThreadCodePage ? 936 : codePage;
}

bool IsUnicodePage(UINT codePage) {
    return codePage == CP_UTF7 || codePage == CP_UTF8;
}

// Whether the code page is known; the text is decoded when it is, and `valid` tells whether every byte was.
bool Decode(UINT codePage, std::string_view text, std::u16string& wide, bool& valid) {
    if (codePage == CP_UTF8) {
        valid = DecodeUtf8(text, wide);
    } else if (codePage == CP_UTF7) {
        valid = DecodeUtf7(text, wide);
    } else if (const ByteCodePage* page = ByteCodePage::Find(codePage)) {
        valid = page->Decode(text, wide);
    } else {
        return false;
    }
    return true;
}

bool Encode(UINT codePage, std::u16string_view wide, std::string_view defaultText, std::string& text, bool& complete) {
    complete = true;
    if (codePage == CP_UTF8) {
        EncodeUtf8(wide, text);
    } else if (codePage == CP_UTF7) {
        EncodeUtf7(wide, text);
    } else if (const ByteCodePage* page = ByteCodePage::Find(codePage)) {
        complete = page->Encode(wide, defaultText, text);
    } else {
        return false;
    }
    return true;
}

// How many of the text's bytes hold whole characters of the code page, at most `limit`.
size_t WholeCharacters(UINT codePage, std::string_view text, size_t limit) {
    size_t end = 0;
    const ByteCodePage* page = ByteCodePage::Find(codePage);
    for (size_t i = 0; i < text.size();) {
        size_t size = 1;
        if (codePage == CP_UTF8) {
            while (i + size < text.size() && (static_cast<BYTE>(text[i + size]) & 0xC0) == 0x80) ++size;
        } else if (page && page->IsLead(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {
            size = 2;
        }
        if (i + size > limit) break;
        i += size;
        end = i;
    }
    return end;
}

// A scratch text that grew for one long conversion is not kept for the life of the thread.
template <class Text>
Text& Scratch(Text& text) {
    constexpr size_t kKept = 1 << 16;
    if (text.capacity() > kKept) Text().swap(text);
    text.clear();
    return text;
}

int Fail0(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* wide, int capacity) {
    if (!text || length == 0 || length < -1 || capacity < 0 || (capacity > 0 && !wide)) {
        return Fail0(ERROR_INVALID_PARAMETER);
    }
    const size_t size = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    // Each thread keeps its scratch text, so that a conversion allocates only when it meets a longer text.
    thread_local std::u16string scratch;
    std::u16string& result = Scratch(scratch);
    bool valid;
    if (!Decode(Resolve(codePage), {text, size}, result, valid)) return Fail0(ERROR_INVALID_PARAMETER);
    if (!valid && (flags & MB_ERR_INVALID_CHARS)) return Fail0(ERROR_NO_UNICODE_TRANSLATION);
    if (capacity == 0) return static_cast<int>(result.size());
    const size_t copied = std::min(result.size(), static_cast<size_t>(capacity));
    std::memcpy(wide, result.data(), copied * sizeof(WCHAR));
    if (copied < result.size()) return Fail0(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(copied);
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* wide, int length, char* text, int capacity,
                        const char* defaultChar, BOOL* usedDefault) {
    codePage = Resolve(codePage);
    if (!wide || length == 0 || length < -1 || capacity < 0 || (capacity > 0 && !text) ||
        (IsUnicodePage(codePage) && (defaultChar || usedDefault))) {
        return Fail0(ERROR_INVALID_PARAMETER);
    }
    size_t size = 0;
    if (length == -1) {
        while (wide[size]) ++size;
        ++size;
    } else {
        size = static_cast<size_t>(length);
    }
    thread_local std::string scratch;
    std::string& result = Scratch(scratch);
    bool complete;
    if (!Encode(codePage, {wide, size}, defaultChar ? std::string_view(defaultChar, 1) : "?", result, complete)) {
        return Fail0(ERROR_INVALID_PARAMETER);
    }
    if (usedDefault) *usedDefault = complete ? FALSE : TRUE;
    if (capacity == 0) return static_cast<int>(result.size());
    const size_t copied = result.size() <= static_cast<size_t>(capacity)
                              ? result.size()
                              : WholeCharacters(codePage, result, static_cast<size_t>(capacity));
    std::memcpy(text, result.data(), copied);
    if (copied < result.size()) return Fail0(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(copied);
}
