// Loading: byte-order marks, the declaration, the file's encoding and the 936/950 conversion.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xml.h"
#include "pavlet/foundation/code_page.h"

namespace {

using pavlet::xml::IsWhite;
using pavlet::xml::SkipWhite;

constexpr int kItemMax = 260;

UINT CodePageOfName(const char* name) {
    static const struct {
        const char* name;
        UINT codePage;
    } kNames[] = {{"UTF-7", 65000}, {"UTF-8", 65001}, {"UTF-16", CP_UTF16LE}, {"UNICODE", CP_UTF16BE},
                  {"GBK", 936},     {"GB2312", 936},  {"GB18030", 936},       {"BIG5", 950}};
    for (const auto& entry : kNames)
        if (pavlet::XmlNameEqual(entry.name, name)) return entry.codePage;
    return 0;
}

// UTF-16 units into the memory code page; empty when the conversion gives nothing.
std::string FromUnits(const WCHAR* units, int count, UINT codePage) {
    std::string text;
    if (count <= 0) return text;
    const int size = WideCharToMultiByte(codePage, 0, units, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return text;
    text.resize(size_t(size));
    text.resize(size_t(WideCharToMultiByte(codePage, 0, units, count, text.data(), size, nullptr, nullptr)));
    return text;
}

std::string Transcode(const char* bytes, int length, UINT from, UINT to) {
    if (length <= 0) return {};
    const int count = MultiByteToWideChar(from, 0, bytes, length, nullptr, 0);
    if (count <= 0) return {};
    std::vector<WCHAR> units(static_cast<size_t>(count));
    return FromUnits(units.data(), MultiByteToWideChar(from, 0, bytes, length, units.data(), count), to);
}

// The UTF-7 form of a leading '<'.
bool StartsInUtf7(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string::npos && text.compare(start, 4, "+ADw") == 0;
}

}  // namespace

UINT TXmlDoc::ParseDeclaration(const char* text, float* version) {
    if (version) *version = 1.0f;
    if (text == nullptr) return 0;
    UINT codePage = 0;
    const char* at = text;
    at = SkipWhite(at);
    if (!pavlet::XmlNameEqualN("<?xml", at, 5) || !IsWhite(at[5])) return 0;
    at += 5;
    for (;;) {
        at = SkipWhite(at);
        if (*at == '\0' || *at == '?' || *at == '<' || *at == '>') break;
        const char* name = at;
        while (*at != '\0' && !IsWhite(*at) && *at != '=') ++at;
        const size_t nameLength = size_t(at - name);
        at = SkipWhite(at);
        if (*at != '=') break;
        ++at;
        at = SkipWhite(at);
        if (*at != '"') break;
        const char* value = ++at;
        const char* end = std::strchr(value, '"');
        if (end == nullptr) break;
        at = end + 1;
        if (nameLength >= kItemMax || size_t(end - value) >= kItemMax) continue;
        const std::string item(name, nameLength), content(value, size_t(end - value));
        if (pavlet::XmlNameEqual(item.c_str(), "version")) {
            if (version) *version = static_cast<float>(std::atof(content.c_str()));
        } else if (pavlet::XmlNameEqual(item.c_str(), "encoding")) {
            if (UINT found = CodePageOfName(content.c_str())) codePage = found;
        }
    }
    return codePage;
}

void TXmlDoc::ConvertScript(char* text, int size, UINT codePage, int direction) {
    if (text == nullptr || size <= 0 || size == INT_MAX) return;
    const bool toBig5 = (codePage == 936 && m_nDisplayCodePage == 950) == (direction == 1);
    if (!((codePage == 936 && m_nDisplayCodePage == 950) || (codePage == 950 && m_nDisplayCodePage == 936))) return;
    // One byte more than the text may take: the converters cut a result to their room, so a result that reaches
    // `size` is one that does not fit, and the text then stays as it was.
    std::vector<char> scratch(size_t(size) + 1, '\0');
    const int room = size + 1;
    const int length = toBig5 ? GbToBig5(text, -1, scratch.data(), room) : Big5ToGb(text, -1, scratch.data(), room);
    if (length < 0 || length >= size) return;
    std::memcpy(text, scratch.data(), size_t(length));
    text[length] = '\0';
}

namespace {

// What a load reads out of the bytes: the text in the code page it is now held in, and its declaration's code page
// and version. `ok` is false when the bytes cannot be a document.
struct LoadedText {
    std::string text;
    UINT declared = 0;
    UINT textCodePage = 0;
    float version = 1.0f;
    bool ok = false;
};

// After the mark EF BB BF: the text must declare UTF-8.
LoadedText Utf8Marked(TXmlDoc& doc, const unsigned char* data, int length, UINT memoryCodePage) {
    LoadedText loaded;
    loaded.text = Transcode(reinterpret_cast<const char*>(data), length, CP_UTF8, memoryCodePage);
    loaded.declared = doc.ParseDeclaration(loaded.text.c_str(), &loaded.version);
    loaded.textCodePage = memoryCodePage;
    loaded.ok = !loaded.text.empty() && loaded.declared == CP_UTF8;
    return loaded;
}

// After the mark FF FE or FE FF, which alone sets the byte order: the text must declare UTF-16 in either name.
LoadedText Utf16Marked(TXmlDoc& doc, const unsigned char* data, int length, UINT memoryCodePage) {
    LoadedText loaded;
    const int count = (length - 2) / 2;
    std::vector<WCHAR> units(size_t(count > 0 ? count : 1));
    const bool swap = data[0] == 0xFE;
    for (int i = 0; i < count; ++i) {
        const unsigned char a = data[2 + 2 * i], b = data[3 + 2 * i];
        units[size_t(i)] = static_cast<WCHAR>(swap ? (a << 8 | b) : (b << 8 | a));
    }
    loaded.text = FromUnits(units.data(), count, memoryCodePage);
    const UINT declared = doc.ParseDeclaration(loaded.text.c_str(), &loaded.version);
    loaded.declared = swap ? CP_UTF16BE : CP_UTF16LE;
    loaded.textCodePage = memoryCodePage;
    loaded.ok = !loaded.text.empty() && (declared == CP_UTF16LE || declared == CP_UTF16BE);
    return loaded;
}

// Without a mark: UTF-16 cannot be, UTF-7 and UTF-8 are converted, any other text is taken as it stands in the code
// page it declares.
LoadedText Unmarked(TXmlDoc& doc, const unsigned char* data, int length, UINT memoryCodePage) {
    LoadedText loaded;
    loaded.textCodePage = memoryCodePage;
    loaded.text.assign(reinterpret_cast<const char*>(data), size_t(length));
    loaded.text.resize(std::strlen(loaded.text.c_str()));
    loaded.declared = doc.ParseDeclaration(loaded.text.c_str(), &loaded.version);
    if (loaded.declared == CP_UTF16LE || loaded.declared == CP_UTF16BE) return loaded;
    if (loaded.declared == 0 && StartsInUtf7(loaded.text)) {
        // Writers that encode '<' and '"' in UTF-7 hide the declaration until the text is decoded.
        std::string decoded =
            Transcode(loaded.text.data(), static_cast<int>(loaded.text.size()), CP_UTF7, memoryCodePage);
        if (doc.ParseDeclaration(decoded.c_str(), &loaded.version) == CP_UTF7) {
            loaded.text.swap(decoded);
            loaded.declared = CP_UTF7;
        } else {
            loaded.textCodePage = 0;
        }
    } else if (loaded.declared == CP_UTF7 || loaded.declared == CP_UTF8) {
        loaded.text =
            Transcode(loaded.text.data(), static_cast<int>(loaded.text.size()), loaded.declared, memoryCodePage);
        if (loaded.text.empty()) return loaded;
    } else {
        loaded.textCodePage = loaded.declared;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

int TXmlDoc::LoadBuffer(const void* bytes, int length, UINT memoryCodePage) {
    Clear();
    if (bytes == nullptr || length < 0) return 0;
    const auto* data = static_cast<const unsigned char*>(bytes);
    LoadedText loaded;
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        loaded = Utf8Marked(*this, data + 3, length - 3, memoryCodePage);
    } else if (length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        loaded = Utf16Marked(*this, data, length, memoryCodePage);
    } else {
        loaded = Unmarked(*this, data, length, memoryCodePage);
    }
    if (!loaded.ok) return 0;
    loaded.text.push_back('\0');
    ConvertScript(loaded.text.data(), static_cast<int>(loaded.text.size()), loaded.textCodePage, 1);
    if (Parse(loaded.text.data(), loaded.textCodePage, loaded.declared, loaded.version)) return 1;
    Clear();
    return 0;
}
