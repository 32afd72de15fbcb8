/*
 * Supplies the numeric codes, equal to ADO's, that the connection, command, recordset and field
 * classes take and return as plain long. The enums are unscoped, so a constant converts to those
 * parameters without a cast, and the compiler does not check that a number belongs to the right
 * enum.
 */
#pragma once

// The provider's enumerations, with the values that the database wrappers pass through unchanged.

namespace pavlet::provider {

enum ObjectState : long { adStateClosed = 0, adStateOpen = 1, adStateExecuting = 4 };
enum CursorLocation : long { adUseServer = 2, adUseClient = 3 };
enum CursorType : long {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3
};
enum LockType : long {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};
// Shares the options argument with ExecuteOption: adCmdText | adExecuteNoRecords is 0x81. Compare
// with adCmdUnspecified before masking, since -1 has every bit set.
enum CommandType : long {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
    adCmdFile = 0x100,
    adCmdTableDirect = 0x200
};
enum ExecuteOption : long { adExecuteNoRecords = 0x80, adExecuteRecord = 0x800 };
enum Affect : long { adAffectCurrent = 1, adAffectGroup = 2, adAffectAll = 3, adAffectAllChapters = 4 };
enum SearchDirection : long { adSearchForward = 1, adSearchBackward = -1 };
// Negative, so they cannot be mistaken for a real row position, which counts from 1.
enum Position : long { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };
enum PersistFormat : long { adPersistADTG = 0, adPersistXML = 1 };
enum StringFormat : long { adClipString = 2 };
enum Schema : long { adSchemaColumns = 4, adSchemaProcedures = 16, adSchemaTables = 20, adSchemaPrimaryKeys = 28 };
// Input and output act as bits (1 | 2 = 3), but a return value is 4 and matches neither test.
enum ParameterDirection : long {
    adParamUnknown = 0,
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4
};

// Values up to adUnsignedBigInt match the VARTYPE numbers (adInteger is VT_I4, 3); those from
// adBinary up are column types that no VARIANT carries as its vt.
enum DataType : long {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205
};

// Bits that combine in one long: 0x60 means both adFldIsNullable and adFldMayBeNull, so test with
// &.
enum FieldAttribute : long {
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldKeyColumn = 0x8000
};

}  // namespace pavlet::provider
