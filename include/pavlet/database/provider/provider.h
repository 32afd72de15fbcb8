#pragma once

// The data provider under the database wrappers: connection, command, parameter, recordset and field objects over
// ODBC, with the members, result codes and behaviour that the wrappers expect of them. Every failure raises
// `_com_error` with a result code and the driver's description; objects stay usable after one. Recordsets use a
// client-side static cursor: the rows of a result are read at once, moved through, searched, filtered, sorted and
// edited in memory, and edits are written back with bound parameters. Objects are reference counted through `Ref`,
// belong to the thread that made them, and lock nothing.

#include <string>
#include <vector>

#include "pavlet/database/provider/enums.h"
#include "pavlet/database/provider/ref.h"

namespace pavlet::provider {

class Command;
class Connection;
class Field;
class Fields;
class Parameter;
class Parameters;
class Recordset;
struct ConnectionState;
struct RecordsetState;

// One connection to a data source. Connection strings are ODBC's, or OLE DB ones for the SQL Server provider
// ("Provider=SQLOLEDB;Data Source=..;Initial Catalog=..;User ID=..;Password=.."), which are translated for an
// installed SQL Server driver. An empty string opens an in-memory SQLite database.
class PAVLET_API Connection {
public:
    static Ref<Connection> Create();
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void PutConnectionTimeout(long seconds);
    void PutCommandTimeout(long seconds);
    long GetCommandTimeout() const;
    void PutCursorLocation(long location);
    long GetCursorLocation() const;
    void PutMode(long mode);
    long GetMode() const;
    long GetState() const;
    std::string GetConnectionString() const;

    HRESULT Open(const _bstr_t& connection, const _bstr_t& user, const _bstr_t& password, long options);
    void Close();
    // Runs a statement; the records-affected count goes into `recordsAffected` (VT_I4) when it is given. With
    // adExecuteNoRecords the result is an empty reference.
    Ref<Recordset> Execute(const _bstr_t& text, VARIANT* recordsAffected, long options);
    // The new nesting level (1); a transaction already open raises an error.
    long BeginTrans();
    HRESULT CommitTrans();
    HRESULT RollbackTrans();
    // adSchemaTables and adSchemaColumns, with ADO's column names; restrictions are an array of texts or missing.
    Ref<Recordset> OpenSchema(long schema, const _variant_t& restrictions, const _variant_t& schemaId);

    ConnectionState& State() const { return *m_state; }

private:
    std::unique_ptr<ConnectionState> m_state;
};

class PAVLET_API Parameter {
public:
    static Ref<Parameter> Create();
    Parameter();
    ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    void PutName(const _bstr_t& name);
    _bstr_t GetName() const;
    void PutType(long type);
    long GetType() const;
    void PutDirection(long direction);
    long GetDirection() const;
    void PutSize(long size);
    long GetSize() const;
    void PutPrecision(BYTE precision);
    BYTE GetPrecision() const;
    void PutNumericScale(BYTE scale);
    BYTE GetNumericScale() const;
    void PutValue(const _variant_t& value);
    _variant_t GetValue() const;
    const VARIANT& Value() const { return m_value; }

private:
    std::string m_name;
    long m_type = adEmpty;
    long m_direction = adParamInput;
    long m_size = 0;
    BYTE m_precision = 0;
    BYTE m_scale = 0;
    _variant_t m_value;
};

class PAVLET_API Parameters {
public:
    long GetCount() const { return static_cast<long>(m_items.size()); }
    void Append(const Ref<Parameter>& parameter);
    // By 0-based position (a number) or by name; an unknown one raises adErrItemNotFound.
    void Delete(const _variant_t& index);
    Ref<Parameter> GetItem(const _variant_t& index) const;
    const std::vector<Ref<Parameter>>& Items() const { return m_items; }

private:
    size_t IndexOf(const _variant_t& index) const;
    std::vector<Ref<Parameter>> m_items;
};

class PAVLET_API Command {
public:
    static Ref<Command> Create();
    Command();
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void PutActiveConnection(const Ref<Connection>& connection);
    Ref<Connection> GetActiveConnection() const { return m_connection; }
    void PutCommandText(const _bstr_t& text);
    _bstr_t GetCommandText() const;
    void PutCommandType(long type);
    long GetCommandType() const { return m_type; }
    void PutCommandTimeout(long seconds) { m_timeout = seconds; }
    long GetCommandTimeout() const { return m_timeout; }
    // With named parameters on, parameters are matched to a procedure's by name, and a text may use @name or :name
    // placeholders; otherwise they bind in their order to "?" placeholders.
    void PutNamedParameters(bool on) { m_named = on; }
    bool GetNamedParameters() const { return m_named; }
    long GetState() const { return adStateClosed; }
    Parameters* GetParameters() { return &m_parameters; }
    Ref<Parameter> CreateParameter(const _bstr_t& name, long type, long direction, long size, const _variant_t& value);
    // Runs the command: every result is read, then output parameters are set. The recordset holds the first result
    // and moves to the others with NextRecordset; with adExecuteNoRecords it is an empty reference.
    Ref<Recordset> Execute(VARIANT* recordsAffected, VARIANT* parameters, long options);

private:
    Ref<Connection> m_connection;
    std::string m_text;
    long m_type = adCmdText;
    long m_timeout = 30;
    bool m_named = false;
    Parameters m_parameters;
};

// A column of a recordset's current row. It lives as long as its recordset's current open result.
class PAVLET_API Field {
public:
    Field(RecordsetState* owner, size_t column) : m_owner(owner), m_column(column) {}

    _bstr_t GetName() const;
    const std::string& Name() const;  // ANSI
    long GetType() const;
    long GetDefinedSize() const;
    // The bytes of the current row's value; raises adErrNoCurrentRecord without one.
    long GetActualSize() const;
    long GetAttributes() const;
    BYTE GetPrecision() const;
    BYTE GetNumericScale() const;
    _variant_t GetValue() const;
    const VARIANT& Value() const;  // the stored value, valid until the row changes
    _variant_t GetOriginalValue() const;
    // Writes take effect in an edit (AddNew, or a change to the current row) and reach the source at Update.
    void PutValue(const _variant_t& value);
    // Successive pieces of a long text (VT_BSTR) or binary value (a byte array) from where the last piece ended;
    // moving to another row or field starts again. An empty value once the end is passed.
    _variant_t GetChunk(long length);
    void AppendChunk(const _variant_t& data);

private:
    RecordsetState* m_owner;
    size_t m_column;
};

class PAVLET_API Fields {
public:
    explicit Fields(RecordsetState* owner) : m_owner(owner) {}
    long GetCount() const;
    // By 0-based position (a number) or by name, ignoring case; an unknown one raises adErrItemNotFound.
    Field* GetItem(const _variant_t& index) const;
    Field* GetItem(const char* name) const;
    Field* GetItem(long position) const;

private:
    RecordsetState* m_owner;
};

class PAVLET_API Recordset {
public:
    static Ref<Recordset> Create();
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // The source is a statement, a table or procedure name, or with adCmdFile the path of a file written by Save
    // (the connection is then the text "Provider=MSPersist;"). The connection is a VT_DISPATCH-free reference.
    HRESULT Open(const _variant_t& source, const Ref<Connection>& connection, long cursorType, long lockType,
                 long options);
    HRESULT OpenFile(const _bstr_t& path, long lockType);
    void Close();
    long GetState() const;
    void PutCursorType(long type);
    long GetCursorType() const;
    void PutCursorLocation(long location);
    void PutLockType(long type);
    long GetLockType() const;
    Fields* GetFields() const;

    bool IsEOF() const;
    bool IsBOF() const;
    VARIANT_BOOL GetEOF() const { return IsEOF() ? VARIANT_TRUE : VARIANT_FALSE; }
    VARIANT_BOOL GetBOF() const { return IsBOF() ? VARIANT_TRUE : VARIANT_FALSE; }
    long GetRecordCount() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(long rows);
    long GetAbsolutePosition() const;
    void PutAbsolutePosition(long position);
    long GetPageSize() const;
    void PutPageSize(long size);
    long GetPageCount() const;
    long GetAbsolutePage() const;
    void PutAbsolutePage(long page);
    _variant_t GetBookmark() const;
    void PutBookmark(const _variant_t& bookmark);

    // ADO's criteria grammar: "field op value" with =, <>, <, >, <=, >= or LIKE ('*' or '%' at either end); texts
    // in single quotes, dates between '#'. Moves to the match, or past the end (or before the start).
    void Find(const _bstr_t& criteria, long skip, long direction, const _variant_t& start);
    // Criteria joined with AND and OR, with parentheses; "" or 0 removes the filter.
    void PutFilter(const _variant_t& filter);
    _variant_t GetFilter() const;
    // "field [ASC|DESC], ..."; "" restores the order of the source.
    void PutSort(const _bstr_t& sort);
    _bstr_t GetSort() const;

    // An edit in progress belongs to its row: every move saves it first as Update does (sent at once, or kept
    // pending in a batch), and a move whose save fails raises before the position changes.
    HRESULT AddNew(const _variant_t& fields = _variant_t(), const _variant_t& values = _variant_t());
    HRESULT Update(const _variant_t& fields = _variant_t(), const _variant_t& values = _variant_t());
    void CancelUpdate();
    HRESULT UpdateBatch(long affect);
    void CancelBatch(long affect);
    HRESULT Delete(long affect);
    void Requery(long options);
    Ref<Recordset> Clone(long lockType);
    // The next result of the command, or an empty reference after the last one.
    Ref<Recordset> NextRecordset(VARIANT* recordsAffected);
    HRESULT Save(const _variant_t& destination, long format);
    // Rows from the current one as text; null values as `nullText`.
    _bstr_t GetString(long format, long rows, const _bstr_t& columnDelimiter, const _bstr_t& rowDelimiter,
                      const _bstr_t& nullText);

    RecordsetState& State() const { return *m_state; }

private:
    std::unique_ptr<RecordsetState> m_state;
};

// Error codes of the provider, as ADO defines them.
inline constexpr HRESULT kErrInvalidArgument = static_cast<HRESULT>(0x800A0BB9);
inline constexpr HRESULT kErrNoCurrentRecord = static_cast<HRESULT>(0x800A0BCD);
inline constexpr HRESULT kErrIllegalOperation = static_cast<HRESULT>(0x800A0C93);
inline constexpr HRESULT kErrFeatureNotAvailable = static_cast<HRESULT>(0x800A0CB3);
inline constexpr HRESULT kErrItemNotFound = static_cast<HRESULT>(0x800A0CC1);
inline constexpr HRESULT kErrDataConversion = static_cast<HRESULT>(0x800A0D5D);
inline constexpr HRESULT kErrObjectClosed = static_cast<HRESULT>(0x800A0E78);
inline constexpr HRESULT kErrObjectOpen = static_cast<HRESULT>(0x800A0E79);
inline constexpr HRESULT kErrProviderNotFound = static_cast<HRESULT>(0x800A0E7A);
inline constexpr HRESULT kErrInvalidConnection = static_cast<HRESULT>(0x800A0E7D);
inline constexpr HRESULT kErrInvalidTransaction = static_cast<HRESULT>(0x800A0CAE);
inline constexpr HRESULT kErrCommandText = static_cast<HRESULT>(0x80040E14);
inline constexpr HRESULT kErrIntegrity = static_cast<HRESULT>(0x80040E2F);
inline constexpr HRESULT kErrTimeout = static_cast<HRESULT>(0x80040E31);
inline constexpr HRESULT kErrAuthentication = static_cast<HRESULT>(0x80040E4D);
inline constexpr HRESULT kErrRowNotFound = static_cast<HRESULT>(0x80040E38);

}  // namespace pavlet::provider
