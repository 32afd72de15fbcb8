// Writing the XML rowset format, and rows as delimited text.

#include "database/provider/persistence.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

// Markup characters become entities, and tab, line feed and carriage return character references, which attribute
// values keep.
void Escape(std::string* out, std::string_view utf8) {
    // Working byte by byte is enough for UTF-8: the bytes of a multi-byte sequence are all 0x80 or
    // above, so none of them can be taken for a markup character.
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
            case '\t':
                *out += "&#x9;";
                break;
            case '\n':
                *out += "&#xA;";
                break;
            case '\r':
                *out += "&#xD;";
                break;
            default:
                *out += c;
        }
    }
}

bool IsSurrogate(WCHAR c, WCHAR low, WCHAR high) {
    return c >= low && c <= high;
}

// A text as UTF-8 that XML can hold. The other control characters, U+FFFE, U+FFFF and halves of surrogate pairs
// that have lost their partner may not appear in XML in any form, so each goes as the escape character and four hex
// digits of its code; the escape character itself goes doubled.
std::string XmlText(WideStringView text) {
    // Upper case, because Unescaped accepts only 0-9 and A-F as the digits of an escape.
    static const char kHex[] = "0123456789ABCDEF";
    WideString safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const WCHAR c = text[i];
        // A whole pair is looked for first, since either half alone would count as forbidden
        // below. Both halves are copied, and the extra step of i passes over the second one.
        const bool pair =
            IsSurrogate(c, 0xD800, 0xDBFF) && i + 1 < text.size() && IsSurrogate(text[i + 1], 0xDC00, 0xDFFF);
        if (pair) {
            safe.append(text.substr(i, 2));
            ++i;
            continue;
        }
        const bool forbidden = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
                               IsSurrogate(c, 0xD800, 0xDFFF);
        if (c == kEscapeCharacter) {
            // Doubling keeps a real escape character apart from a written escape: a text that
            // holds it followed by 0041 would otherwise read back as the letter A.
            safe.append(2, kEscapeCharacter);
        } else if (forbidden) {
            safe += kEscapeCharacter;
            // The digits go from the highest down: for U+001F the shifts 12, 8, 4 and 0 give 0, 0,
            // 1 and F.
            for (int shift = 12; shift >= 0; shift -= 4) safe += static_cast<WCHAR>(kHex[(c >> shift) & 15]);
        } else {
            safe += c;
        }
    }
    return FromWide(safe, CP_UTF8);
}

// Decides whether a column name can be an attribute name as it stands. The test is narrower than
// XML's own: only ASCII letters, digits and underscores pass, with no digit in front, so "Order
// No" is refused and gets a made name.
bool IsPlainName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name[0] == '-' || name[0] == '.') return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    // XML reserves names that begin with xml in any case. Setting bit 0x20 turns an ASCII capital
    // into its small letter, so XmlData is refused, while a name of two letters is too short to
    // match.
    return name.size() < 3 || !((name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l');
}

// The names of the columns' attributes in the rows: a plain name stands for itself, once; a name that cannot be an
// attribute, or one that is taken, gets a made one, unique in the file, and the schema says whose it is.
std::vector<std::string> AttributeNames(const std::vector<ColumnInfo>& columns) {
    std::vector<std::string> names(columns.size());
    std::set<std::string> used;
    for (size_t i = 0; i < columns.size(); ++i) {
        // All plain names are claimed before any name is made, so that a made name cannot take one
        // that a later column bears. An entry left empty marks a column for the second pass.
        if (IsPlainName(columns[i].name) && used.insert(columns[i].name).second) names[i] = columns[i].name;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!names[i].empty()) continue;
        const std::string base = IsPlainName(columns[i].name) ? columns[i].name : "c" + std::to_string(i);
        std::string name = base;
        // For columns id, id and id_2 the first pass settles the first and the third; the second
        // column then finds id and id_2 taken and becomes id_3. A name that is not plain starts
        // from its index, such as c4.
        for (size_t n = 2; !used.insert(name).second; ++n) name = base + "_" + std::to_string(n);
        names[i] = name;
    }
    return names;
}

// Gives a value as escaped UTF-8 text. A string is taken directly, by its stored length, so that
// embedded null characters reach XmlText; other types are converted to a string first, and one
// that cannot be converted gives an empty text.
std::string Utf8Of(const VARIANT& value) {
    if (value.vt == VT_BSTR) return XmlText(WideStringView(value.bstrVal, SysStringLen(value.bstrVal)));
    _variant_t text;
    if (FAILED(ConvertVariant(&text, value, VT_BSTR))) return std::string();
    return XmlText(WideStringView(text.bstrVal, SysStringLen(text.bstrVal)));
}

// Writes a value in the form that ValueOf turns back into the same type. The form follows the
// value's own type; the column's type matters only for dates, to tell a day, a time and a full
// timestamp apart.
std::string ValueText(const ColumnInfo& column, const VARIANT& value) {
    if (value.vt == VT_DATE) {
        std::string text = DateText(value.date);
        // The cuts rely on DateText giving a date of ten characters, one separator and then the
        // time: positions 0 to 9 are the day, the time starts at 11, and the separator at 10
        // becomes the T of a timestamp.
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
            // Two digits a byte, the high half first: 79 is 0x4F and gives 4f. An empty array
            // gives an empty text, which is still written as an attribute and so stays distinct
            // from null.
            hex += kHex[bytes[i] >> 4];
            hex += kHex[bytes[i] & 15];
        }
        return hex;
    }
    if (value.vt == VT_R8 || value.vt == VT_R4) {
        const double number = value.vt == VT_R8 ? value.dblVal : static_cast<double>(value.fltVal);
        // The forms that XML Schema gives the numbers that no digits write.
        if (std::isnan(number)) return "NaN";
        if (std::isinf(number)) return number > 0 ? "INF" : "-INF";
        char text[40];
        // 17 significant digits for a double and 9 for a float are enough to read back exactly the
        // same number. The double 0.1 becomes 0.10000000000000001.
        std::snprintf(text, sizeof text, value.vt == VT_R8 ? "%.17g" : "%.9g",
                      value.vt == VT_R8 ? value.dblVal : static_cast<double>(value.fltVal));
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
    // One list serves the schema and the rows, index for index with the columns; the reader
    // matches a row's attributes to its columns by these names alone.
    const std::vector<std::string> names = AttributeNames(store.columns);
    for (size_t i = 0; i < store.columns.size(); ++i) {
        const ColumnInfo& column = store.columns[i];
        const TypeName& type = NameOfType(column.type);
        xml += "\t\t<s:AttributeType name='";
        Escape(&xml, names[i]);
        xml += "' rs:number='" + std::to_string(i + 1) + "'";
        // The real name is added only where the attribute name had to differ. It passes through
        // XmlText as values do, because a column name too may hold characters that XML forbids.
        if (names[i] != column.name) {
            xml += " rs:name='";
            Escape(&xml, XmlText(ToWide(column.name)));
            xml += "'";
        }
        if (column.attributes & adFldIsNullable) xml += " rs:nullable='true'";
        xml += " rs:writeunknown='true'>\n\t\t\t<s:datatype dt:type='";
        xml += type.dtType;
        xml += "'";
        if (type.dbType) xml += std::string(" rs:dbtype='") + type.dbType + "'";
        xml += " dt:maxLength='" + std::to_string(column.definedSize) + "'";
        // A precision or scale of zero is left out, and the reader takes a missing one as zero.
        if (column.precision) xml += " rs:precision='" + std::to_string(column.precision) + "'";
        if (column.scale) xml += " rs:scale='" + std::to_string(column.scale) + "'";
        if (column.attributes & adFldFixed) xml += " rs:fixedlength='true'";
        if (column.attributes & adFldLong) xml += " rs:long='true'";
        if (column.attributes & adFldMayBeNull) xml += " rs:maybenull='true'";
        xml += "/>\n\t\t</s:AttributeType>\n";
    }
    xml += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    for (const StoredRow* row : rows) {
        if (row->status == StoredRow::kDeleted) continue;  // deleted through a clone
        xml += "\t<z:row";
        for (size_t i = 0; i < store.columns.size(); ++i) {
            const VARIANT& value = row->values[i];
            // A null has no attribute at all, which is how the reader knows it; an empty string,
            // by contrast, is written as an empty attribute.
            if (value.vt == VT_NULL || value.vt == VT_EMPTY) continue;
            xml += ' ';
            xml += names[i];
            xml += "='";
            // Two layers protect a text: XmlText, inside ValueText, has dealt with characters that
            // XML cannot hold, and Escape now deals with markup. The reader undoes them in the
            // opposite order.
            Escape(&xml, ValueText(store.columns[i], value));
            xml += "'";
        }
        xml += "/>\n";
    }
    return xml += "</rs:data>\n</xml>\n";
}

// Saves the rows of the current view, in its order, rather than all the rows of the store. The XML
// is built completely in memory before the file is written, so an error while building it leaves
// the file untouched.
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

_bstr_t Recordset::GetString(long format, long rows, const _bstr_t& columnDelimiter, const _bstr_t& rowDelimiter,
                             const _bstr_t& nullText) {
    m_state->CheckOpen();
    if (format != adClipString) Raise(kErrInvalidArgument, "Only the clip format is written.");
    // An edit in progress is finished first, because the loop below moves the position away from
    // its row. If that update raises, the position has not moved.
    SaveEditBeforeMove(*this);
    if (!m_state->HasCurrent()) RaiseNoCurrentRecord();
    WideString text;
    long written = 0;
    // A count of zero or less means all the remaining rows. Reading starts at the current row, not
    // at the first.
    while (m_state->position < static_cast<long>(m_state->view.size()) && (rows <= 0 || written < rows)) {
        if (!m_state->HasCurrent()) {
            ++m_state->position;  // deleted through a clone
            continue;
        }
        const StoredRow& row = m_state->Current();
        for (size_t i = 0; i < row.values.size(); ++i) {
            // Column delimiters stand between cells, while the row delimiter follows every row,
            // the last included. With a comma, a semicolon and "-" for null, the rows (1, null)
            // and (2, x) give "1,-;2,x;".
            if (i) text.append(columnDelimiter.wide(), columnDelimiter.length());
            const VARIANT& value = row.values[i];
            if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
                text.append(nullText.wide(), nullText.length());
                continue;
            }
            _variant_t cell;
            // A value that cannot be converted adds no text, but its delimiters remain, so the
            // later cells keep their places.
            if (SUCCEEDED(ConvertVariant(&cell, value, VT_BSTR))) text.append(cell.bstrVal, SysStringLen(cell.bstrVal));
        }
        text.append(rowDelimiter.wide(), rowDelimiter.length());
        // The recordset's own position moves, so a further call goes on after the last row
        // written; once all rows are written, the position is past the end. Rows skipped as
        // deleted do not count towards the limit.
        ++m_state->position;
        ++written;
    }
    return _bstr_t(text);
}

}  // namespace pavlet::provider
