#include "win_app.h"

namespace {
CWinApp* g_application = nullptr;
}

CWinApp::CWinApp()
{
    g_application = this;
}

CWinApp::~CWinApp()
{
    if (g_application == this)
        g_application = nullptr;
}

int RunApplication()
{
    // Nothing reads the exit status of a one-shot application, whatever InitInstance says.
    if (g_application)
        g_application->InitInstance();
    return 0;
}

HINSTANCE ResourceModule()
{
    return GetModuleHandleA(nullptr);
}
