// Drives a hostile page through rendering, trimming, table conversion and the text picture of every table.

#include <cstdint>
#include <string>

#include "pavlet/documents/html/html_elem_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    CHtmlElemTree tree;
    if (!tree.LoadFromBufferAndParser(page.c_str())) return 0;
    tree.IsHtmlFullOK();
    CHtmlElemTree trimmed;
    tree.TrimTree(&trimmed);
    CFreeTableList tables;
    trimmed.ConvertToFreeTables(0, 0, 0, &tables);
    tree.ConvertToFreeTables(0, 0, 0, &tables);
    for (POSITION at = tables.m_lstTables.GetHeadPosition(); at != nullptr;) {
        TPavStr text;
        static_cast<CFreeTable*>(tables.m_lstTables.GetNext(at))->GetTableText(text);
    }
    return 0;
}
