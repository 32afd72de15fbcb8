// The library's application object and what its start-up and shut-down do.

#include "pavlet/foundation/resource_strings.h"
#include "pavlet/platform/application.h"
#include "pavlet/platform/own_module.h"

namespace {

constexpr UINT kStringBudget = 10240;

class CModuleApp : public CWinApp {
public:
    CModuleApp() = default;
    ~CModuleApp() override = default;

    BOOL InitInstance() override {
        if (!CWinApp::InitInstance()) return FALSE;
        SetGlobalResStringTable(&m_strings, m_hInstance, kStringBudget);
        return TRUE;
    }

    int ExitInstance() override {
        SetGlobalResStringTable(nullptr, nullptr, 0);
        return CWinApp::ExitInstance();
    }

private:
    TResStringTable m_strings;
};

// Both objects are defined in this order in one file, so that the application exists before its start-up runs and
// is destroyed only after its shut-down.
CModuleApp theApp;

struct ModuleEntry {
    ModuleEntry() {
        // As the class library's start-up of a DLL does: the module first, then the application's own start-up.
        if (AfxWinInit(pavlet::LibraryModule()) && !theApp.InitInstance()) theApp.ExitInstance();
    }
    ~ModuleEntry() { theApp.ExitInstance(); }
} theEntry;

}  // namespace
