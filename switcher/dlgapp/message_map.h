#pragma once

#include <windows.h>

#include <cstddef>

class CDialog;

// One message routed to one handler of a dialog class.
struct MessageMapEntry {
    UINT message;
    LRESULT (*handler)(CDialog& dialog, WPARAM wParam, LPARAM lParam);
};

// A dialog class's routing table: its messages in the order they are looked up.
struct MessageMap {
    const MessageMapEntry* entries;
    size_t count;
};

template <size_t N>
constexpr MessageMap MakeMessageMap(const MessageMapEntry (&entries)[N])
{
    return MessageMap{entries, N};
}

// Entry point for a member handler: Route<CMyDlg, &CMyDlg::OnTimer>.
template <class Dialog, LRESULT (Dialog::*Handler)(WPARAM, LPARAM)>
LRESULT Route(CDialog& dialog, WPARAM wParam, LPARAM lParam)
{
    return (static_cast<Dialog&>(dialog).*Handler)(wParam, lParam);
}
