// The document's importers, reached through a section.

#include "pavlet/documents/xml/xmlprofile.h"

int TXmlSection::ImportFile(const char* path, const char* passPhrase, UINT memoryCodePage, const char* sourcePath,
                            BOOL asChild) {
    TXmlDoc* doc = GetDocument();
    return doc && m_hNode ? doc->ImportFile(m_hNode, path, passPhrase, memoryCodePage, sourcePath, asChild) : 0;
}

int TXmlSection::ImportBuffer(const void* bytes, int length, UINT memoryCodePage, const char* sourcePath,
                              BOOL asChild) {
    TXmlDoc* doc = GetDocument();
    return doc && m_hNode ? doc->ImportBuffer(m_hNode, bytes, length, memoryCodePage, sourcePath, asChild) : 0;
}

int TXmlSection::ImportNode(TXmlDoc* source, const char* sourcePath, BOOL asChild) {
    TXmlDoc* doc = GetDocument();
    return doc && m_hNode ? doc->ImportNode(m_hNode, source, sourcePath, asChild) : 0;
}

int TXmlSection::ImportIniFile(const char* path, UINT codePage) {
    TXmlDoc* doc = GetDocument();
    return doc && m_hNode ? doc->ImportIniFile(m_hNode, path, codePage) : 0;
}

int TXmlSection::ImportIniText(const char* text, int length, UINT codePage) {
    TXmlDoc* doc = GetDocument();
    return doc && m_hNode ? doc->ImportIniText(m_hNode, text, length, codePage) : 0;
}
