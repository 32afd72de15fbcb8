#pragma once

// The class library's application object, as far as the library's own start-up uses it: the library has exactly one,
// created when it is loaded; InitInstance runs once its static objects exist, ExitInstance when it is unloaded.

#include "pavlet/platform/system.h"

class PAVLET_API CWinApp {
public:
    // The name may be null; the object is then nameless.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Whether start-up succeeded. The base does nothing and succeeds.
    virtual BOOL InitInstance();
    // The exit code. The base does nothing and returns 0.
    virtual int ExitInstance();

    const char* m_pszAppName;
    HINSTANCE m_hInstance = nullptr;  // the module that the object belongs to
};

// The library's application object, or null before it is constructed and after it is destroyed.
PAVLET_API CWinApp* AfxGetApp();

// Readies the application object for the module it belongs to, before its InitInstance runs. False without one.
PAVLET_API BOOL AfxWinInit(HINSTANCE instance);
