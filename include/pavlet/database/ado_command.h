#pragma once

// CADOCommand: a command on a CADODatabase's connection, with its text, type, time-out and parameters; Execute
// returns only the count of records affected (CADORecordset::Execute reads the rows). CADOParameter and its
// subclasses wrap one parameter with typed setters and getters; the subclasses append themselves to a command when
// constructed. Objects belong to the thread of their database.

#include "pavlet/database/ado_common.h"

class CADODatabase;
class CADOParameter;

class PAVLET_API CADOCommand {
public:
    // ADO's CommandTypeEnum.
    enum eAdoCommandType {
        typeCmdText = 1,
        typeCmdTable = 2,
        typeCmdTableDirect = 512,
        typeCmdStoredProc = 4,
        typeCmdUnknown = 8,
        typeCmdFile = 256
    };
    // ADO's DataTypeEnum and ParameterDirectionEnum, as the parameter members take them.
    enum eAdoDataTypeEnum {
        adEmpty = 0,
        adSmallInt = 2,
        adInteger = 3,
        adSingle = 4,
        adDouble = 5,
        adCurrency = 6,
        adDate = 7,
        adBSTR = 8,
        adBoolean = 11,
        adVariant = 12,
        adDecimal = 14,
        adTinyInt = 16,
        adUnsignedTinyInt = 17,
        adBigInt = 20,
        adGUID = 72,
        adBinary = 128,
        adChar = 129,
        adWChar = 130,
        adNumeric = 131,
        adDBTimeStamp = 135,
        adVarChar = 200,
        adLongVarChar = 201,
        adVarWChar = 202,
        adLongVarWChar = 203,
        adVarBinary = 204,
        adLongVarBinary = 205
    };
    enum eAdoParameterDirection {
        paramUnknown = 0,
        paramInput = 1,
        paramOutput = 2,
        paramInputOutput = 3,
        paramReturnValue = 4
    };

    // Guarded: a failure is recorded in the new command.
    CADOCommand(CADODatabase* database, const char* text = "", eAdoCommandType type = typeCmdStoredProc);
    virtual ~CADOCommand();
    CADOCommand(const CADOCommand&) = delete;
    CADOCommand& operator=(const CADOCommand&) = delete;

    void SetText(const char* text);
    const char* GetText() const { return m_strCommandText; }
    void SetType(eAdoCommandType type);
    eAdoCommandType GetType() const { return m_nCommandType; }
    void SetTimeout(long seconds);
    void SetNamedParameters(BOOL on);
    int GetNamedParameters();  // -1 when on
    long GetState();

    BOOL AddParameter(CADOParameter* parameter);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      const _variant_t& value, int precision = 0, int scale = 0);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      const char* value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size, char value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      short value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size, int value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size, long value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      LONGLONG value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      const tagCY& value);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      double value, int precision, int scale);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      const COleDateTime& value);
    // A byte array of exactly `size` elements: the data, cut or padded with zeros.
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      const unsigned char* data, long length);
    BOOL AddParameter(const char* name, eAdoDataTypeEnum type, eAdoParameterDirection direction, long size,
                      CByteArray bytes);

    BOOL AddInputParameter(const char* name);
    BOOL AddInputParameter(const char* name, const char* value);
    BOOL AddInputParameter(const char* name, char value);
    BOOL AddInputParameter(const char* name, short value);
    BOOL AddInputParameter(const char* name, int value);
    BOOL AddInputParameter(const char* name, long value);
    BOOL AddInputParameter(const char* name, LONGLONG value);
    BOOL AddInputParameter(const char* name, const tagCY& value);
    BOOL AddInputParameter(const char* name, const unsigned char* data, long length);
    BOOL AddInputParameter(const char* name, double value, int precision, int scale);
    BOOL AddInputParameter(const char* name, const COleDateTime& value);
    BOOL AddInputParameter(const char* name, const _variant_t& value, int precision, int scale);
    BOOL AddInputParameter(const char* name, CByteArray& bytes);

    BOOL DelParameter(long index);
    BOOL ResetParameter();
    BOOL Execute();
    int GetRecordsAffected() const { return m_nRecordsAffected; }
    __ADOCOMMAND* GetCommand() const { return m_pCommand; }
    __ADORECORDSET* GetRecordset() const { return m_pRecordset; }

    DWORD GetLastError() const { return m_error.code; }
    const char* GetLastException() const { return m_error.exception; }
    const char* GetLastErrorStr() const { return m_error.text; }
    void SetLastErrorStr(const char* text) { m_error.text = text; }

protected:
    void dump_com_error(const _com_error& error);

private:
    __ADORECORDSET* m_pRecordset = nullptr;
    __ADOCOMMAND* m_pCommand;
    eAdoCommandType m_nCommandType;
    int m_nRecordsAffected = 0;
    CString m_strCommandText;
    pavlet::AdoLastError m_error;
};

class PAVLET_API CADOParameter {
public:
    using eAdoDataTypeEnum = CADOCommand::eAdoDataTypeEnum;
    using eAdoParameterDirection = CADOCommand::eAdoParameterDirection;

    // Unguarded: a failure to make the parameter leaves as `_com_error`.
    CADOParameter(eAdoDataTypeEnum type, long size = 0, eAdoParameterDirection direction = CADOCommand::paramInput,
                  const char* name = nullptr);
    virtual ~CADOParameter();
    CADOParameter(const CADOParameter&) = delete;
    CADOParameter& operator=(const CADOParameter&) = delete;

    BOOL SetValue(char value);
    BOOL SetValue(short value);
    BOOL SetValue(int value);
    BOOL SetValue(long value);
    BOOL SetValue(LONGLONG value);
    BOOL SetValue(const tagCY& value);
    BOOL SetValue(double value);
    // An exact decimal: the value times 10^scale, truncated, in all 96 bits of the magnitude.
    BOOL SetValue(double value, short scale);
    BOOL SetValue(const char* value);
    BOOL SetValue(const COleDateTime& value);
    BOOL SetValue(const _variant_t& value);
    BOOL SetValue(CByteArray& value);

    BOOL GetValue(char& value);
    BOOL GetValue(short& value);
    BOOL GetValue(int& value);
    BOOL GetValue(long& value);
    BOOL GetValue(LONGLONG& value);
    BOOL GetValue(double& value);
    BOOL GetValue(tagCY& value);
    BOOL GetValue(CString& value, const char* dateFormat = nullptr);
    BOOL GetValue(char* buffer, ULONG size, const char* dateFormat = nullptr);
    BOOL GetValue(COleDateTime& value);
    BOOL GetValue(_variant_t& value);
    BOOL GetValue(CByteArray& value);

    void SetPrecision(int precision);
    void SetScale(int scale);
    int GetPrecision();
    int GetScale();
    void SetName(const char* name) { m_strName = name; }
    const char* GetName() const { return m_strName; }
    eAdoDataTypeEnum GetType() const { return m_nType; }
    long GetSize() const { return m_nSize; }
    __ADOPARAMETER* GetParameter() const { return m_pParameter; }

    const char* GetLastException() const { return m_error.exception; }
    const char* GetLastErrorStr() const { return m_error.text; }

protected:
    void dump_com_error(const _com_error& error);
    BOOL Store(const _variant_t& value, long sizeWhenUnset);
    bool ReadValue(_variant_t* value);
    // What the result-reading subclasses hand back: the value as an int (0 when it cannot be read), or as a text
    // kept in `result`.
    int ResultAsInteger();
    const char* ResultAsString(CString& result);

    __ADOPARAMETER* m_pParameter;
    CString m_strName;
    eAdoDataTypeEnum m_nType;
    long m_nSize;
    pavlet::AdoLastError m_error;
};

class PAVLET_API CADOInputParameter : public CADOParameter {
public:
    CADOInputParameter(CADOCommand* command, const char* name, const char* value);
    CADOInputParameter(CADOCommand* command, const char* name, char value);
    CADOInputParameter(CADOCommand* command, const char* name, short value);
    CADOInputParameter(CADOCommand* command, const char* name, int value);
    CADOInputParameter(CADOCommand* command, const char* name, long value);
    CADOInputParameter(CADOCommand* command, const char* name, LONGLONG value);
    CADOInputParameter(CADOCommand* command, const char* name, const tagCY& value);
    CADOInputParameter(CADOCommand* command, const char* name, const unsigned char* data, long length);
    CADOInputParameter(CADOCommand* command, const char* name, double value, int precision, int scale);
    CADOInputParameter(CADOCommand* command, const char* name, const COleDateTime& value);
    CADOInputParameter(CADOCommand* command, const char* name, const _variant_t& value, int precision, int scale);
};

class PAVLET_API CADOOutputParameter : public CADOParameter {
public:
    CADOOutputParameter(CADOCommand* command, const char* name, eAdoDataTypeEnum type, long size);
    CADOOutputParameter(CADOCommand* command, eAdoDataTypeEnum type, long size);
    int GetReturnAsInteger();
    // Valid until the next call or the object's end.
    const char* GetReturnAsString();

private:
    CString m_strResult;
};

class PAVLET_API CADOReturnParameter : public CADOParameter {
public:
    explicit CADOReturnParameter(CADOCommand* command);
    int GetReturnAsInteger();
    const char* GetReturnAsString();

private:
    CString m_strResult;
};

class PAVLET_API CADOReturnValue : public CADOParameter {
public:
    explicit CADOReturnValue(CADOCommand* command);
    int GetReturn();
};
