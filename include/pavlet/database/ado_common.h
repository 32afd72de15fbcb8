#pragma once

// What every database wrapper shares: the holders of the provider objects, the exception class for hosts that want
// exceptions, and the process-wide message-box flag. The wrappers record failures in a last-error triple (code,
// report, description) instead of throwing; each wrapper object belongs to the thread that created it.

#include "pavlet/database/provider/provider.h"
#include "pavlet/platform/classlib.h"

// Each holds one counted reference to a provider object, or none; using an empty one raises E_POINTER.
using __ADOCONNECTION = pavlet::provider::Ref<pavlet::provider::Connection>;
using __ADORECORDSET = pavlet::provider::Ref<pavlet::provider::Recordset>;
using __ADOCOMMAND = pavlet::provider::Ref<pavlet::provider::Command>;
using __ADOPARAMETER = pavlet::provider::Ref<pavlet::provider::Parameter>;

// Thrown (as a pointer) only by adoThrowADOException; the catcher frees it with Delete.
class PAVLET_API CADOException : public CException {
public:
    CADOException(int code = 0, const char* text = "");
    ~CADOException() override;

    const CRuntimeClass* GetRuntimeClass() const override;
    // 0 for the code 0, else 1.
    static int GetError(int code) { return code == 0 ? 0 : 1; }
    int GetErrorCode() const { return m_nCode; }
    const char* GetErrorText() const { return m_strText; }

    static const CRuntimeClass classCADOException;

protected:
    int m_nCode;
    CString m_strText;
};

// Creates a CADOException on the heap and throws the pointer.
[[noreturn]] PAVLET_API void adoThrowADOException(int code, CString text);
// Stores the flag (1 at start); nothing in the library shows a box on a database error.
PAVLET_API void adoEnableADOExceptionMessageBox(int flag);

namespace pavlet {

// The library's own error code.
inline constexpr DWORD kAdoUserError = 7000;

// The report of a caught error under the class's heading:
// "<heading> Error\n\tCode=%08lx\n\tCode meaning=%s\n\tSource=%s\n\tDescription=%s\n".
PAVLET_INTERNAL_API CString ComErrorReport(const char* heading, const _com_error& error);

// A wrapper's last-error triple.
struct PAVLET_API AdoLastError {
    DWORD code = 0;
    CString exception;  // the report
    CString text;       // the provider's description, or the library's own message

    // Records a caught error: `prefix` goes before the report.
    void Record(const char* heading, const _com_error& error, const char* prefix = "");
};

}  // namespace pavlet
