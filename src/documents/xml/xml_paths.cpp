// Paths of '/'-separated names: "//" starts at the root element, otherwise at the top level.

#include <cstring>
#include <string>

#include "documents/xml/path_segments.h"
#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xml.h"

namespace pavlet {
bool NextPathSegment(const char*& at, std::string& segment) {
    while (*at == '/' || xml::IsBlank(*at)) ++at;
    if (*at == '\0') return false;
    const char* start = at;
    while (*at != '\0' && *at != '/') ++at;
    const char* end = at;
    while (end > start && xml::IsBlank(end[-1])) --end;
    segment.assign(start, size_t(end - start));
    return true;
}
}  // namespace pavlet

tagXMLNODE* TXmlTree::WalkPath(tagXMLNODE* start, bool fromTop, const char* at, bool create, int type, int flags) {
    tagXMLNODE* current = start;
    tagXMLNODE* created = nullptr;  // the last node that this call made
    bool any = false;
    std::string segment;
    while (pavlet::NextPathSegment(at, segment)) {
        any = true;
        tagXMLNODE* found = FindChild(current, segment.c_str());
        if (found == nullptr && !create) return nullptr;
        if (found == nullptr) {
            if (current != nullptr && current->nType != XMLNODE_ELEMENT) {
                if (current != created) return nullptr;
                current->nType = XMLNODE_ELEMENT;
            }
            found = NewNode(current, segment.data(), static_cast<int>(segment.size()), type);
            if (flags & XMLADD_FIRST)
                InsertFirst(current, found);
            else if (type == XMLNODE_INSTRUCTION)
                InsertAfterInstructions(current, found);
            else
                InsertLast(current, found);
            created = found;
        }
        current = found;
    }
    if (!any && fromTop && current == nullptr) return nullptr;
    return current;
}

tagXMLNODE* TXmlTree::FindPath(const char* path) {
    if (path == nullptr) return nullptr;
    while (pavlet::xml::IsBlank(*path)) ++path;
    if (std::strncmp(path, "//", 2) == 0)
        return WalkPath(FindChild(nullptr, m_szRootName), true, path + 2, false, 0, 0);
    return WalkPath(nullptr, true, path, false, 0, 0);
}

tagXMLNODE* TXmlTree::CreatePath(const char* path, int type, int flags) {
    if (path == nullptr) return nullptr;
    while (pavlet::xml::IsBlank(*path)) ++path;
    if (std::strncmp(path, "//", 2) == 0)
        return WalkPath(FindChild(nullptr, m_szRootName), true, path + 2, true, type, flags);
    return WalkPath(nullptr, true, path, true, type, flags);
}
