// The error triple, CADOException and the process-wide flag.

#include "pavlet/database/ado_common.h"

namespace {
int gMessageBoxFlag = 1;
}

const CRuntimeClass CADOException::classCADOException = {"CADOException", 16, 0xFFFF, nullptr,
                                                         &CException::classCException};

CADOException::CADOException(int code, const char* text) : CException(TRUE), m_nCode(code), m_strText(text) {}

CADOException::~CADOException() = default;

const CRuntimeClass* CADOException::GetRuntimeClass() const {
    return &classCADOException;
}

void adoThrowADOException(int code, CString text) {
    throw new CADOException(code, text);
}

void adoEnableADOExceptionMessageBox(int flag) {
    gMessageBoxFlag = flag;
}

namespace pavlet {

CString ComErrorReport(const char* heading, const _com_error& error) {
    CString report;
    report.Format("%s Error\n\tCode=%08lx\n\tCode meaning=%s\n\tSource=%s\n\tDescription=%s\n", heading,
                  static_cast<DWORD>(error.Error()), error.ErrorMessage(), static_cast<const char*>(error.Source()),
                  static_cast<const char*>(error.Description()));
    return report;
}

void AdoLastError::Record(const char* heading, const _com_error& failure, const char* prefix) {
    code = static_cast<DWORD>(failure.Error());
    exception = CString(prefix) + ComErrorReport(heading, failure);
    text = static_cast<const char*>(failure.Description());
}

}  // namespace pavlet
