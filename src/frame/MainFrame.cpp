#include "frame/MainFrame.h"

#include "engine/RegistryWatch.h"
#include "engine/Settings.h"
#include "frame/FullScreen.h"
#include "framework/Dpi.h"
#include "framework/Handles.h"
#include "framework/WinApp.h"
#include "menuskin/MenuSkin.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "safety/LibraryLoad.h"
#include "settings/AutoModePage.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutsPage.h"

#include <wtsapi32.h>

#include <memory>
#include <utility>

namespace {

constexpr wchar_t kTitleSeparator[] = L" - ";

template <typename Fn> Fn ResolveExport(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// What a notification-area tooltip holds, its terminator left out.
constexpr size_t kTooltipLimit = 127;

// "Tavilo - Movie" for a mode 0..3; the title alone for anything else. With `program` (the
// file name of the program whose rule set the mode), "Tavilo - Movie (player.exe)", the name
// shortened with an ellipsis so that the closing parenthesis stays inside the tooltip.
CString TooltipForMode(int mode, const std::wstring& program = {}) {
    CString tip = LoadResourceString(IDS_APP_TITLE);
    if (mode >= 0 && mode < kModeCount) {
        tip += kTitleSeparator;
        tip += LoadResourceString(IDS_MODE_NORMAL + mode);
        if (!program.empty() && tip.size() + 4 < kTooltipLimit) {
            const size_t room = kTooltipLimit - tip.size() - 3; // " (" and ")"
            tip += L" (";
            if (program.size() <= room) {
                tip += program;
            } else {
                tip.append(program, 0, room - 1);
                tip += L'\u2026';
            }
            tip += L')';
        }
    }
    return tip;
}

CMainFrame::MessageFilterFn g_messageFilter = ::ChangeWindowMessageFilterEx;

// The session's lock and unlock, from a library that is not one of the known ones: loaded
// from the system folder when first asked for.
using WtsRegisterFn = BOOL(WINAPI*)(HWND, DWORD);
using WtsUnregisterFn = BOOL(WINAPI*)(HWND);

// The open context menu's record of how it was left, while its loop runs on this thread.
thread_local bool* t_menuEscaped = nullptr;

// The menu's modal loop hands each message it takes to the thread's message-filter hooks
// (MSGF_MENU) before acting on it. Esc closes the menu from the keyboard; any other key
// (Alt of Alt+Tab, the Windows key) or a mouse button goes on to something else. A menu
// closed by EndMenu, or because another window became active, takes no input at all.
LRESULT CALLBACK WatchMenuInput(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == MSGF_MENU && t_menuEscaped != nullptr) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        const bool button = (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MOUSELAST) ||
                            (msg.message >= WM_NCLBUTTONDOWN && msg.message <= WM_NCXBUTTONDBLCLK);
        if (key || button)
            *t_menuEscaped = msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

CMainFrame::MessageFilterFn CMainFrame::SetMessageFilterForTesting(MessageFilterFn fn) noexcept {
    return std::exchange(g_messageFilter, fn != nullptr ? fn : ::ChangeWindowMessageFilterEx);
}

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    // Deleted from inside the open context menu's loop: the tray handler must not go on.
    if (m_pMenuTracking != nullptr)
        m_pMenuTracking->frameDeleted = true;
    if (m_pDeletedUnderDialog != nullptr)
        *m_pDeletedUnderDialog = true;
    ReleaseMenuIcons();
    // A frame discarded before its window existed (engine loading failed) still holds the
    // library; the window's destruction frees it otherwise.
    if (m_hEngine != nullptr)
        ::FreeLibrary(m_hEngine);
}

bool CMainFrame::LoadModeEngine(DriverNotice& notice) {
    notice = DriverNotice::None;
    // Loaded by its bare file name from the program's folder, the system folders or PATH,
    // but never from the current directory: a copy planted there must never run.
    m_hEngine = LoadEngineLibrary();
    if (m_hEngine == nullptr)
        return false;

    m_pfnCheckLibraryReadyNow =
        ResolveExport<CheckLibraryReadyNowFn>(m_hEngine, "CheckLibraryReadyNow");
    if (m_pfnCheckLibraryReadyNow == nullptr)
        return false;
    m_nEngineStatus = m_pfnCheckLibraryReadyNow();

    if (m_nEngineStatus != kEngineReady) {
        CWinApp* app = AfxGetApp();
        UINT before = app->GetProfileInt(settings::kSectionSetting, settings::kErrorPopUp,
                                         settings::kErrorPopUpDefault);
        ReadinessOutcome outcome = EvaluateReadiness(m_nEngineStatus, before);
        for (int i = 0; i < outcome.writeCount; ++i)
            app->WriteProfileInt(settings::kSectionSetting, settings::kErrorPopUp,
                                 outcome.writes[i]);
        notice = outcome.notice;
    }

    m_pfnSetTavMode = ResolveExport<SetTavModeFn>(m_hEngine, "SetTavMode");
    m_pfnGetCurrentUsageMode =
        ResolveExport<GetCurrentUsageModeFn>(m_hEngine, "GetCurrentUsageMode");
    if (m_pfnSetTavMode == nullptr || m_pfnGetCurrentUsageMode == nullptr)
        return false;
    // Whether the watcher could start is not looked at: the program runs without it.
    StartRegistryWatch();
    return true;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

    WNDCLASSW wc{};
    wc.style = 0;
    wc.lpfnWndProc = ::DefWindowProcW; // the framework binds its own procedure at creation
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kMainWindowClass;
    if (!AfxRegisterClass(&wc))
        return FALSE;
    cs.lpszClass = kMainWindowClass;
    return TRUE;
}

UINT CMainFrame::TaskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Broadcast when the shell's notification area is made anew (the shell restarted, or
    // the display scaling changed): the icon it knew is gone.
    if (message == TaskbarCreatedMessage() && message != 0) {
        OnTaskbarCreated();
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        if (Default(message, wParam, lParam) == -1)
            return -1;
        return OnCreate();
    case WM_DESTROY:
        Default(message, wParam, lParam);
        OnDestroy();
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return Default(message, wParam, lParam);
    case WM_DISPLAYCHANGE:
        // Windows sends WM_DPICHANGED only for the monitor a window is on, and the hidden
        // frame's may not hold the notification area: a change of the displays or of the
        // settings shows the icon again if the notification area's scale has changed.
        FollowNotificationAreaScale();
        m_autoMode.OnDisplayChange();
        return 0;
    case WM_SETTINGCHANGE:
        OnSettingChange(lParam);
        return Default(message, wParam, lParam);
    case WM_DPICHANGED:
        // The hidden frame stays where it is; the icon is shown again at the notification
        // area's DPI of now.
        OnDpiChanged();
        return 0;
    case WM_APP_NEXT_MODE:
        OnNextMode();
        return 0;
    case WM_APP + 2:
    case WM_APP + 3:
        return 0;
    case WM_APP_TRAY_NOTIFY:
        OnTrayNotify(lParam);
        return 0;
    case WM_APP_SET_MODE:
        OnSetMode(wParam, lParam);
        return 0;
    case WM_APP_MODE_CHANGED:
        OnModeChanged();
        return 0;
    case WM_APP_ENABLE:
        OnEnable(wParam);
        return 0;
    case WM_APP_AUTO_MODE_WORK:
        m_autoMode.OnWork();
        return 0;
    case WM_ENDSESSION:
        // Windows may end the process as soon as this returns, before a loop running below
        // (the menu's, a dialog's) has unwound and the frame is destroyed: the user's own
        // mode goes back now.
        if (wParam != FALSE)
            m_autoMode.End();
        break;
    case WM_INITMENUPOPUP:
        // The framework's command-state update first, then the skin.
        Default(message, wParam, lParam);
        CMenuSkin::InitPopup(reinterpret_cast<HMENU>(wParam),
                             ::GetPropW(m_hWnd, kMenuSkinProperty) != nullptr);
        return 0;
    case WM_MEASUREITEM:
        // Only menu items get a size; other controls get no processing at all.
        CMenuSkin::MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DRAWITEM:
        if (CMenuSkin::DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), m_hWnd))
            return TRUE;
        break;
    case WM_HOTKEY:
        OnHotkey(static_cast<int>(wParam));
        return 0;
    case WM_POWERBROADCAST:
        // Woken from sleep or hibernation: the combinations are registered afresh, as some
        // drivers and programs take theirs again at waking.
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND)
            RenewHotkeys(true);
        return TRUE;
    case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_SESSION_UNLOCK)
            RenewHotkeys(true);
        // Locked or disconnected, the keys held for the panel are let go where it cannot
        // hear them: the hold ends without a change.
        if (wParam == WTS_SESSION_LOCK || wParam == WTS_CONSOLE_DISCONNECT ||
            wParam == WTS_REMOTE_DISCONNECT)
            m_wndPanel.CancelKeyboard();
        return 0;
    case WM_MENUCHAR:
        if (LRESULT result = 0; OnMenuChar(wParam, reinterpret_cast<HMENU>(lParam), result))
            return result;
        break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

bool CMainFrame::OnCommand(UINT id) {
    if (id >= ID_MODE_NORMAL && id < ID_MODE_NORMAL + kModeCount) {
        OnModeCommand(static_cast<int>(id - ID_MODE_NORMAL));
        return true;
    }
    if (id == ID_TRAY_HIDE) {
        OnHide();
        return true;
    }
    if (id == ID_TRAY_SETTINGS) {
        OnSettingsCommand();
        return true;
    }
    if (id == ID_TRAY_AUTOSWITCH) {
        OnAutoSwitchCommand();
        return true;
    }
    return false;
}

LRESULT CMainFrame::OnCreate() {
    // The engine re-applies its current mode at start.
    int mode = m_pfnGetCurrentUsageMode();
    m_pfnSetTavMode(mode);
    m_wndPanel.CreateWithParent(IDD_MAIN_DISPLAY, ::GetDesktopWindow());
    // Unowned, the panel would get a taskbar button and an entry in Alt+Tab's switcher as soon
    // as it is activated (the keys, the icon's click); a tool window gets neither. Set while
    // it is hidden, which is when the shell reads it.
    if (HWND panel = m_wndPanel.GetSafeHwnd())
        ::SetWindowLongPtrW(panel, GWL_EXSTYLE,
                            ::GetWindowLongPtrW(panel, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    // Started elevated (from an administrator's elevated prompt, say), the frame would not
    // hear the shell's "TaskbarCreated", which comes from a lower integrity level, and the
    // icon would stay lost after the shell restarts. That message alone is let through: the
    // private messages are not, so no lower process drives an elevated instance.
    g_messageFilter(m_hWnd, TaskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
    CreateTrayIcon(mode);
    m_hotkeys.Attach(
        m_hWnd,
        [this](const CString& text) {
            return m_tray.ShowNotice(LoadResourceString(IDS_APP_TITLE).c_str(), text.c_str());
        },
        [this] { ShowHotkeysInMenu(); });
    // The session's lock and unlock renew the shortcuts.
    AskForSessionChanges();
    m_hotkeys.Apply(true);
    // Hooks the window in front when AutoSwitch is on; the engine's mode is the user's own.
    m_autoMode.Begin(m_hWnd, WM_APP_AUTO_MODE_WORK, IDT_AUTO_MODE_SETTLE, mode, m_bDisabled == 0,
                     [this](const automode::ModeChange& change) { ApplyAutoModeChange(change); });
    ShowAutoSwitchInMenu();
    // Last: tests take this mark for the end of the frame's start.
    ::SetPropW(m_hWnd, kMenuSkinProperty, reinterpret_cast<HANDLE>(1));
    return 0;
}

static_assert(sizeof(MENUITEMINFOW) == 80);

bool CMainFrame::OnMenuChar(WPARAM wParam, HMENU menu, LRESULT& result) {
    // The skin resolves the mnemonic from the labels it saved, which it may have changed
    // from the items' own texts (kept for screen readers).
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE;
    if (!::GetMenuItemInfoW(menu, 0, TRUE, &info) || !(info.fType & MFT_OWNERDRAW))
        return false;
    result = CMenuSkin::MenuChar(menu, LOWORD(wParam), HIWORD(wParam));
    return true;
}

void CMainFrame::OnDestroy() {
    // The user's own mode back if a rule's is set, while the engine is still loaded.
    m_autoMode.End();
    m_hotkeys.Unregister();
    if (m_bSessionNotifications)
        if (auto unreg = SystemFunction<WtsUnregisterFn>(L"wtsapi32.dll",
                                                         "WTSUnRegisterSessionNotification"))
            unreg(m_hWnd);
    m_bSessionNotifications = false;
    m_tray.RemoveIcon();
    ReleaseTrayMenu();
    if (m_hEngine != nullptr) {
        // The exports go with the library.
        m_pfnCheckLibraryReadyNow = nullptr;
        m_pfnGetCurrentUsageMode = nullptr;
        m_pfnSetTavMode = nullptr;
        ::FreeLibrary(m_hEngine);
        m_hEngine = nullptr;
    }
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == IDT_AUTO_MODE_SETTLE) {
        m_autoMode.OnTimer();
        return;
    }
    if (id != IDT_HIDE_PANEL)
        return;
    ::KillTimer(m_hWnd, IDT_HIDE_PANEL);
    m_wndPanel.ShowWindow(SW_HIDE);
    m_wndPanel.InvalidateRect(nullptr, FALSE);
}

void CMainFrame::OnNextMode() {
    if (m_bDisabled)
        return;
    const int next = NextMode(m_pfnGetCurrentUsageMode());
    m_autoMode.OnModeSetByHand(next);
    m_pfnSetTavMode(next);
    PostToMainWindow(WM_APP_MODE_CHANGED, 0, 0);
}

void CMainFrame::OnSetMode(WPARAM wParam, LPARAM lParam) {
    // Works while switched off too: the mode changes and the panel shows.
    SetModeAndShowPanel(ClampMode(lParam), wParam == kSetModeQuiet ? SW_HIDE : SW_SHOW);
}

void CMainFrame::SetModeAndShowPanel(int mode, int show) {
    // Setting the timer again restarts its period: the panel stays 4 s after the last set.
    ::SetTimer(m_hWnd, IDT_HIDE_PANEL, kPanelShowMilliseconds, nullptr);
    m_autoMode.OnModeSetByHand(mode);
    m_pfnSetTavMode(mode);
    PostToMainWindow(WM_APP_MODE_CHANGED, 0, 0);
    if (show == SW_SHOWNOACTIVATE)
        // Shown without activation a window stays where it is in the z-order, under every
        // window activated since: raised to the top of the others without taking the keyboard.
        ::SetWindowPos(m_wndPanel.m_hWnd, HWND_TOP, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
        m_wndPanel.ShowWindow(show);
    m_wndPanel.InvalidateRect(nullptr, FALSE);
}

void CMainFrame::OnModeChanged() {
    // Posted by the registry watcher on any change of the Setting key: AutoSwitch may have
    // changed, and applies at once.
    m_autoMode.ReadSetting();
    if (m_bDisabled)
        return;
    int mode = m_pfnGetCurrentUsageMode();
    // A mode the automatic mode did not set (another program wrote Mode) is the user's own.
    m_autoMode.OnEngineModeSeen(mode);
    UpdateTrayIcon(mode);
    CheckModeItem(mode);
}

void CMainFrame::OnEnable(WPARAM wParam) {
    bool switchOff = wParam == 0;
    if (switchOff == (m_bDisabled != 0))
        return;
    m_bDisabled = switchOff ? 1 : 0;
    // Switched off, nothing is hooked, and the user's own mode is set back if a rule's was.
    const int engineMode = switchOff ? 0 : m_pfnGetCurrentUsageMode();
    m_autoMode.SetSwitchedOn(!switchOff, engineMode);
    if (switchOff) {
        // Switched off, the program holds no combination: another may take it meanwhile. Nothing
        // acts on a shortcut while off, so a hold in progress ends without a change.
        m_wndPanel.CancelKeyboard();
        m_hotkeys.SetSwitchedOn(false);
        m_hotkeys.Unregister();
        m_tray.RemoveIcon();
        ReleaseTrayMenu();
    } else {
        CreateTrayIcon(engineMode);
        m_hotkeys.SetSwitchedOn(true);
        AskForSessionChanges();
        m_hotkeys.Apply(true);
    }
}

void CMainFrame::OnModeCommand(int mode) {
    if (m_bDisabled)
        return;
    m_autoMode.OnModeSetByHand(mode);
    m_pfnSetTavMode(mode);
    UpdateTrayIcon(mode);
    CheckModeItem(mode);
}

void CMainFrame::OnHide() {
    AfxGetApp()->WriteProfileInt(settings::kSectionSetting, settings::kAutoStart, 0);
    PostToMainWindow(WM_APP_ENABLE, 0, 0);
}

void CMainFrame::ReleaseMenuIcons() noexcept {
    for (HICON& icon : m_hMenuIcons) {
        if (icon != nullptr)
            ::DestroyIcon(icon);
        icon = nullptr;
    }
    m_nMenuIconSize = 0;
}

void CMainFrame::CreateTrayIcon(int mode) {
    mode = ClampMode(mode);

    // A later call replaces the icons of an earlier one, so no handle piles up with each
    // switch-on; the skin's entries are re-registered with the same table. They are made
    // for the notification area's DPI, and again for another as the menu opens there.
    ReleaseMenuIcons();
    LoadMenuIcons(SmallIconSizeForDpi(NotificationAreaDpi()));

    m_tray.m_hWndOwner = m_hWnd;
    m_tray.m_uCallbackMessage = WM_APP_TRAY_NOTIFY;
    ShowModeIcon(mode, NIM_ADD);

    m_menuTray.LoadMenu(IDR_MENU_TRAY);
    CheckModeItem(mode);
    ShowAutoSwitchInMenu();
}

void CMainFrame::UpdateTrayIcon(int mode) {
    ShowModeIcon(mode, NIM_MODIFY);
}

BOOL CMainFrame::ShowModeIcon(int mode, DWORD shellMessage) {
    bool known = mode >= 0 && mode < kModeCount;
    // An engine mode outside 0..3 shows the application icon with the title alone.
    // While a rule's mode is set, the tooltip names the program whose rule it is.
    CString tip = TooltipForMode(mode, mode == m_autoMode.CurrentMode() ? m_autoMode.RuleProgram()
                                                                        : std::wstring());
    HICON icon = TrayIconFor(static_cast<UINT>(known ? mode : kModeCount));
    if (icon == nullptr)
        return FALSE;
    return m_tray.NotifyIcon(tip.c_str(), icon, shellMessage);
}

HICON CMainFrame::TrayIconFor(UINT index) {
    // The images made for the notification area's DPI (the shell keeps a copy of the one it
    // is given): its small-icon size there, which each icon holds up to 300 %. Loaded once
    // per size, not at each switch.
    const int size = SmallIconSizeForDpi(NotificationAreaDpi());
    if (size != m_nTrayIconSize) {
        for (UniqueIcon& icon : m_trayIcons)
            icon.reset();
        m_nTrayIconSize = size;
    }
    UniqueIcon& icon = m_trayIcons[index];
    if (!icon) {
        const UINT id = index < kModeCount ? IDI_MODE_NORMAL + index : IDR_MAINFRAME;
        icon.reset(
            static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                            IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    }
    return icon.get();
}

void CMainFrame::LoadMenuIcons(int size) {
    if (size == m_nMenuIconSize && m_hMenuIcons[0] != nullptr)
        return;
    ReleaseMenuIcons();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    for (int i = 0; i < kModeCount; ++i) {
        m_hMenuIcons[i] =
            static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MODE_NORMAL + i),
                                            IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        CMenuSkin::ImageByCommand()[ID_MODE_NORMAL + i] = CImgDesc{m_hMenuIcons, i};
    }
    m_nMenuIconSize = size;
}

void CMainFrame::OnDpiChanged() {
    if (m_bDisabled || m_tray.m_hWndOwner == nullptr)
        return;
    ShowModeIcon(m_pfnGetCurrentUsageMode(), NIM_MODIFY);
}

void CMainFrame::FollowNotificationAreaScale() {
    if (m_nTrayIconSize != 0 && SmallIconSizeForDpi(NotificationAreaDpi()) != m_nTrayIconSize)
        OnDpiChanged();
}

void CMainFrame::OnTaskbarCreated() {
    if (m_bDisabled || m_tray.m_hWndOwner == nullptr)
        return;
    // A shell that still knows the icon takes the modification; a new one needs it added.
    int mode = m_pfnGetCurrentUsageMode();
    if (!ShowModeIcon(mode, NIM_MODIFY))
        ShowModeIcon(mode, NIM_ADD);
    // A notice the shell could not take before it had the icon.
    m_hotkeys.NoticeFailures();
}

void CMainFrame::CheckModeItem(int mode) {
    // A mode outside 0..3 has no item; the marks stay as they are.
    if (mode < 0 || mode >= kModeCount)
        return;
    HMENU popup = m_menuTray.GetSubMenu(0);
    for (UINT position = 0; position < kModeCount; ++position)
        ::CheckMenuItem(popup, position, MF_BYPOSITION | MF_UNCHECKED);
    ::CheckMenuItem(popup, static_cast<UINT>(mode), MF_BYPOSITION | MF_CHECKED);
}

void CMainFrame::OnTrayNotify(LPARAM mouseMessage) {
    if (mouseMessage != WM_CONTEXTMENU && mouseMessage != WM_LBUTTONUP &&
        mouseMessage != WM_RBUTTONDOWN)
        return;
    // Switched off, or the menu is already open (a click reaching us from inside its loop).
    if (m_menuTray.GetSafeHmenu() == nullptr || m_pMenuTracking != nullptr)
        return;
    m_wndOsd.ShowWindow(SW_HIDE);
    m_wndPanel.CancelKeyboard(); // hidden below, it could hear no key-up
    m_wndPanel.ShowWindow(SW_HIDE);
    m_wndPanel.InvalidateRect(nullptr, FALSE);
    ::SetForegroundWindow(m_hWnd);
    // The engine is asked for its mode as the menu opens, as it always was; the mark follows
    // a second read when the menu closes, so the engine sees two reads per opening.
    m_pfnGetCurrentUsageMode();
    // Rules and the setting may have been written since the menu was made.
    ShowAutoSwitchInMenu();
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The menu's icons at the small-icon size of the monitor it opens on.
    LoadMenuIcons(SmallIconSizeForDpi(DpiAtPoint(cursor)));
    HWND hwnd = m_hWnd;
    MenuTracking tracking;
    tracking.shown = m_menuTray.GetSafeHmenu();
    m_pMenuTracking = &tracking;
    t_menuEscaped = &tracking.escaped;
    UniqueHook watch(
        ::SetWindowsHookExW(WH_MSGFILTER, WatchMenuInput, nullptr, ::GetCurrentThreadId()));
    // The choice comes back here and is posted on as the menu would post it, so the handler
    // knows whether there was one.
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
        m_menuTray.GetSubMenu(0), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RETURNCMD, cursor.x,
        cursor.y, 0, hwnd, nullptr));
    watch.reset();
    t_menuEscaped = nullptr;
    if (chosen != 0)
        ::PostMessageW(hwnd, WM_COMMAND, chosen, 0);
    // Switched off or ended while the menu was open: its destruction was left to us.
    if (tracking.shownReleased)
        ::DestroyMenu(tracking.shown);
    if (tracking.frameDeleted)
        return; // this object is gone
    m_pMenuTracking = nullptr;
    if (!::IsWindow(hwnd))
        return;
    // Dismissed from the keyboard: the keyboard focus goes back to the icon, as the shell
    // asks. Closed by a click elsewhere, another window's activation or EndMenu (switch-off,
    // the session's end), it stays wherever it went.
    if (chosen == 0 && tracking.escaped)
        m_tray.SetFocus();
    // A menu loaded afresh meanwhile (switched off and on again) already carries the mark of
    // the engine's mode of that moment.
    if (m_menuTray.GetSafeHmenu() != tracking.shown)
        return;
    if (tracking.textsStale)
        ShowHotkeysInMenu();
    // The mode may have changed while the menu was open (the watcher, another program): the
    // mark goes on the engine's mode of now. A chosen command arrives afterwards and moves it.
    CheckModeItem(ClampMode(m_pfnGetCurrentUsageMode()));
    ::PostMessageW(hwnd, WM_NULL, 0, 0);
}

void CMainFrame::ReleaseTrayMenu() noexcept {
    if (m_pMenuTracking == nullptr || m_menuTray.GetSafeHmenu() != m_pMenuTracking->shown) {
        m_menuTray.DestroyMenu();
        return;
    }
    // The open menu is not destroyed under its own loop: it is closed, and destroyed once
    // TrackPopupMenu has returned. Until then no new menu can be given its handle, so the
    // handler tells a menu loaded meanwhile from the one it showed.
    ::EndMenu();
    m_menuTray.Detach();
    m_pMenuTracking->shownReleased = true;
}

void CMainFrame::AskForSessionChanges() {
    // Asked for again at each renewal where it failed before: early in a logon the session
    // service may not be ready yet.
    if (!m_bDisabled && !m_bSessionNotifications)
        if (auto reg =
                SystemFunction<WtsRegisterFn>(L"wtsapi32.dll", "WTSRegisterSessionNotification"))
            m_bSessionNotifications = reg(m_hWnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
}

void CMainFrame::RenewHotkeys(bool notify) {
    AskForSessionChanges();
    m_hotkeys.Register(notify);
}

void CMainFrame::ShowHotkeysInMenu() {
    HMENU popup = m_menuTray.GetSafeHmenu() != nullptr ? m_menuTray.GetSubMenu(0) : nullptr;
    if (popup == nullptr)
        return;
    // The open menu's items are measured already: a longer text would be drawn cut. Its
    // texts change once it has closed.
    if (m_pMenuTracking != nullptr && m_pMenuTracking->shown == m_menuTray.GetSafeHmenu()) {
        m_pMenuTracking->textsStale = true;
        return;
    }
    for (int mode = 0; mode < kModeCount; ++mode) {
        const UINT command = ID_MODE_NORMAL + static_cast<UINT>(mode);
        const CHotkeyService::Status& status = m_hotkeys.StatusOf(HotkeyModeSlot(mode));
        // One that repeats another's combination does nothing when pressed.
        const DWORD word = status.repeats < 0 ? status.word : 0;
        CString text = LoadResourceString(IDS_MODE_NORMAL + static_cast<UINT>(mode));
        if (word != 0)
            text += L"\t" + HotkeyText(word);
        wchar_t current[256] = {};
        ::GetMenuStringW(popup, command, current, 256, MF_BYCOMMAND);
        // With no shortcut, an item is left exactly as the menu was loaded.
        if (text == current)
            continue;
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = text.data();
        ::SetMenuItemInfoW(popup, command, FALSE, &info);
        // The skin draws the label it saved when it first converted the item.
        auto saved = CMenuSkin::TextByCommand().find(command);
        if (saved != CMenuSkin::TextByCommand().end())
            saved->second = text;
    }
}

void CMainFrame::OnSettingChange(LPARAM lParam) {
    FollowNotificationAreaScale();
    // Announced after a Group Policy refresh: the administrator's values may have come or
    // gone. Read again, so neither the shortcuts nor an open settings window wait for a
    // restart.
    const auto* area = reinterpret_cast<const wchar_t*>(lParam);
    if (area != nullptr && ::lstrcmpiW(area, L"Policy") == 0) {
        m_autoMode.ReadSetting();
        m_hotkeys.Apply(true);
        if (m_pSettingsWnd != nullptr)
            m_pSettingsWnd->ShowPolicy();
    }
}

void CMainFrame::OnHotkey(int id) {
    const int slot = id - kHotkeyIdBase;
    // While the settings are open their fields take the keys (one queued before they opened
    // is dropped).
    if (slot < 0 || slot >= kHotkeySlotCount || m_bDisabled || m_pSettingsWnd != nullptr)
        return;
    std::optional<HotkeyCombination> combination = DecodeHotkeyWord(m_hotkeys.StatusOf(slot).word);
    if (!combination)
        return;
    if (slot != kHotkeyPanelSlot) {
        const int mode = slot - HotkeyModeSlot(0);
        if (m_wndPanel.InKeyboardMode()) {
            m_wndPanel.CommitKeyboardTile(mode);
            return;
        }
        // Over a full-screen program the mode changes without the panel, which would take
        // the program out of full screen. Elsewhere the panel shows without taking the
        // keyboard: a shortcut lets this program take the foreground, and the user's window
        // must keep it.
        SetModeAndShowPanel(mode, ForegroundIsFullScreen() ? SW_HIDE : SW_SHOWNOACTIVATE);
        return;
    }
    if (m_wndPanel.InKeyboardMode()) {
        m_wndPanel.MoveKeyboardTile(1);
        return;
    }
    // The icon's menu is open: its loop takes every key, so the panel would never hear the
    // modifiers go up, and the foreground is this program's hidden frame, so the keyboard
    // would have nowhere to go back to. The shortcut is ignored; the menu stays as it is.
    if (m_pMenuTracking != nullptr)
        return;
    const int next = NextMode(m_pfnGetCurrentUsageMode());
    if (ForegroundIsFullScreen()) {
        OnSetMode(kSetModeQuiet, next);
        return;
    }
    // Held open by the keys, the panel hides when they are let go, not by the timer.
    ::KillTimer(m_hWnd, IDT_HIDE_PANEL);
    m_wndOsd.ShowWindow(SW_HIDE);
    m_wndPanel.ShowFromKeyboard(next, combination->modifiers, combination->vk);
}

void CMainFrame::OnSettingsCommand() {
    // One at a time, as the About box.
    if (m_pSettingsWnd != nullptr) {
        if (HWND open = m_pSettingsWnd->GetSafeHwnd(); open != nullptr)
            ::SetForegroundWindow(open);
        return;
    }
    if (m_bDisabled || !CShortcutsPage::RegisterHotkeyControl())
        return;
    bool deleted = false;
    // The pages, in the order of their tabs.
    CSettingsWindow window;
    window.AddPage(std::make_unique<CShortcutsPage>(m_hotkeys));
    // Without the list view's class the rules cannot be shown; the shortcuts still can.
    if (CAutoModePage::RegisterListControl())
        window.AddPage(std::make_unique<CAutoModePage>());
    m_pDeletedUnderDialog = &deleted;
    m_pSettingsWnd = &window;
    // The values as they are now (a policy may have come or gone since they were read), each
    // tried and let go: a combination this program holds could not be typed into a field, and
    // would set its mode instead, so none is held while the window is open.
    m_hotkeys.SetEditing(true);
    m_hotkeys.Apply(false);
    window.DoModal();
    if (deleted)
        return; // this object is gone
    m_pDeletedUnderDialog = nullptr;
    m_pSettingsWnd = nullptr;
    m_hotkeys.SetEditing(false);
    // One taken meanwhile by another program gets the notice; one the page already named
    // does not.
    RenewHotkeys(true);
}

void CMainFrame::ApplyAutoModeChange(const automode::ModeChange& change) {
    // By the same path as any other set, without the panel and without taking the focus. The
    // automatic mode hands out only changes of the mode it knows the engine to have.
    if (change && m_pfnSetTavMode != nullptr)
        m_pfnSetTavMode(change.mode);
    if (m_bDisabled || m_menuTray.GetSafeHmenu() == nullptr)
        return; // no icon to show it on
    const int mode = change ? change.mode : m_autoMode.CurrentMode();
    UpdateTrayIcon(mode);
    CheckModeItem(mode);
}

void CMainFrame::ShowAutoSwitchInMenu() {
    HMENU popup = m_menuTray.GetSafeHmenu() != nullptr ? m_menuTray.GetSubMenu(0) : nullptr;
    if (popup == nullptr)
        return;
    // Without a rule the item would do nothing: the menu is then exactly as it was before
    // the automatic mode existed.
    const bool anyRule = !automode::ReadRules().Entries().empty();
    const bool present = ::GetMenuState(popup, ID_TRAY_AUTOSWITCH, MF_BYCOMMAND) != UINT(-1);
    if (!anyRule) {
        if (present)
            ::DeleteMenu(popup, ID_TRAY_AUTOSWITCH, MF_BYCOMMAND);
        return;
    }
    if (!present) {
        // Back above the settings' item, as the menu resource has it.
        CString text = LoadResourceString(IDS_AUTOSWITCH_MENU);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STRING;
        info.wID = ID_TRAY_AUTOSWITCH;
        info.dwTypeData = text.data();
        ::InsertMenuItemW(popup, ID_TRAY_SETTINGS, FALSE, &info);
    }
    const automode::AutoSwitchSetting& setting = m_autoMode.Setting();
    ::CheckMenuItem(popup, ID_TRAY_AUTOSWITCH,
                    MF_BYCOMMAND | (setting.on ? MF_CHECKED : MF_UNCHECKED));
    ::EnableMenuItem(popup, ID_TRAY_AUTOSWITCH,
                     MF_BYCOMMAND | (setting.byPolicy ? MF_GRAYED | MF_DISABLED : MF_ENABLED));
}

void CMainFrame::OnAutoSwitchCommand() {
    // Read afresh: the administrator may have decided since the menu opened.
    const automode::AutoSwitchSetting setting = automode::ReadAutoSwitch();
    if (m_bDisabled || setting.byPolicy)
        return;
    automode::WriteUserAutoSwitch(!setting.on);
    // The watcher will tell too; the pause or the resumption applies now.
    m_autoMode.ReadSetting();
}
