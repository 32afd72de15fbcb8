// Drives the XML reader with hostile text: whatever loads must save, and what was saved must load again. The
// document stays usable after a failed load.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pavlet/documents/xml/xml.h"

namespace {

std::string Saved(TXmlDoc& doc, UINT fileCodePage) {
    int size = 0, written = 0;
    if (!doc.Serialize(nullptr, 0, &size, 936, fileCodePage)) std::abort();
    std::string text(size_t(size), '\0');
    if (!doc.Serialize(text.data(), size, &written, 936, fileCodePage)) std::abort();
    text.resize(size_t(written));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXmlDoc doc;
    if (!doc.LoadBuffer(data, static_cast<int>(size), 936)) {
        if (doc.GetRootElement() == nullptr || !doc.LoadBuffer("<ok/>", 5, 936)) std::abort();
        return 0;
    }
    const UINT codePage = size > 0 && (data[0] & 1) ? 65001 : 936;
    const std::string first = Saved(doc, codePage);
    TXmlDoc again;
    if (!again.LoadBuffer(first.data(), static_cast<int>(first.size()), 936)) std::abort();
    const std::string second = Saved(again, codePage);
    TXmlDoc third;
    if (!third.LoadBuffer(second.data(), static_cast<int>(second.size()), 936)) std::abort();
    return 0;
}
