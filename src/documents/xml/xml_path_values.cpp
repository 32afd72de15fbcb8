// Values by path: texts of elements and values of their attributes.

#include <cstdlib>
#include <cstring>
#include <string>

#include "documents/xml/path_segments.h"
#include "pavlet/documents/xml/xml.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/text_format.h"
#include "platform/bounded_text.h"

namespace {
constexpr char kDataAttribute[] = "DATA";

const char* OrData(const char* name) {
    return name ? name : kDataAttribute;
}

// Copies what fits, and returns the characters copied.
int CopyCounted(const char* text, char* buffer, int size) {
    return size > 0 ? static_cast<int>(std::strlen(pavlet::CopyBounded(buffer, size, text))) : 0;
}

}  // namespace

const char* TXmlDoc::GetPathText(const char* path) {
    return GetText(FindPath(path));
}

const char* TXmlDoc::GetPathTextOr(const char* path, const char* fallback) {
    const char* text = GetPathText(path);
    return text ? text : fallback;
}

int TXmlDoc::GetPathInt(const char* path, int fallback) {
    const char* text = GetPathText(path);
    return text ? std::atoi(text) : fallback;
}

int TXmlDoc::GetPathString(const char* path, const char* fallback, char* buffer, int size) {
    if (buffer == nullptr) return 0;
    const char* text = GetPathTextOr(path, fallback);
    return CopyCounted(text, buffer, size);
}

time_t TXmlDoc::GetPathDateTime(const char* path) {
    const char* text = GetPathText(path);
    return text ? ParseDateTime(text) : 0;
}

int TXmlDoc::SetPathText(const char* path, const char* text) {
    return SetText(CreatePath(path, XMLNODE_ELEMENT, 2), text);
}

int TXmlDoc::SetPathInt(const char* path, int value) {
    char text[32];
    SafeSprintf(text, sizeof(text), "%d", value);
    return SetPathText(path, text);
}

int TXmlDoc::SetPathDateTime(const char* path, time_t time) {
    char text[64];
    return SetPathText(path, TimeToText(time, text, sizeof(text)));
}

const char* TXmlDoc::GetPathAttribute(const char* path, const char* attrName) {
    return GetAttribute(FindPath(path), attrName);
}

const char* TXmlDoc::GetPathAttrText(const char* path, const char* attrName, const char* fallback) {
    const char* value = GetPathAttribute(path, OrData(attrName));
    return value ? value : fallback;
}

int TXmlDoc::GetPathAttrInt(const char* path, const char* attrName, int fallback) {
    const char* value = GetPathAttribute(path, OrData(attrName));
    return value ? std::atoi(value) : fallback;
}

int TXmlDoc::GetPathAttrString(const char* path, const char* attrName, const char* fallback, char* buffer, int size) {
    if (buffer == nullptr) return 0;
    tagXMLATTR* attr = FindAttribute(FindPath(path), OrData(attrName));
    if (attr == nullptr) return 0;
    const char* value = attr->value.pszText ? attr->value.pszText : fallback;
    return CopyCounted(value, buffer, size);
}

time_t TXmlDoc::GetPathAttrDateTime(const char* path, const char* attrName) {
    const char* value = GetPathAttribute(path, OrData(attrName));
    return value ? ParseDateTime(value) : 0;
}

int TXmlDoc::SetPathAttribute(const char* path, const char* attrName, const char* value) {
    return SetAttribute(CreatePath(path, XMLNODE_ELEMENT, 2), attrName, value);
}

int TXmlDoc::SetPathAttrText(const char* path, const char* attrName, const char* value) {
    return SetPathAttribute(path, OrData(attrName), value);
}

int TXmlDoc::SetPathAttrInt(const char* path, const char* attrName, int value) {
    char text[32];
    SafeSprintf(text, sizeof(text), "%d", value);
    return SetPathAttribute(path, OrData(attrName), text);
}

int TXmlDoc::SetPathAttrDateTime(const char* path, const char* attrName, time_t time) {
    char text[64];
    return SetPathAttribute(path, OrData(attrName), TimeToText(time, text, sizeof(text)));
}

tagXMLNODE* TXmlDoc::FindPathAt(tagXMLNODE* start, const char* path) {
    if (path == nullptr) return start;
    std::string segment;
    tagXMLNODE* current = start;
    while (current != nullptr && pavlet::NextPathSegment(path, segment)) current = FindChild(current, segment.c_str());
    return current;
}

tagXMLNODE* TXmlDoc::CreatePathAt(tagXMLNODE* start, const char* path, int type, int flags) {
    if (path == nullptr) return start;
    std::string segment;
    tagXMLNODE* current = start;
    while (current != nullptr && pavlet::NextPathSegment(path, segment))
        current = AddNode(current, segment.c_str(), type, flags);
    return current;
}

tagXMLNODE* TXmlDoc::FindChildByAttribute(tagXMLNODE* parent, const char* name, const char* attrName,
                                          const char* value) {
    for (tagXMLNODE* node = FirstChild(parent); node != nullptr; node = NextSibling(node))
        if (pavlet::XmlNameEqual(GetName(node), name) && pavlet::XmlNameEqual(GetAttribute(node, attrName), value))
            return node;
    return nullptr;
}

int TXmlDoc::EmptyNode(tagXMLNODE* node) {
    DeleteChildren(node, nullptr);
    DeleteAllAttributes(node);
    return 1;
}

int TXmlDoc::ClearNode(tagXMLNODE* node) {
    DeleteChildren(node, nullptr);
    return 1;
}
