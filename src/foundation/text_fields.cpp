// Fields and key values read out of delimited texts.

#include <cstring>

#include "foundation/text_internal.h"
#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_split.h"

namespace {

// Where a field separator of either kind stands.
struct CharSeparator {
    char separator;
    const char* Find(const char* from) const { return separator == '\0' ? nullptr : std::strchr(from, separator); }
    size_t Length() const { return 1; }
};

struct TextSeparator {
    const char* separator;
    const char* Find(const char* from) const { return std::strstr(from, separator); }
    size_t Length() const { return std::strlen(separator); }
};

template <class Separator>
char* GetField(const char* text, char* destination, int size, int index, Separator separator) {
    if (size < 1) return destination;
    destination[0] = '\0';
    if (text == nullptr || separator.Length() == 0) return destination;
    const char* field = text;
    for (int k = 1; k < index; ++k) {
        const char* next = separator.Find(field);
        if (next == nullptr) return destination;
        field = next + separator.Length();
    }
    const char* end = separator.Find(field);
    const size_t length = end == nullptr ? std::strlen(field) : static_cast<size_t>(end - field);
    const size_t copied = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
    std::memcpy(destination, field, copied);
    destination[copied] = '\0';
    return destination;
}

// Items are taken one after another into a buffer of 260 bytes, so a longer item is read cut.
template <class Separator>
char* GetValue(const char* text, char* destination, int size, const char* key, Separator items, char keyValue) {
    if (!PAV_VERIFY(destination != nullptr && size > 0, "lpszDest!=NULL&&nSize>0")) return destination;
    destination[0] = '\0';
    if (text == nullptr || items.Length() == 0) return destination;
    char item[260];
    char itemKey[260];
    for (const char* from = text; from != nullptr;) {
        GetField(from, item, sizeof(item), 1, items);
        if (item[0] == '\0') break;
        GetField(item, itemKey, sizeof(itemKey), 1, CharSeparator{keyValue});
        if (pavlet::CompareNoCase(StrTrim(itemKey), key) == 0) {
            return GetField(item, destination, size, 2, CharSeparator{keyValue});
        }
        from = items.Find(from);
        if (from != nullptr) from += items.Length();
    }
    return destination;
}

}  // namespace

int FindTextInList(const char* text, const char* const* list, int count) {
    for (int i = 0; i < count; ++i) {
        if (pavlet::CompareNoCase(text, list[i]) == 0) return i;
    }
    return -1;
}

char* GetFieldByChar(const char* text, char* destination, int size, int index, char separator) {
    return GetField(text, destination, size, index, CharSeparator{separator});
}

char* GetFieldByString(const char* text, char* destination, int size, int index, const char* separator) {
    return GetField(text, destination, size, index, TextSeparator{separator});
}

char* GetValueByKey(const char* text, char* destination, int size, const char* key, char itemSeparator,
                    char keyValueSeparator) {
    return GetValue(text, destination, size, key, CharSeparator{itemSeparator}, keyValueSeparator);
}

char* GetValueByKeyStrSep(const char* text, char* destination, int size, const char* key, const char* itemSeparator,
                          char keyValueSeparator) {
    return GetValue(text, destination, size, key, TextSeparator{itemSeparator}, keyValueSeparator);
}
