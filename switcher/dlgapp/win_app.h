#pragma once

#include <windows.h>

// The application object. The program defines exactly one, as a global; its constructor
// makes it the application that WinMain runs.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The whole run of a one-shot application happens here. FALSE means there is nothing
    // left to do: the layer runs no message loop of its own and the process ends.
    virtual BOOL InitInstance() = 0;
};

// Runs the application object; returns the process exit status.
int RunApplication();

// The module that holds the dialog templates, strings and icons: the program itself.
HINSTANCE ResourceModule();
