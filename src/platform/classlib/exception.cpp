// CObject's class information and CException.

#include "pavlet/platform/classlib/exception.h"

#include "pavlet/platform/messages.h"

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};
const CRuntimeClass CException::classCException = {"CException", sizeof(CException), 0xFFFF, nullptr,
                                                   &CObject::classCObject};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* type = this; type; type = type->m_pBaseClass) {
        if (type == base) return true;
    }
    return false;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* type) const {
    return GetRuntimeClass()->IsDerivedFrom(type);
}

const CRuntimeClass* CException::GetRuntimeClass() const {
    return &classCException;
}

BOOL CException::GetErrorMessage(char* buffer, UINT size, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (buffer && size) buffer[0] = '\0';
    return FALSE;
}

int CException::ReportError(UINT type, const char* fallback) const {
    char text[512];
    const char* shown = GetErrorMessage(text, sizeof text) ? text : fallback ? fallback : "";
    return pavlet::ShowMessageBox(nullptr, shown, "", type);
}

void CException::Delete() {
    if (m_bAutoDelete) delete this;
}
