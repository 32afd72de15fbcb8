// Reading the XML rowset format.

#include "database/provider/persistence.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/variant_conversion.h"
#include "platform/ascii_case.h"

namespace pavlet::provider {
namespace {

// Turns a saved rowset back into a RowStore and opens a recordset on it. OpenFile hands the text
// of the file to ReadRowsetXml, which walks the tree from ParseXml: ColumnOf and TypeOf make
// columns of the schema, then ValueOf makes cells of each row's attributes. The list of attribute
// names, kept parallel to the store's columns, links the two halves. Broken structure ends in the
// one error raised here, before the recordset is changed, while a value that merely does not fit
// its column stays as text.
[[noreturn]] void RaiseBadXml() {
    Raise(E_FAIL, "Recordset cannot be created. Source XML is incomplete or invalid.");
}

// Finds an attribute by its name without the prefix, so that files which bind other prefixes still
// read. The first match in document order wins. The result points into the element and is valid
// only as long as the tree is.
const std::string* Local(const XmlElement& element, std::string_view name) {
    for (const auto& [key, value] : element.attributes) {
        const size_t colon = key.find(':');
        const std::string_view local =
            colon == std::string::npos ? std::string_view(key) : std::string_view(key).substr(colon + 1);
        if (local == name) return &value;
    }
    return nullptr;
}

// Takes plain decimal digits only: a missing or empty text, one with a sign or a space, or one
// longer than ten characters gives the fallback instead of an error.
long Number(const std::string* text, long fallback) {
    if (!text || text->empty() || text->size() > 10 || text->find_first_not_of("0123456789") != std::string::npos) {
        return fallback;
    }
    return std::stol(*text);
}

// Finds the column type in passes from the strictest match to the loosest, over the same table
// that the writer uses. A missing dt:type counts as string, and a name that nothing matches
// raises.
long TypeOf(const std::string* dtType, const std::string* dbType) {
    const std::string dt = dtType ? *dtType : "string";
    size_t count = 0;
    const TypeName* types = RowsetTypes(&count);
    for (const TypeName* entry = types; entry < types + count; ++entry) {
        if (dt == entry->dtType && dbType && entry->dbType && *dbType == entry->dbType) return entry->type;
    }
    // Without a matching rs:dbtype, the type that the name alone stands for, as the writer wrote it; then any of
    // that name.
    for (const TypeName* entry = types; entry < types + count; ++entry) {
        if (dt == entry->dtType && !entry->dbType) return entry->type;
    }
    for (const TypeName* entry = types; entry < types + count; ++entry) {
        // Reached without an rs:dbtype for names whose entries all have one. Currency is passed
        // over because it stands first among the number entries; a bare number thus becomes
        // adNumeric and a bare dateTime adDBTimeStamp.
        if (dt == entry->dtType && !dbType && entry->type != adCurrency) return entry->type;
    }
    // An rs:dbtype that the table does not know ends here for these names, so an unfamiliar kind
    // of number is still read as a numeric.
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
    // The type may stand in a datatype child, as the writer puts it, or directly on the
    // AttributeType element.
    const XmlElement& typed = datatype ? *datatype : attribute;
    column.type = TypeOf(Local(typed, "type"), Local(typed, "dbtype"));
    column.definedSize = Number(Local(typed, "maxLength"), 0);
    column.precision = static_cast<BYTE>(Number(Local(typed, "precision"), 0) & 0xFF);
    column.scale = static_cast<BYTE>(Number(Local(typed, "scale"), 0) & 0xFF);
    column.attributes = 0;
    // Nullability is read from the AttributeType element and the other flags from the datatype,
    // which is where RowsetXml writes them. Only the exact word true sets a flag.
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

// Accepts both cases, although the writer uses small letters; any other character makes the whole
// file invalid.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    RaiseBadXml();
}

// The forms of XML Schema for the numbers that no digits write, and the lower-case ones that earlier files hold.
bool SpecialNumber(const std::string& text, double* number) {
    if (EqualNoCase(text, "NaN")) {
        *number = std::numeric_limits<double>::quiet_NaN();
    } else if (EqualNoCase(text, "INF")) {
        *number = std::numeric_limits<double>::infinity();
    } else if (EqualNoCase(text, "-INF")) {
        *number = -std::numeric_limits<double>::infinity();
    } else {
        return false;
    }
    return true;
}

// Builds the cell for one attribute. Bytes are decoded straight from their hex digits; everything
// else is first made into a string, which is the result for text columns and the fallback when the
// conversion to the column's type fails.
_variant_t ValueOf(const ColumnInfo& column, const std::string& text) {
    const VARTYPE type = VariantTypeOf(column.type);
    if (type == (VT_ARRAY | VT_UI1)) {
        // Each byte takes two digits, so an odd count means a damaged value. The check also keeps
        // text[i + 1] in the loop within the text.
        if (text.size() % 2) RaiseBadXml();
        _variant_t bytes;
        bytes.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size() / 2));
        // The type is set before the digits are decoded, so that the variant's destructor frees
        // the array if HexDigit raises.
        bytes.vt = VT_ARRAY | VT_UI1;
        auto* data = static_cast<BYTE*>(bytes.parray->pvData);
        for (size_t i = 0; i < text.size(); i += 2)
            data[i / 2] = static_cast<BYTE>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
        return bytes;
    }
    if (!IsValidUtf8(text)) RaiseBadXml();
    const WideString wide = Unescaped(ToWide(text, CP_UTF8));
    _variant_t value{_bstr_t(wide)};
    if (type == VT_BSTR) return value;
    double special = 0;
    if ((type == VT_R8 || type == VT_R4) && SpecialNumber(text, &special)) {
        return type == VT_R8 ? _variant_t(special) : _variant_t(static_cast<float>(special));
    }
    std::string ascii = text;
    // Undoes what ValueText did to dates: the T becomes a space again, and a bare time gets the
    // day that a DATE counts as zero. 06:00:00 becomes 1899-12-30 06:00:00, which is the DATE
    // 0.25.
    if (type == VT_DATE && ascii.size() > 10 && ascii[10] == 'T') ascii[10] = ' ';
    if (type == VT_DATE && column.type == adDBTime) ascii = "1899-12-30 " + ascii;
    _variant_t converted;
    // A value that the column's type cannot hold (a number beyond a decimal's 28 digits, a time of 24:00) came from
    // the source as its text, and stays that text, as it was read there.
    if (FAILED(ConvertVariant(&converted, _variant_t(ascii.c_str()), type))) return value;
    return converted;
}

}  // namespace

WideString Unescaped(WideStringView text) {
    WideString plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kEscapeCharacter) {
            // The doubled form is tested before the digits and gives one character; both units are
            // consumed, so the second cannot start an escape of its own.
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == kEscapeCharacter) {
            plain += kEscapeCharacter;
            ++i;
        } else {
            unsigned code = 0;
            size_t digits = 0;
            // Collects up to four digits and stops at the end of the text or at the first
            // character that is not one. With 0, 0, 1 and F the code grows 0, 0, 1, 31.
            for (; digits < 4 && i + 1 + digits < text.size(); ++digits) {
                const WCHAR c = text[i + 1 + digits];
                const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (value < 0) break;
                code = code * 16 + static_cast<unsigned>(value);
            }
            if (digits == 4) {
                plain += static_cast<WCHAR>(code);
                i += 4;
            } else {
                // Only the escape character itself is copied; i stays on it, so the characters
                // that follow are read as ordinary text.
                plain += text[i];  // not an escape of ours: kept as it stands
            }
        }
    }
    return plain;
}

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
                    // The plain name is required because the rows refer to the column by it.
                    if (!name) RaiseBadXml();
                    ColumnInfo column = ColumnOf(*attribute);
                    const std::string* shown = Local(*attribute, "name");
                    const std::string* real = attribute->Attribute("rs:name");
                    // rs:name holds the column's real name where the attribute name was a made
                    // one: for name='c4' rs:name='Order No' the column is called Order No, while
                    // its values are still looked up as c4.
                    const std::string& utf8 = real ? *real : shown ? *shown : *name;
                    if (!IsValidUtf8(utf8)) RaiseBadXml();
                    column.name = FromWide(Unescaped(ToWide(utf8, CP_UTF8)));
                    // Must be pushed once for each column, in step with the line below; columnsOf
                    // later uses the index in this list as the column's index.
                    names.push_back(*name);
                    store->columns.push_back(std::move(column));
                }
            }
        } else if (part->LocalName() == "data") {
            // Only remembered here and read after the walk, so the rows may stand before the
            // schema in the file.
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
    // The columns of each attribute name (a foreign file may give two columns one name), found without a walk
    // through all the names for every value.
    std::unordered_map<std::string, std::vector<size_t>> columnsOf;
    for (size_t i = 0; i < names.size(); ++i) columnsOf[names[i]].push_back(i);
    for (const XmlElement* element : rows) {
        Row row(store->columns.size());
        // Every cell starts as null, since a null value has no attribute in its row.
        for (_variant_t& cell : row) cell.vt = VT_NULL;
        for (const auto& [name, value] : element->attributes) {
            const auto found = columnsOf.find(name);
            // An attribute that the schema does not declare is ignored.
            if (found == columnsOf.end()) continue;
            // The text is converted anew for each column of that name, since their types may
            // differ.
            for (size_t i : found->second) row[i] = ValueOf(store->columns[i], value);
        }
        store->rows.push_back(store->NewRow(std::move(row)));
    }
    return store;
}

HRESULT Recordset::OpenFile(const _bstr_t& path, long lockType) {
    if (m_state->open) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    const std::optional<std::string> text = ReadWholeFile(static_cast<const char*>(path));
    if (!text) Raise(E_FAIL, (std::string("The file ") + static_cast<const char*>(path) + " cannot be read.").c_str());
    // The file is read and parsed completely before any member changes, so a failure leaves the
    // recordset closed with its settings as they were.
    std::shared_ptr<RowStore> store = ReadRowsetXml(*text);
    m_state->cursorType = adOpenStatic;
    m_state->cursorLocation = adUseClient;
    // The store has no connection, so by default changes are only marked as pending, as the batch
    // lock does, instead of being sent at each update.
    m_state->lockType = lockType == adLockUnspecified ? adLockBatchOptimistic : lockType;
    m_state->Attach(std::move(store));
    return S_OK;
}

}  // namespace pavlet::provider
