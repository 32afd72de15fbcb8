#pragma once

// CADORecordset: one recordset on a CADODatabase. A host opens it from a query, a table, a stored procedure, a
// command or a saved XML file, moves through its rows, reads and writes fields by name or position in its own types,
// searches, filters, sorts, saves, and edits rows singly or in batches. Values written take effect only between
// AddNew or Edit and Update. Any move (a Find, a filter, a sort and GetString included) saves an edit in progress
// first, as Update would, and ends it; a move whose save fails raises the error and stays on the row. Guarded
// operations record a provider error in the last-error triple and return their failure value; unguarded ones let
// `_com_error` reach the caller. The object belongs to its database's thread.

#include "pavlet/database/ado_common.h"

class CADODatabase;
class CADOCommand;

#pragma pack(push, 1)
// The description of a field that GetFieldInfo fills.
struct tagADOFIELDINFO {
    char m_strName[31];
    int32_t m_nType;
    int32_t m_lSize;  // bytes of the value in the current row; 0 past the last row
    int32_t m_lDefinedSize;
    int32_t m_lAttributes;
    BYTE m_reserved[14];
};
#pragma pack(pop)
static_assert(sizeof(tagADOFIELDINFO) == 61, "tagADOFIELDINFO is byte-packed");

// A host's binding of its own members to a recordset's fields: each entry names a field by its 1-based position and
// points at the member that holds its value, and at a long that receives 1 for a null value and 0 for any other
// (or at nothing). The recordset fills the members whenever it moves, and AddNew(binding) adds a row from them.
class PAVLET_API CADORecordBinding {
public:
    enum BindType { kInteger, kDouble, kText, kDate };
    struct Entry {
        long ordinal;
        BindType type;
        void* value;   // a long, a double, a char buffer or a COleDateTime
        size_t size;   // bytes of a text buffer, its terminator included
        long* status;  // may be null
    };
    virtual ~CADORecordBinding() = default;
    // The entries, valid while the object lives.
    virtual const Entry* GetBindingEntries(size_t* count) = 0;
};

class PAVLET_API CADORecordset {
public:
    enum eAdoOpenEnum { openUnknown = 0, openQuery = 1, openTable = 2, openStoredProc = 3 };
    enum eAdoLockTypeEnum {
        lockUnspecified = -1,
        lockReadOnly = 1,
        lockPessimistic = 2,
        lockOptimistic = 3,
        lockBatchOptimistic = 4
    };
    enum eAdoCursorTypeEnum {
        openUnspecified = -1,
        openForwardOnly = 0,
        openKeyset = 1,
        openDynamic = 2,
        openStatic = 3
    };
    enum eAdoSchemaEnum { schemaColumns = 4, schemaTables = 20 };
    enum eAdoPositionEnum { positionUnknown = -1, positionBOF = -2, positionEOF = -3 };
    enum eAdoAffectEnum { affectCurrent = 1, affectGroup = 2, affectAll = 3, affectAllChapters = 4 };
    enum eAdoSearchEnum { searchForward = 1, searchBackward = -1 };

    CADORecordset();
    explicit CADORecordset(CADODatabase* database);
    explicit CADORecordset(__ADORECORDSET* recordset);
    virtual ~CADORecordset();
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    BOOL Open(__ADOCONNECTION* connection, const char* query = "", eAdoOpenEnum option = openUnknown,
              eAdoLockTypeEnum lockType = lockUnspecified, eAdoCursorTypeEnum cursorType = openUnspecified);
    BOOL Open(const char* query = "", eAdoOpenEnum option = openUnknown, eAdoLockTypeEnum lockType = lockUnspecified,
              eAdoCursorTypeEnum cursorType = openUnspecified);
    BOOL OpenSchema(eAdoSchemaEnum schema, const char* schemaId = "");
    BOOL Execute(CADOCommand* command);
    BOOL Requery();
    BOOL Clone(CADORecordset& target);
    void Close();
    __ADORECORDSET* NextRecordset();
    BOOL IsOpen();
    BOOL IsConnectionOpen();
    BOOL IsRecordValid() const { return *m_pRecordset ? TRUE : FALSE; }
    __ADORECORDSET* GetRecordset() const { return m_pRecordset; }
    __ADOCONNECTION* GetActiveConnection() const { return m_pConnection; }
    const char* GetQuery() const { return m_strQuery; }
    void SetQuery(const char* query) { m_strQuery = query; }
    BOOL RecordBinding(CADORecordBinding& binding);
    int GetRecordsAffected() const { return m_nRecordsAffected; }
    DWORD GetLastError() const { return m_error.code; }
    const char* GetLastException() const { return m_error.exception; }
    const char* GetLastErrorStr() const { return m_error.text; }
    long GetFieldCount();
    unsigned long GetRecordCount();
    BOOL GetFieldInfo(const char* field, tagADOFIELDINFO* info);
    BOOL GetFieldInfo(int field, tagADOFIELDINFO* info);

    BOOL IsEof();
    BOOL IsEOF() { return IsEof(); }
    BOOL IsBof();
    BOOL IsBOF() { return IsBof(); }
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    long GetAbsolutePage();
    void SetAbsolutePage(int page);
    long GetPageCount();
    long GetPageSize();
    void SetPageSize(int size);
    long GetAbsolutePosition();
    void SetAbsolutePosition(int position);
    int GetLockType();
    void SetLockType(eAdoLockTypeEnum type);
    int GetCursorType();
    void SetCursorType(eAdoCursorTypeEnum type);

    BOOL AddNew();
    BOOL AddNew(CADORecordBinding& binding);
    void Edit() { m_nEditStatus = kEditing; }
    void MoveFirstAndEdit();
    BOOL Update();
    void CancelUpdate();
    // Sends every pending change, also when no edit is in progress.
    BOOL UpdateBatch(eAdoAffectEnum affect = affectAll);
    void CancelBatch(eAdoAffectEnum affect = affectAll);
    BOOL Delete();

    // Typed reads of the current row, by name or 0-based position. Guarded.
#define PAV_FIELD_READERS(Field)                                                                               \
    BOOL GetFieldValue(Field field, BYTE& value);                                                              \
    BOOL GetFieldValue(Field field, int& value);                                                               \
    BOOL GetFieldValue(Field field, long& value);                                                              \
    BOOL GetFieldValue(Field field, unsigned long& value);                                                     \
    BOOL GetFieldValue(Field field, LONGLONG& value);                                                          \
    BOOL GetFieldValue(Field field, ULONGLONG& value);                                                         \
    BOOL GetFieldValue(Field field, tagCY& value);                                                             \
    BOOL GetFieldValue(Field field, float& value);                                                             \
    BOOL GetFieldValue(Field field, double& value);                                                            \
    BOOL GetFieldValue(Field field, CString& value, const char* dateFormat = nullptr);                         \
    BOOL GetFieldValueNoTrim(Field field, CString& value, const char* dateFormat = nullptr);                   \
    BOOL GetFieldValue(Field field, char* buffer, unsigned long size, const char* dateFormat = nullptr);       \
    BOOL GetFieldValueNoTrim(Field field, char* buffer, unsigned long size, const char* dateFormat = nullptr); \
    BOOL GetFieldValue(Field field, COleDateTime& value);                                                      \
    BOOL GetFieldValue(Field field, bool& value);                                                              \
    BOOL GetFieldValue(Field field, COleCurrency& value);                                                      \
    BOOL GetFieldValue(Field field, CByteArray& value);                                                        \
    BOOL GetFieldValue(Field field, _variant_t& value);                                                        \
    BOOL IsFieldNull(Field field);                                                                             \
    BOOL IsFieldEmpty(Field field);                                                                            \
    BOOL SetFieldEmpty(Field field);                                                                           \
    BOOL SetFieldValue(Field field, int value);                                                                \
    BOOL SetFieldValue(Field field, long value);                                                               \
    BOOL SetFieldValue(Field field, unsigned long value);                                                      \
    BOOL SetFieldValue(Field field, LONGLONG value);                                                           \
    BOOL SetFieldValue(Field field, ULONGLONG value);                                                          \
    BOOL SetFieldValue(Field field, const tagCY& value);                                                       \
    BOOL SetFieldValue(Field field, float value);                                                              \
    BOOL SetFieldValue(Field field, double value);                                                             \
    BOOL SetFieldValue(Field field, const char* value);                                                        \
    BOOL SetFieldValue(Field field, const COleDateTime& value);                                                \
    BOOL SetFieldValue(Field field, bool value);                                                               \
    BOOL SetFieldValue(Field field, const COleCurrency& value);                                                \
    BOOL SetFieldValue(Field field, const _variant_t& value);                                                  \
    BOOL GetChunk(Field field, CString& value);                                                                \
    BOOL GetChunk(Field field, void* buffer);                                                                  \
    BOOL AppendChunk(Field field, const void* data, unsigned int length);
    PAV_FIELD_READERS(const char*)
    PAV_FIELD_READERS(int)
#undef PAV_FIELD_READERS

    // Searches with ADO's criteria: "field op value". Unguarded; FALSE when nothing matches.
    BOOL Find(const char* criteria, eAdoSearchEnum direction = searchForward);
    BOOL FindFirst(const char* criteria);
    BOOL FindNext();
    void GetBookmark();
    BOOL SetBookmark();
    BOOL SetFilter(const char* filter);
    BOOL SetSort(const char* sort);
    BOOL OpenXML(const char* path);
    BOOL SaveAsXML(const char* path);
    // The rows from the current one as text; null values as `nullText`. Unguarded.
    void GetString(CString& out, const char* columnDelimiter = "", const char* rowDelimiter = "",
                   const char* nullText = "", long rows = 0);

protected:
    enum EditStatus { kNoEdit = 0, kAdding = 1, kEditing = 2 };

    void dump_com_error(const _com_error& error);
    BOOL PutFieldValue(const char* field, const _variant_t& value);
    BOOL PutFieldValue(const _variant_t& field, const _variant_t& value);

private:
    pavlet::provider::Field* FieldOf(const char* name);
    pavlet::provider::Field* FieldOf(int position);
    template <typename Address, typename Read>
    BOOL Read(Address field, Read read);
    template <typename Address>
    BOOL ReadChunkText(Address field, CString& value);
    template <typename Address>
    BOOL ReadChunkBytes(Address field, void* buffer);
    template <typename Address>
    BOOL Append(Address field, const void* data, unsigned int length);
    void Moved();
    void RefreshBinding();
    BOOL ReadInfo(pavlet::provider::Field* field, tagADOFIELDINFO* info);

    __ADORECORDSET* m_pRecordset;
    __ADOCOMMAND* m_pCommand;
    __ADOCONNECTION* m_pConnection;
    int m_nSearchDirection = searchForward;
    CString m_strFind;
    _variant_t m_varBookFind;
    _variant_t m_varBookmark;
    int m_nEditStatus = kNoEdit;
    int m_nRecordsAffected = 0;
    pavlet::AdoLastError m_error;
    CADORecordBinding* m_pRecBinding = nullptr;
    CString m_strQuery;
};
