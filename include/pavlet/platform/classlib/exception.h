#pragma once

// CObject's run-time class information and CException, the base of the class library's exceptions. An exception
// made with automatic deletion is freed by its catcher through Delete.

#include "pavlet/platform/system.h"

class CObject;

struct PAVLET_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                   // 0xFFFF for a class that cannot be stored
    CObject* (*m_pfnCreateObject)();  // null for a class with dynamic information only
    const CRuntimeClass* m_pBaseClass;

    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class PAVLET_API CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* type) const;
    virtual void AssertValid() const {}

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

class PAVLET_API CException : public CObject {
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}

    const CRuntimeClass* GetRuntimeClass() const override;
    // Copies the exception's text, cut to fit and terminated; FALSE when it has none (the base has none).
    virtual BOOL GetErrorMessage(char* buffer, UINT size, UINT* helpContext = nullptr) const;
    // Shows the text, or `fallback` when there is none, in a message box, and returns its result.
    virtual int ReportError(UINT type = MB_OK, const char* fallback = nullptr) const;
    // Frees the exception when it was made with automatic deletion.
    void Delete();

    static const CRuntimeClass classCException;

protected:
    BOOL m_bAutoDelete;
};
