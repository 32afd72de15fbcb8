#pragma once

// Recordsets in ADO's XML rowset format: a schema of typed columns, then one z:row element a row with an attribute
// for each value that is not null. Files are UTF-8.

#include <memory>
#include <string>
#include <string_view>

#include "database/provider/state.h"
#include "pavlet/platform/encoding.h"

namespace pavlet::provider {

// The rowset format's name of a data type (dt:type) and, where one type name covers several, its rs:dbtype.
struct TypeName {
    long type;
    const char* dtType;
    const char* dbType;  // null when dt:type alone says it
};
const TypeName* RowsetTypes(size_t* count);
const TypeName& NameOfType(long type);  // a wide text for a type the format does not name

// The private-use character that stands before the code of a character that XML cannot hold.
inline constexpr WCHAR kEscapeCharacter = 0xE000;
// Undoes that escape in a text read from a file.
WideString Unescaped(WideStringView text);

PAVLET_INTERNAL_API std::string RowsetXml(const RowStore& store, const std::vector<StoredRow*>& rows);
// Raises E_FAIL, "Recordset cannot be created. Source XML is incomplete or invalid.", for text that is not one.
PAVLET_INTERNAL_API std::shared_ptr<RowStore> ReadRowsetXml(std::string_view text);

// The elements of an XML text, enough for the rowset format: names with their prefixes, attributes with entities
// resolved, and children; text content is skipped. Raises as ReadRowsetXml.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;

    const std::string* Attribute(std::string_view name) const;
    std::string_view LocalName() const;
};
std::unique_ptr<XmlElement> ParseXml(std::string_view text);

}  // namespace pavlet::provider
