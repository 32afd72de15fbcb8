// The rowset format's names for the provider's data types.

#include "database/provider/persistence.h"

namespace pavlet::provider {
namespace {

// Pairs each data type with its names in the format, for writing through NameOfType and for
// reading through RowsetTypes. The order matters to the reader, which takes the first match:
// adNumeric must stay before adDecimal, and adDBTimeStamp before adDate. At most one entry for
// each dt:type may lack a dbType, as that entry stands for the bare name.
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

}  // namespace

const TypeName& NameOfType(long type) {
    for (const TypeName& entry : kTypes) {
        if (entry.type == type) return entry;
    }
    // The index is tied to the table's order: entry 26 is adVarWChar, and an entry added before it
    // shifts the number.
    return kTypes[26];  // a wide text
}

const TypeName* RowsetTypes(size_t* count) {
    *count = sizeof kTypes / sizeof kTypes[0];
    return kTypes;
}

}  // namespace pavlet::provider
