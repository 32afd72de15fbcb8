// Writing and reading the XML rowset format.

#include "database/provider/persistence.h"

#include <cstdio>
#include <cstring>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

[[noreturn]] void RaiseBadXml() {
    Raise(E_FAIL, "Recordset cannot be created. Source XML is incomplete or invalid.");
}

struct TypeName {
    long type;
    const char* dtType;
    const char* dbType;  // rs:dbtype, or null
};

const TypeName kTypes[] = {
    {adTinyInt, "i1", nullptr},
    {adUnsignedTinyInt, "ui1", nullptr},
    {adSmallInt, "i2", nullptr},
    {adUnsignedSmallInt, "ui2", nullptr},
    {adInteger, "int", nullptr},
    {adUnsignedInt, "ui4", nullptr},
    {adBigInt, "i8", nullptr},
    {adUnsignedBigInt, "ui8", nullptr},
    {adSingle, "r4", nullptr},
    {adDouble, "float", nullptr},
    {adCurrency, "number", "currency"},
    {adNumeric, "number", "numeric"},
    {adDecimal, "number", "decimal"},
    {adBoolean, "boolean", nullptr},
    {adDBDate, "date", nullptr},
    {adDBTime, "time", nullptr},
    {adDBTimeStamp, "dateTime", "timestamp"},
    {adDate, "dateTime", "variantdate"},
    {adGUID, "uuid", nullptr},
    {adBinary, "bin.hex", nullptr},
    {adVarBinary, "bin.hex", "varbinary"},
    {adLongVarBinary, "bin.hex", "longvarbinary"},
    {adChar, "string", "str"},
    {adVarChar, "string", "varstr"},
    {adLongVarChar, "string", "longstr"},
    {adWChar, "string", "wstr"},
    {adVarWChar, "string", nullptr},
    {adLongVarWChar, "string", "longwstr"},
};

const TypeName& NameOfType(long type) {
    for (const TypeName& entry : kTypes) {
        if (entry.type == type) return entry;
    }
    return kTypes[26];  // a wide text
}

void Escape(std::string* out, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
            case '&':
                *out += "&amp;";
                break;
            case '<':
                *out += "&lt;";
                break;
            case '>':
                *out += "&gt;";
                break;
            case '\'':
                *out += "&apos;";
                break;
            case '"':
                *out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "&#x%X;", static_cast<unsigned>(c));
                    *out += code;
                } else {
                    *out += c;
                }
        }
    }
}

bool IsPlainName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name[0] == '-' || name[0] == '.') return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return name.size() < 3 || !((name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l');
}

std::string AttributeName(const ColumnInfo& column, size_t index) {
    return IsPlainName(column.name) ? column.name : "c" + std::to_string(index);
}

std::string Utf8Of(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        return FromWide(WideStringView(value.bstrVal, SysStringLen(value.bstrVal)), CP_UTF8);
    }
    _variant_t text;
    if (FAILED(ConvertVariant(&text, value, VT_BSTR))) return std::string();
    return FromWide(WideStringView(text.bstrVal, SysStringLen(text.bstrVal)), CP_UTF8);
}

std::string ValueText(const ColumnInfo& column, const VARIANT& value) {
    if (value.vt == VT_DATE) {
        std::string text = DateText(value.date);
        if (column.type == adDBDate) return text.substr(0, 10);
        if (column.type == adDBTime) return text.substr(11);
        text[10] = 'T';
        return text;
    }
    if (value.vt == VT_BOOL) return value.boolVal ? "True" : "False";
    if (value.vt == (VT_ARRAY | VT_UI1)) {
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        const auto* bytes = static_cast<const BYTE*>(value.parray->pvData);
        for (ULONG i = 0; i < value.parray->rgsabound[0].cElements; ++i) {
            hex += kHex[bytes[i] >> 4];
            hex += kHex[bytes[i] & 15];
        }
        return hex;
    }
    if (value.vt == VT_R8) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value.dblVal);
        return text;
    }
    return Utf8Of(value);
}

}  // namespace

std::string RowsetXml(const RowStore& store, const std::vector<StoredRow*>& rows) {
    std::string xml =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
        "\txmlns:z='#RowsetSchema'>\n"
        "<s:Schema id='RowsetSchema'>\n"
        "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n";
    for (size_t i = 0; i < store.columns.size(); ++i) {
        const ColumnInfo& column = store.columns[i];
        const TypeName& type = NameOfType(column.type);
        xml += "\t\t<s:AttributeType name='";
        Escape(&xml, AttributeName(column, i));
        xml += "' rs:number='" + std::to_string(i + 1) + "'";
        if (!IsPlainName(column.name)) {
            xml += " rs:name='";
            Escape(&xml, FromWide(ToWide(column.name), CP_UTF8));
            xml += "'";
        }
        if (column.attributes & adFldIsNullable) xml += " rs:nullable='true'";
        xml += " rs:writeunknown='true'>\n\t\t\t<s:datatype dt:type='";
        xml += type.dtType;
        xml += "'";
        if (type.dbType) xml += std::string(" rs:dbtype='") + type.dbType + "'";
        xml += " dt:maxLength='" + std::to_string(column.definedSize) + "'";
        if (column.precision) xml += " rs:precision='" + std::to_string(column.precision) + "'";
        if (column.scale) xml += " rs:scale='" + std::to_string(column.scale) + "'";
        if (column.attributes & adFldFixed) xml += " rs:fixedlength='true'";
        if (column.attributes & adFldLong) xml += " rs:long='true'";
        if (column.attributes & adFldMayBeNull) xml += " rs:maybenull='true'";
        xml += "/>\n\t\t</s:AttributeType>\n";
    }
    xml += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    for (const StoredRow* row : rows) {
        xml += "\t<z:row";
        for (size_t i = 0; i < store.columns.size(); ++i) {
            const VARIANT& value = row->values[i];
            if (value.vt == VT_NULL || value.vt == VT_EMPTY) continue;
            xml += ' ';
            Escape(&xml, AttributeName(store.columns[i], i));
            xml += "='";
            Escape(&xml, ValueText(store.columns[i], value));
            xml += "'";
        }
        xml += "/>\n";
    }
    return xml += "</rs:data>\n</xml>\n";
}

namespace {

const std::string* Local(const XmlElement& element, std::string_view name) {
    for (const auto& [key, value] : element.attributes) {
        const size_t colon = key.find(':');
        const std::string_view local =
            colon == std::string::npos ? std::string_view(key) : std::string_view(key).substr(colon + 1);
        if (local == name) return &value;
    }
    return nullptr;
}

long Number(const std::string* text, long fallback) {
    if (!text || text->empty() || text->size() > 10 || text->find_first_not_of("0123456789") != std::string::npos) {
        return fallback;
    }
    return std::stol(*text);
}

long TypeOf(const std::string* dtType, const std::string* dbType) {
    const std::string dt = dtType ? *dtType : "string";
    for (const TypeName& entry : kTypes) {
        if (dt == entry.dtType && dbType && entry.dbType && *dbType == entry.dbType) return entry.type;
    }
    for (const TypeName& entry : kTypes) {
        if (dt == entry.dtType && (!entry.dbType || (!dbType && entry.type != adCurrency))) return entry.type;
    }
    if (dt == "number") return adNumeric;
    if (dt == "dateTime") return adDBTimeStamp;
    if (dt == "bin.hex") return adVarBinary;
    RaiseBadXml();
}

ColumnInfo ColumnOf(const XmlElement& attribute) {
    ColumnInfo column;
    const XmlElement* datatype = nullptr;
    for (const auto& child : attribute.children) {
        if (child->LocalName() == "datatype") datatype = child.get();
    }
    const XmlElement& typed = datatype ? *datatype : attribute;
    column.type = TypeOf(Local(typed, "type"), Local(typed, "dbtype"));
    column.definedSize = Number(Local(typed, "maxLength"), 0);
    column.precision = static_cast<BYTE>(Number(Local(typed, "precision"), 0) & 0xFF);
    column.scale = static_cast<BYTE>(Number(Local(typed, "scale"), 0) & 0xFF);
    column.attributes = 0;
    const std::string* nullable = Local(attribute, "nullable");
    if (nullable && *nullable == "true") column.attributes |= adFldIsNullable;
    const std::string* fixed = Local(typed, "fixedlength");
    if (fixed && *fixed == "true") column.attributes |= adFldFixed;
    const std::string* isLong = Local(typed, "long");
    if (isLong && *isLong == "true") column.attributes |= adFldLong;
    const std::string* mayBeNull = Local(typed, "maybenull");
    if (mayBeNull && *mayBeNull == "true") column.attributes |= adFldMayBeNull;
    return column;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    RaiseBadXml();
}

_variant_t ValueOf(const ColumnInfo& column, const std::string& text) {
    const VARTYPE type = VariantTypeOf(column.type);
    if (type == (VT_ARRAY | VT_UI1)) {
        if (text.size() % 2) RaiseBadXml();
        _variant_t bytes;
        bytes.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size() / 2));
        bytes.vt = VT_ARRAY | VT_UI1;
        auto* data = static_cast<BYTE*>(bytes.parray->pvData);
        for (size_t i = 0; i < text.size(); i += 2)
            data[i / 2] = static_cast<BYTE>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
        return bytes;
    }
    if (!IsValidUtf8(text)) RaiseBadXml();
    const WideString wide = ToWide(text, CP_UTF8);
    _variant_t value{_bstr_t(wide)};
    if (type == VT_BSTR) return value;
    std::string ascii = text;
    if (type == VT_DATE && ascii.size() > 10 && ascii[10] == 'T') ascii[10] = ' ';
    if (type == VT_DATE && column.type == adDBTime) ascii = "1899-12-30 " + ascii;
    _variant_t converted;
    if (FAILED(ConvertVariant(&converted, _variant_t(ascii.c_str()), type))) RaiseBadXml();
    return converted;
}

}  // namespace

std::shared_ptr<RowStore> ReadRowsetXml(std::string_view text) {
    const std::unique_ptr<XmlElement> root = ParseXml(text);
    auto store = std::make_shared<RowStore>();
    std::vector<std::string> names;
    const XmlElement* data = nullptr;
    for (const auto& part : root->children) {
        if (part->LocalName() == "Schema") {
            for (const auto& type : part->children) {
                if (type->LocalName() != "ElementType") continue;
                for (const auto& attribute : type->children) {
                    if (attribute->LocalName() != "AttributeType") continue;
                    const std::string* name = attribute->Attribute("name");
                    if (!name) RaiseBadXml();
                    ColumnInfo column = ColumnOf(*attribute);
                    const std::string* shown = Local(*attribute, "name");
                    const std::string* real = attribute->Attribute("rs:name");
                    const std::string& utf8 = real ? *real : shown ? *shown : *name;
                    if (!IsValidUtf8(utf8)) RaiseBadXml();
                    column.name = FromWide(ToWide(utf8, CP_UTF8));
                    names.push_back(*name);
                    store->columns.push_back(std::move(column));
                }
            }
        } else if (part->LocalName() == "data") {
            data = part.get();
        }
    }
    if (store->columns.empty() || !data) RaiseBadXml();
    std::vector<const XmlElement*> rows;
    for (const auto& child : data->children) {
        if (child->LocalName() == "row") rows.push_back(child.get());
        // Changes saved with the rows appear wrapped; their rows count as rows.
        for (const auto& inner : child->children) {
            if (inner->LocalName() == "row") rows.push_back(inner.get());
        }
    }
    for (const XmlElement* element : rows) {
        Row row(store->columns.size());
        for (_variant_t& cell : row) cell.vt = VT_NULL;
        for (const auto& [name, value] : element->attributes) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name) row[i] = ValueOf(store->columns[i], value);
            }
        }
        store->rows.push_back(store->NewRow(std::move(row)));
    }
    return store;
}

HRESULT Recordset::Save(const _variant_t& destination, long format) {
    m_state->CheckOpen();
    if (format != adPersistXML) Raise(kErrFeatureNotAvailable, "Only the XML format can be saved.");
    if (destination.vt != VT_BSTR) Raise(kErrInvalidArgument, "The destination must be a file path.");
    const std::string path = static_cast<const char*>(_bstr_t(destination.bstrVal, true));
    if (!WriteWholeFile(path.c_str(), RowsetXml(*m_state->store, m_state->view))) {
        Raise(E_FAIL, ("The file " + path + " cannot be written.").c_str());
    }
    return S_OK;
}

HRESULT Recordset::OpenFile(const _bstr_t& path, long lockType) {
    if (m_state->open) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    const std::optional<std::string> text = ReadWholeFile(static_cast<const char*>(path));
    if (!text) Raise(E_FAIL, (std::string("The file ") + static_cast<const char*>(path) + " cannot be read.").c_str());
    std::shared_ptr<RowStore> store = ReadRowsetXml(*text);
    m_state->cursorType = adOpenStatic;
    m_state->cursorLocation = adUseClient;
    m_state->lockType = lockType == adLockUnspecified ? adLockBatchOptimistic : lockType;
    m_state->Attach(std::move(store));
    return S_OK;
}

_bstr_t Recordset::GetString(long format, long rows, const _bstr_t& columnDelimiter, const _bstr_t& rowDelimiter,
                             const _bstr_t& nullText) {
    m_state->CheckOpen();
    if (format != adClipString) Raise(kErrInvalidArgument, "Only the clip format is written.");
    if (!m_state->HasCurrent()) RaiseNoCurrentRecord();
    WideString text;
    long written = 0;
    while (m_state->HasCurrent() && (rows <= 0 || written < rows)) {
        const StoredRow& row = m_state->Current();
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (i) text.append(columnDelimiter.wide(), columnDelimiter.length());
            const VARIANT& value = row.values[i];
            if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
                text.append(nullText.wide(), nullText.length());
                continue;
            }
            _variant_t cell;
            if (SUCCEEDED(ConvertVariant(&cell, value, VT_BSTR))) text.append(cell.bstrVal, SysStringLen(cell.bstrVal));
        }
        text.append(rowDelimiter.wide(), rowDelimiter.length());
        ++m_state->position;
        ++written;
    }
    return _bstr_t(text);
}

}  // namespace pavlet::provider
