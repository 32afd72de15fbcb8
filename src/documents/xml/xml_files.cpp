// Text and files: the declaration, the size needed, the conversions to the file's encoding, and the enciphered form
// (a 4-byte little-endian length, then the text padded with zeros to whole 24-byte blocks of triple DES).

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "documents/xml/xml_writer.h"
#include "pavlet/crypto/des.h"
#include "pavlet/documents/xml/xml.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/file_io.h"

namespace {

constexpr int kDesMode = 3;
constexpr size_t kDesBlock = 24;

const char* EncodingName(UINT codePage) {
    switch (codePage) {
        case 65001:
            return "UTF-8";
        case 65000:
            return "UTF-7";
        // Both orders are named "UTF-16": the mark carries the order, and readers elsewhere take "unicode" for
        // little-endian whatever the mark says.
        case CP_UTF16LE:
        case CP_UTF16BE:
            return "UTF-16";
        case 936:
            return "GB2312";
        case 950:
            return "BIG5";
        default:
            return "";
    }
}

bool IsUtf16(UINT codePage) {
    return codePage == CP_UTF16LE || codePage == CP_UTF16BE;
}

// Room for the text of T bytes in the file's encoding, terminator included. Every unit of UTF-16 comes from at
// least one byte; UTF-8 takes at most 3 bytes a unit and UTF-7 at most 5.
long long NeededSize(size_t textLength, UINT fileCodePage) {
    const auto t = static_cast<long long>(textLength);
    if (fileCodePage == 65001) return 3 * t + 2;
    if (fileCodePage == 65000) return 5 * t + 2;
    if (IsUtf16(fileCodePage)) return 2 * t + 4;
    return t + 1;
}

// The code page of the tree's text before a save turns it into the memory code page: a document shown in 950 holds
// Big5 for memory code page 936, one shown in 936 holds GBK for 950.
UINT ScriptCodePage(UINT memoryCodePage, UINT displayCodePage) {
    if (memoryCodePage == 936 && displayCodePage == 950) return 950;
    if (memoryCodePage == 950 && displayCodePage == 936) return 936;
    return memoryCodePage;
}

size_t Padded(size_t length) {
    return (length + kDesBlock - 1) / kDesBlock * kDesBlock;
}

}  // namespace

void TXmlDoc::UpdateDeclaration(UINT fileCodePage) {
    tagXMLNODE* declaration = CreatePath("xml", XMLNODE_INSTRUCTION, XMLADD_FIRST);
    // A repeated version or encoding, as a loaded declaration may hold, goes: the reader takes the last one, and
    // it would then name another encoding than the one the file is written in.
    for (const char* name : {"version", "encoding"}) {
        int count = 0;
        for (tagXMLATTR* attr = FirstAttribute(declaration); attr != nullptr; attr = NextAttribute(attr))
            count += pavlet::XmlNameEqual(attr->name.pszText, name);
        if (count > 1) DeleteAttribute(declaration, name);
    }
    char version[32];
    SafeSprintf(version, sizeof(version), "%.1f", static_cast<double>(m_fVersion));
    SetAttribute(declaration, "version", version);
    SetAttribute(declaration, "encoding", EncodingName(fileCodePage));
}

int TXmlDoc::Render(std::string& text, UINT memoryCodePage, UINT fileCodePage) {
    UpdateDeclaration(fileCodePage);
    // Text that goes into another encoding is mended where the conversion would garble it, by the code page it is
    // in while it is written: the other of 936 and 950 when the script conversion below turns it into the memory
    // code page.
    const bool converted = IsUtf16(fileCodePage) || fileCodePage == 65001 || fileCodePage == 65000;
    const pavlet::CleanCharacters* clean =
        converted ? pavlet::CleanCharactersOf(ScriptCodePage(memoryCodePage, m_nDisplayCodePage)) : nullptr;
    pavlet::XmlWriter measure(nullptr, 0, 0, clean);
    for (tagXMLNODE* node = m_pFirst; node != nullptr; node = node->pNext) measure.WriteSubtree(node, 0);
    if (measure.Unreadable() || measure.Position() >= size_t(INT_MAX) / 5) return 0;
    text.assign(measure.Position() + 1, '\0');
    pavlet::XmlWriter writer(text.data(), text.size(), 0, clean);
    for (tagXMLNODE* node = m_pFirst; node != nullptr; node = node->pNext) writer.WriteSubtree(node, 0);
    ConvertScript(text.data(), static_cast<int>(text.size()), memoryCodePage, 0);
    text.resize(std::strlen(text.c_str()));
    return 1;
}

int TXmlDoc::Serialize(void* buffer, int size, int* written, UINT memoryCodePage, UINT fileCodePage) {
    std::string text;
    if (!Render(text, memoryCodePage, fileCodePage)) return 0;
    const long long needed = NeededSize(text.size(), fileCodePage);
    if (buffer == nullptr || size <= 0) {
        if (written) *written = static_cast<int>(needed);
        return 1;
    }
    auto* out = static_cast<char*>(buffer);
    if (!IsUtf16(fileCodePage) && fileCodePage != 65001 && fileCodePage != 65000) {
        if (static_cast<long long>(size) < static_cast<long long>(text.size()) + 1) return 0;
        std::memcpy(out, text.c_str(), text.size() + 1);
        if (written) *written = static_cast<int>(text.size());
        return 1;
    }
    const int length = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(memoryCodePage, 0, text.data(), length, nullptr, 0);
    if (count <= 0) return 0;
    std::vector<WCHAR> units(static_cast<size_t>(count));
    MultiByteToWideChar(memoryCodePage, 0, text.data(), length, units.data(), count);
    if (IsUtf16(fileCodePage)) {
        if (2LL * count + 4 > size) return 0;
        const bool big = fileCodePage == CP_UTF16BE;
        auto* bytes = static_cast<unsigned char*>(buffer);
        bytes[0] = big ? 0xFE : 0xFF;
        bytes[1] = big ? 0xFF : 0xFE;
        for (int i = 0; i <= count; ++i) {
            const WCHAR unit = i < count ? units[size_t(i)] : 0;
            bytes[2 + 2 * i] = static_cast<unsigned char>(big ? unit >> 8 : unit & 0xFF);
            bytes[3 + 2 * i] = static_cast<unsigned char>(big ? unit & 0xFF : unit >> 8);
        }
        if (written) *written = 2 * count + 2;
        return 1;
    }
    const int bytes = WideCharToMultiByte(fileCodePage, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || bytes >= size - 1) return 0;
    WideCharToMultiByte(fileCodePage, 0, units.data(), count, out, bytes, nullptr, nullptr);
    out[bytes] = '\0';
    if (written) *written = bytes;
    return 1;
}

int TXmlDoc::SaveFile(const char* path, const char* passPhrase, UINT memoryCodePage, UINT fileCodePage) {
    int needed = 0;
    if (path == nullptr || !Serialize(nullptr, 0, &needed, memoryCodePage, fileCodePage) || needed <= 0) return 0;
    const size_t room = passPhrase ? Padded(size_t(needed)) : size_t(needed);
    std::string content(room + (passPhrase ? 4 : 0), '\0');
    char* text = content.data() + (passPhrase ? 4 : 0);
    int written = 0;
    if (!Serialize(text, static_cast<int>(room), &written, memoryCodePage, fileCodePage)) return 0;
    if (passPhrase == nullptr) {
        content.resize(size_t(written));
    } else {
        const size_t padded = Padded(size_t(written));
        TDes des(passPhrase, kDesMode);
        if (!des.Encrypt(text, static_cast<UINT>(padded))) return 0;
        for (int i = 0; i < 4; ++i) content[size_t(i)] = static_cast<char>(UINT(written) >> (8 * i) & 0xFF);
        content.resize(4 + padded);
    }
    return pavlet::WriteWholeFile(path, content) ? 1 : 0;
}

int TXmlDoc::LoadFile(const char* path, const char* passPhrase, UINT memoryCodePage) {
    std::optional<std::string> content = path ? pavlet::ReadWholeFile(path) : std::nullopt;
    if (!content) {
        Clear();
        return 0;
    }
    if (passPhrase == nullptr) return LoadBuffer(content->data(), static_cast<int>(content->size()), memoryCodePage);
    const size_t size = content->size();
    unsigned char head[4] = {};
    if (size >= 4) std::memcpy(head, content->data(), 4);
    const auto length = static_cast<int32_t>(head[0] | head[1] << 8 | head[2] << 16 | UINT(head[3]) << 24);
    if (size < 4 || (size - 4) % kDesBlock != 0 || length < 0 || 4 + Padded(size_t(length)) != size) {
        Clear();
        return 0;
    }
    TDes des(passPhrase, kDesMode);
    des.Decrypt(content->data() + 4, static_cast<UINT>(size - 4));
    return LoadBuffer(content->data() + 4, length, memoryCodePage);
}

void TXmlDoc::ClearRoot() {
    tagXMLNODE* root = FirstRootElement();
    if (root == nullptr) {
        Clear();
        return;
    }
    DeleteChildren(root, nullptr);
}

TXmlDoc::TXmlDoc(const char* rootName, UINT displayCodePage)
    : TXmlTree(rootName), m_nDisplayCodePage(displayCodePage) {}

TXmlDoc::~TXmlDoc() = default;
