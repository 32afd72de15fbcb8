// Drives the INI and JSON-like importers with hostile text; the document must stay usable and savable as far as
// its texts allow.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pavlet/documents/xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TXmlDoc doc;
    doc.ImportIniText(doc.GetRootElement(), text.data(), static_cast<int>(text.size()), 936);
    doc.ImportJsonText(doc.AddNode(doc.GetRootElement(), "json", 2, 0), text.data(), static_cast<int>(text.size()));
    int needed = 0;
    doc.Serialize(nullptr, 0, &needed, 936, 936);
    char digest[33];
    doc.SignSubtree("//", digest, sizeof(digest), TRUE);
    if (doc.GetRootElement() == nullptr) std::abort();
    return 0;
}
