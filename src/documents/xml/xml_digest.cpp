// The keyed digest of a subtree: its dump lines, whole 8-byte blocks enciphered under the digest key, then MD5.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/md5.h"
#include "pavlet/documents/xml/xml.h"

namespace {

constexpr char kBuiltInDigestKey[] = "Pavlet.XmlSign.K2008";  // 20 characters
constexpr int kDumpGrowth = 10240;

std::mutex g_keyLock;
std::string& DigestKey() {
    static std::string key = kBuiltInDigestKey;  // guarded by g_keyLock
    return key;
}

void AppendLine(char** dump, int* capacity, int* length, const char* name, const char* text) {
    const size_t nameLength = std::strlen(name ? name : ""), textLength = std::strlen(text ? text : "");
    // "<", ":", ">", CR and LF; no terminator is written, so the block needs room for the line alone.
    const int line = static_cast<int>(nameLength + textLength + 5);
    if (*capacity - *length < line) {
        const int grown = *capacity + (line > kDumpGrowth ? line : kDumpGrowth);
        char* block = static_cast<char*>(std::malloc(size_t(grown)));
        if (*length > 0) std::memcpy(block, *dump, size_t(*length));
        std::free(*dump);
        *dump = block;
        *capacity = grown;
    }
    char* at = *dump + *length;
    *at++ = '<';
    std::memcpy(at, name ? name : "", nameLength);
    at += nameLength;
    *at++ = ':';
    std::memcpy(at, text ? text : "", textLength);
    at += textLength;
    std::memcpy(at, ">\r\n", 3);
    *length += line;
}

}  // namespace

void TXmlDoc::SetDigestKey(const char* key) {
    std::lock_guard<std::mutex> guard(g_keyLock);
    DigestKey() = key ? key : kBuiltInDigestKey;
}

std::string TXmlDoc::GetDigestKey() {
    std::lock_guard<std::mutex> guard(g_keyLock);
    return DigestKey();
}

void TXmlDoc::CanonicalDump(tagXMLNODE* top, char** dump, int* capacity, int* length, BOOL withAttributes) {
    if (top == nullptr || dump == nullptr || capacity == nullptr || length == nullptr) return;
    // Pre-order through the links: down to the first child, else on to the next sibling of the nearest ancestor.
    for (tagXMLNODE* node = top; node != nullptr;) {
        if (node->nType != XMLNODE_TEXT) {
            const char* text = GetText(node);
            AppendLine(dump, capacity, length, node->name.pszText, text ? text : "");
            for (tagXMLATTR* attr = node->pFirstAttr; withAttributes && attr; attr = attr->pNext)
                AppendLine(dump, capacity, length, attr->name.pszText, attr->value.pszText);
        }
        if (node->pFirstChild != nullptr) {
            node = node->pFirstChild;
            continue;
        }
        while (node != top && node->pNext == nullptr) node = node->pParent;
        node = node == top ? nullptr : node->pNext;
    }
}

int TXmlDoc::SignSubtree(const char* path, char* buffer, int size, BOOL withAttributes) {
    if (buffer != nullptr && size > 0) std::memset(buffer, 0, size_t(size));
    tagXMLNODE* node = FindPath(path);
    if (node == nullptr) return 0;
    char* dump = nullptr;
    int capacity = 0, length = 0;
    CanonicalDump(node, &dump, &capacity, &length, withAttributes);
    const std::string key = GetDigestKey();
    TBlowfish cipher(key.data(), static_cast<int>(key.size()));
    cipher.Encrypt(dump, static_cast<UINT>(length / 8 * 8));
    char hex[33];
    Md5BufferHex(dump, static_cast<UINT>(length), hex);
    std::free(dump);
    if (buffer != nullptr && size > 0) {
        const int copied = size - 1 < 32 ? size - 1 : 32;
        std::memcpy(buffer, hex, size_t(copied));
    }
    return 1;
}
