// Reading a result: column descriptions and every row, each cell in the VARIANT type of its column.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "database/provider/odbc_backend.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

struct ColumnReader {
    SQLSMALLINT cType;
    VARTYPE variantType;
    bool timeOfDay = false;  // a time without a day, read as its text
};

long AdoTypeOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
    switch (sqlType) {
        case SQL_CHAR:
            return adChar;
        case SQL_VARCHAR:
            return adVarChar;
        case SQL_LONGVARCHAR:
            return adLongVarChar;
        case SQL_WCHAR:
            return adWChar;
        case SQL_WVARCHAR:
            return adVarWChar;
        case SQL_WLONGVARCHAR:
            return adLongVarWChar;
        case SQL_TINYINT:
            return adUnsignedTinyInt;
        case SQL_SMALLINT:
            return adSmallInt;
        case SQL_INTEGER:
            return adInteger;
        case SQL_BIGINT:
            return adBigInt;
        case SQL_REAL:
            return adSingle;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return adDouble;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return size == 19 && digits == 4 ? adCurrency : adNumeric;
        case SQL_BIT:
            return adBoolean;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return adDBDate;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return adDBTime;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return adDBTimeStamp;
        case SQL_BINARY:
            return adBinary;
        case SQL_VARBINARY:
            return adVarBinary;
        case SQL_LONGVARBINARY:
            return adLongVarBinary;
        case SQL_GUID:
            return adGUID;
        default:
            return adVarWChar;
    }
}

ColumnReader ReaderOf(long type) {
    switch (type) {
        case adUnsignedTinyInt:
        case adSmallInt:
        case adInteger:
        case adBigInt:
            return {SQL_C_SBIGINT, VariantTypeOf(type)};
        case adSingle:
        case adDouble:
            return {SQL_C_DOUBLE, VariantTypeOf(type)};
        case adCurrency:
        case adNumeric:
            return {SQL_C_CHAR, VariantTypeOf(type)};
        case adBoolean:
            return {SQL_C_BIT, VT_BOOL};
        case adDBTime:
            return {SQL_C_CHAR, VT_DATE, true};
        case adDBDate:
        case adDBTimeStamp:
            return {SQL_C_TYPE_TIMESTAMP, VT_DATE};
        case adBinary:
        case adVarBinary:
        case adLongVarBinary:
            return {SQL_C_BINARY, VT_ARRAY | VT_UI1};
        default:
            return {SQL_C_WCHAR, VT_BSTR};
    }
}

std::string ColumnText(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, bool utf8) {
    if (utf8) {
        char narrow[1024] = {};
        SQLSMALLINT size = 0;
        if (!SQL_SUCCEEDED(SQLColAttribute(statement, column, field, narrow, sizeof narrow - 1, &size, nullptr))) {
            return std::string();
        }
        return FromWide(ToWide(narrow, CP_UTF8));
    }
    SQLWCHAR text[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLColAttributeW(statement, column, field, text, sizeof text - sizeof(SQLWCHAR), &length, nullptr))) {
        return std::string();
    }
    return AnsiOf(text, static_cast<size_t>(length) / sizeof(SQLWCHAR));
}

ColumnInfo Describe(SQLHSTMT statement, SQLUSMALLINT column, bool utf8) {
    SQLWCHAR name[512] = {};
    SQLCHAR narrow[1024] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ColumnInfo info;
    if (utf8) {
        CheckOdbc(SQLDescribeCol(statement, column, narrow, 1023, &nameLength, &sqlType, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, statement);
        info.name = FromWide(ToWide(reinterpret_cast<const char*>(narrow), CP_UTF8));
    } else {
        CheckOdbc(SQLDescribeColW(statement, column, name, 511, &nameLength, &sqlType, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, statement);
        info.name = AnsiOf(name, static_cast<size_t>(nameLength < 511 ? nameLength : 511));
    }
    info.type = AdoTypeOf(sqlType, size, digits);
    const bool variable = info.type == adVarChar || info.type == adVarWChar || info.type == adVarBinary;
    const bool isLong = info.type == adLongVarChar || info.type == adLongVarWChar || info.type == adLongVarBinary;
    info.definedSize = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(size);
    info.precision = static_cast<BYTE>(info.type == adNumeric || info.type == adCurrency ? size : 0);
    info.scale = static_cast<BYTE>(digits > 0 ? digits : 0);
    info.attributes = nullable == SQL_NO_NULLS ? 0 : adFldIsNullable | adFldMayBeNull;
    if (!variable && !isLong) info.attributes |= adFldFixed;
    if (isLong) info.attributes |= adFldLong;
    info.baseTable = ColumnText(statement, column, SQL_DESC_BASE_TABLE_NAME, utf8);
    info.baseColumn = ColumnText(statement, column, SQL_DESC_BASE_COLUMN_NAME, utf8);
    return info;
}

// Room for reading long values: a piece from the driver, and the pieces of a value that needs several.
struct Scratch {
    char piece[8192];
    std::string joined;
};

// Reads a text or binary value in pieces; false for a null. The bytes are those of the piece when one held them all,
// and joined otherwise; `unit` is the size of the terminator that the driver writes.
bool ReadLong(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType, Scratch* scratch, std::string_view* bytes) {
    const size_t unit = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
    const size_t room = sizeof scratch->piece - unit;
    bool first = true;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN result =
            SQLGetData(statement, column, cType, scratch->piece, sizeof scratch->piece, &indicator);
        if (result == SQL_NO_DATA) break;
        CheckOdbc(result, SQL_HANDLE_STMT, statement);
        if (indicator == SQL_NULL_DATA) return false;
        const bool whole =
            result == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) <= room);
        const size_t got = whole ? static_cast<size_t>(indicator) : room;
        if (first && whole) {
            *bytes = std::string_view(scratch->piece, got);
            return true;
        }
        if (first) scratch->joined.clear();
        first = false;
        scratch->joined.append(scratch->piece, got);
        if (whole) break;
    }
    if (first) scratch->joined.clear();
    *bytes = scratch->joined;
    return true;
}

// "hh:mm:ss" with any digits of a fraction, as a time on the variant's day zero. Drivers asked for a timestamp give
// a time today's date, and some drop the fraction, so a time is read as the text that the engine holds.
bool TimeOfDay(const char* text, DATE* date) {
    unsigned hour = 0, minute = 0, second = 0;
    int used = 0;
    if (std::sscanf(text, "%2u:%2u:%2u%n", &hour, &minute, &second, &used) != 3) return false;
    SQL_TIMESTAMP_STRUCT stamp{};
    stamp.hour = static_cast<SQLUSMALLINT>(hour);
    stamp.minute = static_cast<SQLUSMALLINT>(minute);
    stamp.second = static_cast<SQLUSMALLINT>(second);
    const char* at = text + used;
    if (*at == '.') {
        SQLUINTEGER scale = 100000000;
        for (++at; *at >= '0' && *at <= '9'; ++at, scale /= 10) stamp.fraction += (*at - '0') * scale;
    }
    if (*at != '\0' || hour > 23 || minute > 59 || second > 59) return false;
    *date = DateOfStamp(stamp, true);
    return true;
}

// Sets the cell from a whole number read as 64 bits, in the column's own type. A number that the type cannot hold
// (SQLite keeps 64 bits in any integer column, whatever it was declared) stays whole as a 64-bit cell: cut to the
// column's width it would be another number, and would find another row when the row is written back.
void StoreInteger(VARIANT* cell, LONGLONG number, VARTYPE type) {
    const auto fits = [number](LONGLONG low, LONGLONG high) { return number >= low && number <= high; };
    switch (type) {
        case VT_I4:
            if (!fits(INT32_MIN, INT32_MAX)) type = VT_I8;
            break;
        case VT_I2:
            if (!fits(INT16_MIN, INT16_MAX)) type = VT_I8;
            break;
        case VT_UI1:
            if (!fits(0, UINT8_MAX)) type = VT_I8;
            break;
        case VT_I1:
            if (!fits(INT8_MIN, INT8_MAX)) type = VT_I8;
            break;
        default:
            type = VT_I8;
            break;
    }
    switch (type) {
        case VT_I4:
            cell->lVal = static_cast<LONG>(number);
            break;
        case VT_I2:
            cell->iVal = static_cast<SHORT>(number);
            break;
        case VT_UI1:
            cell->bVal = static_cast<BYTE>(number);
            break;
        case VT_I1:
            cell->cVal = static_cast<CHAR>(number);
            break;
        default:
            cell->llVal = number;
            break;
    }
    cell->vt = type;
}

// Cells are made in place, without a temporary value between the driver's buffer and the row: reading a large
// result is mostly this.
void ReadCell(SQLHSTMT statement, SQLUSMALLINT column, const ColumnReader& reader, Scratch* scratch, VARIANT* cell) {
    VariantInit(cell);
    if (reader.cType == SQL_C_WCHAR || reader.cType == SQL_C_BINARY) {
        std::string_view bytes;
        if (!ReadLong(statement, column, reader.cType, scratch, &bytes)) {
            cell->vt = VT_NULL;
            return;
        }
        if (reader.cType == SQL_C_WCHAR) {
            cell->bstrVal = SysAllocStringLen(reinterpret_cast<const WCHAR*>(bytes.data()),
                                              static_cast<UINT>(bytes.size() / sizeof(WCHAR)));
            if (!cell->bstrVal) Raise(E_OUTOFMEMORY, "Not enough memory for the value.");
            cell->vt = VT_BSTR;
            return;
        }
        _variant_t array = CellOfBuffer(SQL_C_BINARY, bytes.data(), static_cast<SQLLEN>(bytes.size()));
        *cell = array.Detach();
        return;
    }
    // The driver writes the value and ends a text with a terminator; only the room of the fixed-size values is
    // cleared, for a driver that writes nothing.
    char buffer[128];
    std::memset(buffer, 0, sizeof(SQL_TIMESTAMP_STRUCT));
    SQLLEN indicator = 0;
    const SQLLEN room = reader.cType == SQL_C_CHAR ? static_cast<SQLLEN>(sizeof buffer) : 0;
    CheckOdbc(SQLGetData(statement, column, reader.cType, buffer, room, &indicator), SQL_HANDLE_STMT, statement);
    if (indicator == SQL_NULL_DATA) {
        cell->vt = VT_NULL;
        return;
    }
    if (reader.cType == SQL_C_SBIGINT) {
        LONGLONG number;
        std::memcpy(&number, buffer, sizeof number);
        return StoreInteger(cell, number, reader.variantType);
    }
    if (reader.cType == SQL_C_DOUBLE && (reader.variantType == VT_R8 || reader.variantType == VT_R4)) {
        double number;
        std::memcpy(&number, buffer, sizeof number);
        if (reader.variantType == VT_R4) {
            cell->fltVal = static_cast<float>(number);
        } else {
            cell->dblVal = number;
        }
        cell->vt = reader.variantType;
        return;
    }
    if (reader.cType == SQL_C_TYPE_TIMESTAMP) {
        SQL_TIMESTAMP_STRUCT stamp;
        std::memcpy(&stamp, buffer, sizeof stamp);
        DATE day = 0;
        if (DateFromParts(stamp.year, stamp.month, stamp.day, 0, 0, 0, &day)) {
            cell->date = DateOfStamp(stamp, false);
            cell->vt = VT_DATE;
            return;
        }
        // Before the year 100 or after 9999 there is no date to hold the instant: it is kept as its text, as
        // another value that its column's type cannot hold, rather than as day zero.
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", static_cast<int>(stamp.year), stamp.month,
                      stamp.day, stamp.hour, stamp.minute, stamp.second);
        std::string stamped = text;
        if (stamp.fraction) {
            std::snprintf(text, sizeof text, ".%06u", static_cast<unsigned>(stamp.fraction / 1000));
            stamped += text;
        }
        *cell = _variant_t(stamped.c_str()).Detach();
        return;
    }
    if (reader.timeOfDay && TimeOfDay(buffer, &cell->date)) {
        cell->vt = VT_DATE;
        return;
    }
    const SQLLEN length = reader.cType == SQL_C_CHAR ? static_cast<SQLLEN>(std::strlen(buffer)) : indicator;
    _variant_t value = CellOfBuffer(reader.cType, buffer, length);
    if (value.vt != reader.variantType) ConvertVariant(&value, value, reader.variantType);
    *cell = value.Detach();
}

}  // namespace

void ReadResult(SQLHSTMT statement, ResultSet* result, bool utf8Names) {
    SQLSMALLINT count = 0;
    CheckOdbc(SQLNumResultCols(statement, &count), SQL_HANDLE_STMT, statement);
    result->hasColumns = count > 0;
    if (!result->hasColumns) {
        SQLLEN rows = -1;
        SQLRowCount(statement, &rows);
        result->rowsAffected = static_cast<long>(rows);
        return;
    }
    std::vector<ColumnReader> readers;
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
        result->columns.push_back(Describe(statement, column, utf8Names));
        readers.push_back(ReaderOf(result->columns.back().type));
    }
    auto scratch = std::make_unique<Scratch>();
    for (;;) {
        const SQLRETURN fetched = SQLFetch(statement);
        if (fetched == SQL_NO_DATA) break;
        CheckOdbc(fetched, SQL_HANDLE_STMT, statement);
        Row& row = result->rows.emplace_back(readers.size());
        for (SQLUSMALLINT column = 1; column <= count; ++column) {
            ReadCell(statement, column, readers[column - 1], scratch.get(), &row[column - 1]);
        }
    }
}

}  // namespace pavlet::provider
