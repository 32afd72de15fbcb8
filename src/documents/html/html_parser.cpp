// Loading pages, and the tag parameters as name/value pairs.

#include "pavlet/documents/html/html_parser.h"

#include "documents/html/heap_text.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pavlet/documents/xml/xml.h"
#include "pavlet/platform/file_io.h"
#include "platform/ascii_case.h"

namespace {
constexpr int kOptionGrowth = 32;

// Null stands for the empty text here.
char* Copy(const char* text) {
    return pavlet::HeapCopy(text ? text : "");
}

// Names compare ignoring the case of A-Z.
std::string Key(const char* name) {
    std::string key(name ? name : "");
    for (char& c : key) c = pavlet::AsciiLower(c);
    return key;
}
}  // namespace

CHtmlParser::~CHtmlParser() {
    std::free(m_pText);
}

int CHtmlParser::LoadFromFile(const char* path) {
    std::free(m_pText);
    m_pText = nullptr;
    m_nLength = 0;
    std::optional<std::string> content = path ? pavlet::ReadWholeFile(path) : std::nullopt;
    if (!content || content->empty() || content->size() >= 0x7FFFFFFF) return 0;
    m_pText = static_cast<char*>(std::malloc(content->size() + 1));
    std::memcpy(m_pText, content->data(), content->size());
    m_pText[content->size()] = '\0';
    m_nLength = static_cast<int>(content->size());
    return 1;
}

int CHtmlParser::LoadFromBuffer(const char* text) {
    std::free(m_pText);
    m_pText = nullptr;
    m_nLength = 0;
    if (text == nullptr || *text == '\0') return 0;
    m_pText = Copy(text);
    m_nLength = static_cast<int>(std::strlen(text));
    return 1;
}

int CHtmlParser::TrimHtmlString(char* text) {
    if (text == nullptr) return 1;
    char* start = text;
    while (IsBlankChar(*start)) ++start;
    size_t length = std::strlen(start);
    while (length > 0 && IsBlankChar(start[length - 1])) --length;
    std::memmove(text, start, length);
    text[length] = '\0';
    return 1;
}

CHtmlTokenOption::~CHtmlTokenOption() {
    ResetOptions();
}

void CHtmlTokenOption::ResetOptions() {
    ReallocOptions(0);
}

int CHtmlTokenOption::ReallocOptions(int capacity) {
    if (capacity < 0) capacity = 0;
    if (capacity == m_nCapacity) return m_nCapacity;
    const int oldCount = m_nCount;
    for (int i = capacity; i < m_nCount; ++i) {
        const auto found = m_index.find(Key(m_pPairs[i].pszName));
        if (found != m_index.end() && found->second == i) m_index.erase(found);
        std::free(m_pPairs[i].pszName);
        std::free(m_pPairs[i].pszValue);
    }
    if (m_nCount > capacity) m_nCount = capacity;
    if (capacity == 0) {
        std::free(m_pPairs);
        m_pPairs = nullptr;
    } else {
        auto* pairs = static_cast<tagPAIR*>(std::realloc(m_pPairs, sizeof(tagPAIR) * size_t(capacity)));
        if (capacity > m_nCapacity)
            std::memset(pairs + m_nCapacity, 0, sizeof(tagPAIR) * size_t(capacity - m_nCapacity));
        m_pPairs = pairs;
    }
    const bool growing = capacity > m_nCapacity;
    m_nCapacity = capacity;
    return growing ? 0 : oldCount;
}

int CHtmlTokenOption::FindOption(const char* name) const {
    if (name == nullptr) return -1;
    const auto found = m_index.find(Key(name));
    return found == m_index.end() ? -1 : found->second;
}

const char* CHtmlTokenOption::GetOption(const char* name) const {
    const int index = FindOption(name);
    return index < 0 ? nullptr : m_pPairs[index].pszValue;
}

const char* CHtmlTokenOption::GetOptionName(int index) const {
    return index >= 0 && index < m_nCount ? m_pPairs[index].pszName : nullptr;
}

const char* CHtmlTokenOption::GetOptionValue(int index) const {
    return index >= 0 && index < m_nCount ? m_pPairs[index].pszValue : nullptr;
}

int CHtmlTokenOption::SetOption(const char* name, const char* value) {
    int index = FindOption(name);
    if (index < 0) {
        if (m_nCount == m_nCapacity) ReallocOptions(m_nCapacity + kOptionGrowth);
        index = m_nCount++;
        m_pPairs[index].pszName = Copy(name);
        m_index.emplace(Key(name), index);
    }
    std::free(m_pPairs[index].pszValue);
    m_pPairs[index].pszValue = Copy(value);
    return 1;
}

int CHtmlTokenOption::AddOptions(const char* source) {
    if (source == nullptr) return 0;
    const std::string text(source);
    std::string pending;
    bool hasName = false, equals = false;
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    while (at < text.size()) {
        const size_t start = at;
        const char c = text[at];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, at + 1);
            at = close == std::string::npos ? text.size() : close + 1;
        } else if (c == '=') {
            ++at;
        } else {
            while (at < text.size() && std::strchr(" =\"'", text[at]) == nullptr) ++at;
        }
        std::string token = text.substr(start, at - start);
        while (at < text.size() && text[at] == ' ') ++at;
        const bool isEqual = token == "=";
        const size_t first = token.find_first_not_of(" \t"), last = token.find_last_not_of(" \t");
        token = first == std::string::npos ? std::string() : token.substr(first, last - first + 1);
        if (token.size() >= 2 && (token[0] == '"' || token[0] == '\'') && token.back() == token[0])
            token = token.substr(1, token.size() - 2);
        if (isEqual) {
            if (hasName) equals = true;
        } else if (hasName && equals) {
            SetOption(pending.c_str(), token.c_str());
            hasName = equals = false;
        } else {
            pending = token;
            hasName = true;
            equals = false;
        }
    }
    if (hasName && equals) SetOption(pending.c_str(), "");
    return 1;
}

int CHtmlTokenOption::AddParam(const char* text) {
    CHtmlTokenOption scratch;
    scratch.AddOptions(text);
    const char* name = scratch.GetOption("name");
    if (name == nullptr) return 0;
    const char* value = scratch.GetOption("value");
    SetOption(name, value ? value : "");
    return 1;
}
