#pragma once

#include "message_map.h"

#include <windows.h>

// A modal dialog built from a dialog template in the program's resources.
class CDialog {
public:
    explicit CDialog(UINT templateId, HWND parent = nullptr);
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Creates the dialog and runs its modal loop; returns what EndDialog was given, or -1
    // when the dialog could not be created.
    INT_PTR DoModal();
    // Ends the modal loop once the current message has been handled.
    void EndDialog(int result);
    HWND GetSafeHwnd() const { return m_hWnd; }

protected:
    // Called once the dialog and its controls exist; the result is that of WM_INITDIALOG.
    virtual BOOL OnInitDialog();
    // The derived class's routing table; the base routes nothing.
    virtual const MessageMap& GetMessageMap() const;
    // Inside a handler: let the system's dialog procedure process the current message as
    // well, after the handler returns.
    void Default();

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    HWND parent_;
    bool passOn_ = false;
};
