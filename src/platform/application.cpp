#include "pavlet/platform/application.h"

#include <atomic>

namespace {

std::atomic<CWinApp*> g_application{nullptr};

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
    g_application.store(this);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    g_application.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

CWinApp* AfxGetApp() {
    return g_application.load();
}

BOOL AfxWinInit(HINSTANCE instance) {
    CWinApp* application = AfxGetApp();
    if (!application) return FALSE;
    application->m_hInstance = instance;
    return TRUE;
}
