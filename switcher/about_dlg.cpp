/*
 * Binds the dialog to its About template; CDialog does the rest.
 */
#include "about_dlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg(HWND parent) : CDialog(IDD_ABOUTBOX, parent) {}
