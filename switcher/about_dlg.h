#pragma once

#include "dlgapp/dialog.h"

// The About box, reachable from the switch window's system menu.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(HWND parent = nullptr);
};
