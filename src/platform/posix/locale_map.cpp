#include "pavlet/platform/posix/locale_map.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/system.h"

namespace pavlet::posix {
namespace {

constexpr UINT kAnsi = 936;

// ICU's transliterators are not meant to be shared between threads, so each direction is used under its lock.
class ChineseMapping {
public:
    explicit ChineseMapping(const char* id) {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        if (U_FAILURE(status)) m_transliterator.reset();
    }

    // The character's counterpart, or the character itself when there is none.
    char16_t Map(char16_t character) {
        if (!m_transliterator) return character;
        icu::UnicodeString text(character);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_transliterator->transliterate(text);
        }
        return text.length() == 1 ? text.charAt(0) : character;
    }

private:
    std::mutex m_lock;
    std::unique_ptr<icu::Transliterator> m_transliterator;  // guarded by m_lock
};

ChineseMapping& Mapping(bool traditional) {
    static ChineseMapping toTraditional("Hans-Hant");
    static ChineseMapping toSimplified("Hant-Hans");
    return traditional ? toTraditional : toSimplified;
}

// A character maps only to one that the ANSI code page can hold, so that the text keeps its meaning in it.
bool InAnsi(char16_t character) {
    char bytes[4];
    BOOL usedDefault = FALSE;
    return WideCharToMultiByte(kAnsi, 0, &character, 1, bytes, sizeof(bytes), nullptr, &usedDefault) > 0 &&
           !usedDefault;
}

std::string MapText(const char* source, int length, bool traditional) {
    WideString wide(static_cast<size_t>(length), u'\0');
    const int count = MultiByteToWideChar(kAnsi, 0, source, length, wide.data(), length);
    wide.resize(static_cast<size_t>(count > 0 ? count : 0));
    for (char16_t& character : wide) {
        if (character < 0x80) continue;
        const char16_t mapped = Mapping(traditional).Map(character);
        if (mapped != character && InAnsi(mapped)) character = mapped;
    }
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(kAnsi, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string mapped(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(kAnsi, 0, wide.data(), static_cast<int>(wide.size()), mapped.data(), size, nullptr,
                            nullptr);
    }
    return mapped;
}

}  // namespace
}  // namespace pavlet::posix

int LCMapStringA(LCID, DWORD flags, const char* source, int length, char* destination, int capacity) {
    if (source == nullptr || length == 0 || length < -1 || capacity < 0 || (capacity > 0 && destination == nullptr) ||
        (flags != LCMAP_SIMPLIFIED_CHINESE && flags != LCMAP_TRADITIONAL_CHINESE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is part of the text and of the result.
    if (length == -1) length = static_cast<int>(std::strlen(source)) + 1;
    const std::string mapped = pavlet::posix::MapText(source, length, flags == LCMAP_TRADITIONAL_CHINESE);
    const int needed = static_cast<int>(mapped.size());
    if (capacity == 0) return needed;
    if (needed > capacity) {
        std::memcpy(destination, mapped.data(), static_cast<size_t>(capacity));
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, mapped.data(), mapped.size());
    return needed;
}
