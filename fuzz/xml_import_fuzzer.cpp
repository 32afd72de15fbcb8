// Drives the INI and JSON-like importers with hostile text; the document must stay usable and savable as far as
// its texts and names allow, and whatever saves must load again.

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
    if (doc.Serialize(nullptr, 0, &needed, 936, 936)) {
        std::string saved(size_t(needed), '\0');
        int written = 0;
        if (!doc.Serialize(saved.data(), needed, &written, 936, 936)) std::abort();
        TXmlDoc again;
        if (!again.LoadBuffer(saved.data(), written, 936)) std::abort();
    }
    char digest[33];
    doc.SignSubtree("//", digest, sizeof(digest), TRUE);
    if (doc.GetRootElement() == nullptr) std::abort();
    return 0;
}
