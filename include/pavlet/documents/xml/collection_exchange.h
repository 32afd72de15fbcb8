#pragma once

// The collections' exchange with an XML profile: each collection's Serialize stores its content into a section as
// "ITEM" children, or loads it back from them, as the section's profile says. Include this header wherever a
// collection's Serialize is called. Loading replaces the whole content; positions taken before are invalid after.
//
//     arrays and lists   ITEM VALUE=element          sets   ITEM KEY=key
//     maps               ITEM KEY=key VALUE=value    records are not stored: VALUE="NotSupport"

#include <cstring>
#include <type_traits>

#include "pavlet/documents/xml/xmlprofile.h"
#include "pavlet/foundation/array.h"
#include "pavlet/foundation/list.h"
#include "pavlet/foundation/map.h"
#include "pavlet/foundation/multi_map.h"
#include "pavlet/foundation/pav_str.h"
#include "pavlet/foundation/set.h"
#include "pavlet/foundation/text_format.h"

namespace pavlet::exchange {
inline constexpr char kItem[] = "ITEM";
inline constexpr char kValue[] = "VALUE";
inline constexpr char kKey[] = "KEY";
inline constexpr char kNotSupported[] = "NotSupport";
inline constexpr int kStringElement = 4096;

// 64-bit words, and pointers that do not fit 32 bits, travel as decimal text: signed ones with their sign. Either
// form reads back into either kind of word, and so does hexadecimal after "0X".
PAVLET_API void ExchangeWideWord(unsigned long long* word, TXmlSection* section, const char* name,
                                 bool isSigned = false);
}  // namespace pavlet::exchange

// One element through the profile, by its type and the same on every target: signed integers of up to 32 bits with
// PX_DWord ("%d", so -7 is "-7"), unsigned ones of up to 16 bits with PX_Word, unsigned 32-bit integers (and pointers
// on 32-bit targets) with PX_ULong ("%u"), 64-bit integers and wider pointers as decimal text with their sign when
// they have one. Records are stored as "NotSupport" and load as zero. A null name means "VALUE". 1.
template <class T>
int ExchangeElement(T* element, TXmlSection* section, const char* name = nullptr) {
    namespace ex = pavlet::exchange;
    if (name == nullptr) name = ex::kValue;
    if constexpr (std::is_enum_v<T>) {
        auto value = static_cast<std::underlying_type_t<T>>(*element);
        ExchangeElement(&value, section, name);
        if (section->IsLoading()) *element = static_cast<T>(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 4) {
        // Sign-extended, so that "%d" writes the value itself; a text from before, such as 65529 for a short -7,
        // reads back into the same bits.
        DWORD value = static_cast<DWORD>(static_cast<LONG>(*element));
        PX_DWord(section, name, value, 0);
        if (section->IsLoading()) *element = static_cast<T>(value);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
        WORD value = static_cast<WORD>(*element);
        PX_Word(section, name, value, 0);
        if (section->IsLoading()) *element = static_cast<T>(value);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
        ULONG value = static_cast<ULONG>(*element);
        PX_ULong(section, name, value, 0);
        if (section->IsLoading()) *element = static_cast<T>(value);
    } else if constexpr (std::is_pointer_v<T> && sizeof(T) == 4) {
        ULONG value = static_cast<ULONG>(reinterpret_cast<UINT_PTR>(*element));
        PX_ULong(section, name, value, 0);
        if (section->IsLoading()) *element = reinterpret_cast<T>(static_cast<UINT_PTR>(value));
    } else if constexpr (std::is_pointer_v<T> || std::is_integral_v<T>) {
        unsigned long long value = 0;
        std::memcpy(&value, element, sizeof(T));
        ex::ExchangeWideWord(&value, section, name, std::is_integral_v<T> && std::is_signed_v<T>);
        if (section->IsLoading()) std::memcpy(element, &value, sizeof(T));
    } else {
        if (section->IsStoring()) section->WriteText(name, ex::kNotSupported);
    }
    return 1;
}

// A string element through a 4,096-byte buffer, so at most 4,095 characters come back.
PAVLET_API int ExchangeStringElement(TPavStr* element, TXmlSection* section, const char* name = nullptr);
// The hash of a string key: h = h * 33 + c over its characters as signed bytes, from 0.
PAVLET_API UINT HashStringKey(const char* key);

namespace pavlet::exchange {
// Walks the "ITEM" children made for storing, or found for loading, calling `visit` with each one's section.
template <class VISIT>
void ForEachItem(TXmlSection* section, int count, VISIT&& visit) {
    TXmlSectionEnum items = section->Enumerate(kItem, section->IsStoring() ? count : -1);
    TXmlSection item;
    for (POSITION at = items.GetFirst(); at != nullptr;) {
        items.GetNext(item, at);
        visit(item);
    }
}

inline int ItemCount(TXmlSection* section) {
    return section->IsLoading() ? section->Enumerate(kItem, -1).GetCount() : 0;
}

// The maps of keys to values: KEY and VALUE of each "ITEM".
template <class KEY, class VALUE, class MAP>
int SerializeMap(MAP& map, TXmlSection* section) {
    if (section->IsLoading()) {
        map.RemoveAll();
        ForEachItem(section, 0, [&](TXmlSection& item) {
            KEY key{};
            VALUE value{};
            ExchangeElement(&key, &item, kKey);
            ExchangeElement(&value, &item, kValue);
            map.SetAt(key, value);
        });
        return 1;
    }
    POSITION position = map.GetStartPosition();
    ForEachItem(section, map.GetCount(), [&](TXmlSection& item) {
        if (position == nullptr) return;
        KEY key;
        VALUE value;
        map.GetNextAssoc(position, key, value);
        ExchangeElement(&key, &item, kKey);
        ExchangeElement(&value, &item, kValue);
    });
    return 1;
}
}  // namespace pavlet::exchange

template <class TYPE, class ARG_TYPE>
int TArray<TYPE, ARG_TYPE>::Serialize(TXmlSection* section) {
    namespace ex = pavlet::exchange;
    if (section->IsLoading()) {
        // Sized once, so that loading costs no regrowth.
        SetSize(ex::ItemCount(section));
    }
    int index = 0;
    ex::ForEachItem(section, m_nSize, [&](TXmlSection& item) {
        if (index < m_nSize) ExchangeElement(&m_pData[index++], &item);
    });
    return 1;
}

template <class TYPE, class ARG_TYPE>
int TList<TYPE, ARG_TYPE>::Serialize(TXmlSection* section) {
    namespace ex = pavlet::exchange;
    if (section->IsLoading()) {
        RemoveAll();
        ex::ForEachItem(section, 0, [&](TXmlSection& item) {
            TYPE element{};
            ExchangeElement(&element, &item);
            AddTail(element);
        });
        return 1;
    }
    POSITION position = GetHeadPosition();
    ex::ForEachItem(section, m_nCount, [&](TXmlSection& item) {
        if (position != nullptr) ExchangeElement(&GetNext(position), &item);
    });
    return 1;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
int TMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(TXmlSection* section) {
    return pavlet::exchange::SerializeMap<KEY, VALUE>(*this, section);
}

template <class KEY>
int TSet<KEY>::Serialize(TXmlSection* section) {
    namespace ex = pavlet::exchange;
    if (section->IsLoading()) {
        this->RemoveAll();
        ex::ForEachItem(section, 0, [&](TXmlSection& item) {
            KEY key{};
            ExchangeElement(&key, &item, ex::kKey);
            Add(key);
        });
        return 1;
    }
    POSITION position = this->GetStartPosition();
    ex::ForEachItem(section, this->GetCount(), [&](TXmlSection& item) {
        if (position == nullptr) return;
        KEY key;
        GetNextAssoc(position, key);
        ExchangeElement(&key, &item, ex::kKey);
    });
    return 1;
}

template <class KEY, class VALUE>
int TMultiMap<KEY, VALUE>::Serialize(TXmlSection* section) {
    return pavlet::exchange::SerializeMap<KEY, VALUE>(*this, section);
}
