/*
 * Runs one switch pass from a window that is never seen. Initialization shrinks the window, opens
 * the log and starts a one-second timer; the timer handler runs the pass, ends the dialog and
 * closes the log. The pass finds a drive, checks it and ejects it, stopping at the first step that
 * fails. Messages reach the handlers through the routing table, and a handler calls Default() to
 * let the system process the message too.
 */
#include "quelmo_dlg.h"

#include "about_dlg.h"
#include "dlgapp/win_app.h"
#include "resource.h"
#include "switch_log.h"

namespace {

constexpr UINT_PTR kSwitchTimerId = 1000;
constexpr UINT kSwitchDelayMs = 1000;
constexpr UINT kAboutCommand = 16;
constexpr int kMenuTextBytes = 256;

// A Windows directory that cannot be read, or only cut short, leaves no log path.
bool ReadSwitchLogPath(char (&path)[kPathBytes])
{
    char windowsDir[kPathBytes] = {};
    const UINT length = GetWindowsDirectoryA(windowsDir, kPathBytes);
    // Zero means failure; a length of kPathBytes or more is the size needed, not a count of copied
    // characters.
    if (length == 0 || length >= kPathBytes) {
        path[0] = '\0';
        return false;
    }
    return BuildSwitchLogPath(path, windowsDir);
}

class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return dc_; }

private:
    HWND window_;
    // Must stay declared before dc_: members initialize in declaration order, so the zeroing has
    // to precede the BeginPaint that fills it.
    PAINTSTRUCT paint_ = {};
    HDC dc_;
};

}  // namespace

CQuelmoDlg::CQuelmoDlg(HWND parent)
    : CDialog(IDD_QUELMO_DIALOG, parent),
      m_hIcon(LoadIconA(ResourceModule(), MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

const MessageMapEntry CQuelmoDlg::kMessageEntries[] = {
    {WM_SYSCOMMAND, &Route<CQuelmoDlg, &CQuelmoDlg::OnSysCommand>},
    {WM_PAINT, &Route<CQuelmoDlg, &CQuelmoDlg::OnPaint>},
    {WM_QUERYDRAGICON, &Route<CQuelmoDlg, &CQuelmoDlg::OnQueryDragIcon>},
    {WM_TIMER, &Route<CQuelmoDlg, &CQuelmoDlg::OnTimer>},
};
// Has to follow the entries' definition, because the header declares the array without the bound
// that MakeMessageMap deduces.
const MessageMap CQuelmoDlg::kMessageMap = MakeMessageMap(kMessageEntries);

const MessageMap& CQuelmoDlg::GetMessageMap() const
{
    return kMessageMap;
}

BOOL CQuelmoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    AddAboutItem();
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // The template is visible and an application window; as a tool window of no size it
    // shows neither on the screen nor in the taskbar.
    const LONG exStyle = GetWindowLongA(m_hWnd, GWL_EXSTYLE);
    SetWindowLongA(m_hWnd, GWL_EXSTYLE, (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE);

    // Without a log there is no switch pass: the window ends before it ever waits.
    if (!ReadSwitchLogPath(m_szLogPath) || !OpenSwitchLog(m_szLogPath)) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    WriteSwitchLog("entery the pravik.exe\n");
    SetTimer(m_hWnd, kSwitchTimerId, kSwitchDelayMs, nullptr);
    return TRUE;
}

void CQuelmoDlg::AddAboutItem()
{
    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    if (!systemMenu)
        return;
    char text[kMenuTextBytes] = {};
    // Loaded before anything is appended, so a missing text leaves no stray separator.
    if (LoadStringA(ResourceModule(), IDS_ABOUTBOX, text, kMenuTextBytes) <= 0)
        return;
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(systemMenu, MF_STRING, kAboutCommand, text);
}

LRESULT CQuelmoDlg::OnSysCommand(WPARAM command, LPARAM)
{
    // Windows uses the low four bits of a system command itself, so they are masked off. The id 16
    // (0x10) has them clear: 0x12 still matches.
    if ((command & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(nullptr);
        about.DoModal();
        return 0;
    }
    Default();
    return 0;
}

LRESULT CQuelmoDlg::OnPaint(WPARAM, LPARAM)
{
    if (!IsIconic(m_hWnd)) {
        Default();
        return 0;
    }
    PaintScope paint(m_hWnd);
    SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint.Dc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    // Centres the icon, rounding an odd gap up: client 37 and icon 32 give (5 + 1) / 2 = 3.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(paint.Dc(), x, y, m_hIcon);
    return 0;
}

LRESULT CQuelmoDlg::OnQueryDragIcon(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(m_hIcon);
}

LRESULT CQuelmoDlg::OnTimer(WPARAM timerId, LPARAM)
{
    if (timerId == kSwitchTimerId) {
        // A timer repeats until killed; stopping it first keeps the pass to one run.
        KillTimer(m_hWnd, kSwitchTimerId);
        RunSwitchPass();
        // Only marks the dialog for ending, so the log is still closed below.
        EndDialog(IDCANCEL);
        CloseSwitchLog();
    }
    Default();
    return 0;
}

void CQuelmoDlg::RunSwitchPass()
{
    char diskName[kPathBytes] = {};
    // Must come first: it sets the m_cDrive that both later steps use.
    if (!GetDiskName(diskName))
        return;
    WriteSwitchLog("find the GetDiskName\n");
    if (!CheckUsbStorage(m_cDrive))
        return;
    WriteSwitchLog("find the HalvernCDROM\n");
    EjectDisk(m_cDrive);
}
