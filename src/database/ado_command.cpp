// CADOCommand.

#include "pavlet/database/ado_command.h"

#include <cstring>

#include "pavlet/database/ado_database.h"

using namespace pavlet::provider;

// A _com_error is recorded, not thrown, so the object comes into being even when the command could
// not be set up; m_error then holds the reason.
CADOCommand::CADOCommand(CADODatabase* database, const char* text, eAdoCommandType type)
    : m_pCommand(new __ADOCOMMAND()), m_nCommandType(type) {
    try {
        *m_pCommand = Command::Create();
        m_strCommandText = text;
        (*m_pCommand)->PutCommandText(_bstr_t(text ? text : ""));
        m_nCommandType = type;
        (*m_pCommand)->PutCommandType(type);
        (*m_pCommand)->PutActiveConnection(Ref<Connection>());
        // Without a database, or with one that has no connection yet, the command keeps the empty
        // connection set above.
        if (database && *database->GetActiveConnection()) {
            (*m_pCommand)->PutActiveConnection(*database->GetActiveConnection());
        }
    } catch (const _com_error& error) {
        dump_com_error(error);
    }
    m_nRecordsAffected = 0;
}

// m_pCommand points to a reference held on the heap, so there are two steps: the reference lets go
// of the command, then its holder is freed.
CADOCommand::~CADOCommand() {
    m_pCommand->Release();
    delete m_pCommand;
}

// The catch blocks of this class end here. Callers see only FALSE or 0 and find the cause in
// m_error.
void CADOCommand::dump_com_error(const _com_error& error) {
    m_error.Record("CADOCommand", error);
}

// The text is kept in m_strCommandText as well as in the command. No catch here: a _com_error goes
// on to the caller.
void CADOCommand::SetText(const char* text) {
    m_strCommandText = text;
    (*m_pCommand)->PutCommandText(_bstr_t(text ? text : ""));
}

// Execute passes m_nCommandType again among its options, so the member and the command's own type
// must change together.
void CADOCommand::SetType(eAdoCommandType type) {
    m_nCommandType = type;
    (*m_pCommand)->PutCommandType(type);
}

void CADOCommand::SetTimeout(long seconds) {
    (*m_pCommand)->PutCommandTimeout(seconds);
}

void CADOCommand::SetNamedParameters(BOOL on) {
    try {
        (*m_pCommand)->PutNamedParameters(on != FALSE);
    } catch (const _com_error& error) {
        dump_com_error(error);
    }
}

// Gives -1 for true, as a VARIANT_BOOL does, so test against zero and not against 1. A failure
// also gives 0.
int CADOCommand::GetNamedParameters() {
    try {
        return (*m_pCommand)->GetNamedParameters() ? -1 : 0;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return 0;
    }
}

// 0 is also ADO's closed state, so a failed query looks like a closed command unless m_error is
// consulted.
long CADOCommand::GetState() {
    try {
        return (*m_pCommand)->GetState();
    } catch (const _com_error& error) {
        dump_com_error(error);
        return 0;
    }
}

// The parameter must not be null. Its current name is put on the ADO object just before it is
// appended. Unless named parameters are on, ADO matches by position, so the order of the calls
// counts.
BOOL CADOCommand::AddParameter(CADOParameter* parameter) {
    try {
        (*parameter->GetParameter())->PutName(_bstr_t(parameter->GetName()));
        (*m_pCommand)->GetParameters()->Append(*parameter->GetParameter());
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

// The overloads that take a value all end here, whatever its type. Precision and scale are cut to
// a byte and set before Append, so that the collection receives a finished parameter.
BOOL CADOCommand::AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                               const _variant_t& value, int precision, int scale) {
    try {
        Ref<Parameter> parameter =
            (*m_pCommand)->CreateParameter(_bstr_t(name ? name : ""), type, direction, size, value);
        parameter->PutPrecision(static_cast<BYTE>(precision));
        parameter->PutNumericScale(static_cast<BYTE>(scale));
        (*m_pCommand)->GetParameters()->Append(parameter);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

// Defines one overload per value type; `make` is the expression that turns `value` into a variant.
#define PAV_TYPED_PARAMETER(Type, make)                                                                       \
    BOOL CADOCommand::AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, \
                                   long size, Type value) {                                                   \
        return AddParameter(name, type, direction, size, make);                                               \
    }
// A null string is sent as an empty one, not as SQL NULL. The date overload names VT_DATE because
// m_dt is a plain double and would otherwise travel as a number.
PAV_TYPED_PARAMETER(const char*, _variant_t(value ? value : ""))
PAV_TYPED_PARAMETER(char, _variant_t(value))
PAV_TYPED_PARAMETER(short, _variant_t(value))
PAV_TYPED_PARAMETER(int, _variant_t(value))
PAV_TYPED_PARAMETER(long, _variant_t(static_cast<int>(value)))
PAV_TYPED_PARAMETER(LONGLONG, _variant_t(value))
PAV_TYPED_PARAMETER(const tagCY&, _variant_t(value))
PAV_TYPED_PARAMETER(const COleDateTime&, _variant_t(value.m_dt, VT_DATE))
#undef PAV_TYPED_PARAMETER

BOOL CADOCommand::AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                               double value, int precision, int scale) {
    return AddParameter(name, type, direction, size, _variant_t(value), precision, scale);
}

// The array has exactly `size` elements, whatever `length` says: size 4 with 2 bytes of data gives
// those 2 and two zeros, and data beyond `size` is left out. Null data gives zeros only, and a
// size of zero or less an empty array.
BOOL CADOCommand::AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                               const unsigned char* data, long length) {
    const ULONG count = size > 0 ? static_cast<ULONG>(size) : 0;
    _variant_t bytes;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, count);
    if (!bytes.parray) return FALSE;
    // The type is set only once the array exists; from then on the variant owns it and frees it on
    // every return.
    bytes.vt = VT_ARRAY | VT_UI1;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
        BYTE element = data && i < length ? data[i] : 0;
        if (FAILED(SafeArrayPutElement(bytes.parray, &i, &element))) return FALSE;
    }
    return AddParameter(name, type, direction, size, bytes);
}

// `size` is independent of the array's own length, so a shorter array is padded with zeros and a
// longer one cut.
BOOL CADOCommand::AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                               CByteArray bytes) {
    return AddParameter(name, type, direction, size, bytes.GetData(), static_cast<long>(bytes.GetSize()));
}

BOOL CADOCommand::AddInputParameter(const char* name) {
    return AddParameter(name, adEmpty, paramInput, 0, _variant_t());
}

// The size is the length in bytes, but at least 1, because ADO refuses a variable-length parameter
// of size 0: "abc" gives 3, while "" and null give 1 with an empty value.
BOOL CADOCommand::AddInputParameter(const char* name, const char* value) {
    const long length = value ? static_cast<long>(std::strlen(value)) : 0;
    return AddParameter(name, adVarChar, paramInput, length > 0 ? length : 1, value);
}

// For the fixed-width types the size is the width in bytes: 1 here, 2 for adSmallInt, 4 for
// adInteger, 8 for adBigInt.
BOOL CADOCommand::AddInputParameter(const char* name, char value) {
    return AddParameter(name, adTinyInt, paramInput, 1, value);
}
BOOL CADOCommand::AddInputParameter(const char* name, short value) {
    return AddParameter(name, adSmallInt, paramInput, 2, value);
}
BOOL CADOCommand::AddInputParameter(const char* name, int value) {
    return AddParameter(name, adInteger, paramInput, 4, value);
}
BOOL CADOCommand::AddInputParameter(const char* name, long value) {
    return AddParameter(name, adInteger, paramInput, 4, value);
}
BOOL CADOCommand::AddInputParameter(const char* name, LONGLONG value) {
    return AddParameter(name, adBigInt, paramInput, 8, value);
}
BOOL CADOCommand::AddInputParameter(const char* name, const tagCY& value) {
    return AddParameter(name, adCurrency, paramInput, 8, value);
}
// `length` serves as both the size and the data length, so nothing is padded or cut.
BOOL CADOCommand::AddInputParameter(const char* name, const unsigned char* data, long length) {
    return AddParameter(name, adVarBinary, paramInput, length, data, length);
}
BOOL CADOCommand::AddInputParameter(const char* name, double value, int precision, int scale) {
    return AddParameter(name, adDouble, paramInput, 8, value, precision, scale);
}
BOOL CADOCommand::AddInputParameter(const char* name, const COleDateTime& value) {
    return AddParameter(name, adDate, paramInput, 8, value);
}
BOOL CADOCommand::AddInputParameter(const char* name, const _variant_t& value, int precision, int scale) {
    return AddParameter(name, adVariant, paramInput, 16, value, precision, scale);
}
BOOL CADOCommand::AddInputParameter(const char* name, CByteArray& bytes) {
    return AddParameter(name, adVarBinary, paramInput, static_cast<long>(bytes.GetSize()), bytes);
}

// The index counts from 0 and goes in as an integer variant, since ADO also accepts a name there.
// Later parameters move down by one.
BOOL CADOCommand::DelParameter(long index) {
    try {
        (*m_pCommand)->GetParameters()->Delete(_variant_t(static_cast<int>(index)));
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADOCommand::ResetParameter() {
    try {
        Parameters* parameters = (*m_pCommand)->GetParameters();
        // Runs from the last to the first because each deletion moves the later ones down: of
        // three, it deletes 2, 1, 0, while counting up would skip one. After a failure the lower
        // ones are still there.
        for (long i = parameters->GetCount() - 1; i >= 0; --i) parameters->Delete(_variant_t(static_cast<int>(i)));
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

// For statements whose rows are not wanted: adExecuteNoRecords keeps ADO from building a
// recordset. The count is cleared first, so a failed call does not leave the previous one behind.
BOOL CADOCommand::Execute() {
    m_nRecordsAffected = 0;
    try {
        _variant_t affected;
        (*m_pCommand)->Execute(&affected, nullptr, m_nCommandType | adExecuteNoRecords);
        // The count is read only if it came back as a 32-bit integer; otherwise 0 is reported.
        m_nRecordsAffected = affected.vt == VT_I4 ? affected.lVal : 0;
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}
