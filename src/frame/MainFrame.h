// The resident instance's hidden main window. Everything the program does happens in its
// handlers: it owns the display windows, the notification-area icon and its context menu,
// and the mode engine library.
#pragma once

#include "automode/AutoModeController.h"
#include "display/MainDisplay.h"
#include "display/NoticeWindows.h"
#include "engine/Hotkeys.h"
#include "engine/ModeEngine.h"
#include "frame/Tray.h"
#include "framework/Handles.h"
#include "framework/Menu.h"
#include "framework/Wnd.h"
#include "settings/HotkeyService.h"

// The hide timer of the mode panel.
inline constexpr UINT_PTR IDT_HIDE_PANEL = 3;
inline constexpr UINT kPanelShowMilliseconds = 4000;
// The automatic mode's settle step, and its "an event came" message (posted by the frame's own
// win-event hooks, at most one in the queue; from anyone else it finds no work).
inline constexpr UINT_PTR IDT_AUTO_MODE_SETTLE = 4;
inline constexpr UINT WM_APP_AUTO_MODE_WORK = WM_APP + 0x008;

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Loads the engine library and resolves its exports. On success `notice` says which
    // driver notice is due once the window exists.
    bool LoadModeEngine(DriverNotice& notice);

    void CreateTrayIcon(int mode);
    void UpdateTrayIcon(int mode);
    void CheckModeItem(int mode);

    // The context menu while switched on (null while off); for tests and the menu skin.
    HMENU TrayMenu() const noexcept { return m_menuTray.GetSafeHmenu(); }
    static UINT TaskbarCreatedMessage();

    // Where the frame's window-message filter is changed. Tests put a recorder here.
    using MessageFilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
    static MessageFilterFn SetMessageFilterForTesting(MessageFilterFn fn) noexcept;
    // The keyboard shortcuts, for tests.
    CHotkeyService& Hotkeys() noexcept { return m_hotkeys; }
    // The mode panel, for tests.
    MainDisplay& Panel() noexcept { return m_wndPanel; }
    // The automatic mode, for tests.
    const automode::AutoModeController& AutoMode() const noexcept { return m_autoMode; }

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(UINT id) override;

private:
    LRESULT OnCreate();
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    void OnNextMode();
    void OnSetMode(WPARAM wParam, LPARAM lParam);
    // Sets `mode` and shows the panel with `show` (SW_HIDE for none) for its seconds.
    void SetModeAndShowPanel(int mode, int show);
    void OnModeChanged();
    void OnEnable(WPARAM wParam);
    void OnTrayNotify(LPARAM mouseMessage);
    void OnModeCommand(int mode);
    void OnHide();
    void OnTaskbarCreated();
    void OnDpiChanged();
    // Destroys the context menu, or, while it is open, closes it and leaves its destruction
    // to the tray handler once the menu's loop has returned.
    void ReleaseTrayMenu() noexcept;
    bool OnMenuChar(WPARAM wParam, HMENU menu, LRESULT& result);
    // Shows the icon and tooltip of an engine mode with NIM_ADD or NIM_MODIFY.
    BOOL ShowModeIcon(int mode, DWORD shellMessage);
    void ReleaseMenuIcons() noexcept;
    // The mode icons of the menu at `size` pixels, loaded again only when the size changes.
    void LoadMenuIcons(int size);
    // The notification-area icon of a mode 0..3, or (index 4) the application's, at the
    // notification area's small-icon size; null when it cannot be loaded.
    HICON TrayIconFor(UINT index);
    // Shows the icon again when the notification area's small-icon size is not the one shown.
    void FollowNotificationAreaScale();
    void OnSettingChange(LPARAM lParam);
    void OnHotkey(int id);
    void OnSettingsCommand();
    // Asks for the session's lock and unlock, where that has not been done yet.
    void AskForSessionChanges();
    // That, and the shortcuts registered afresh.
    void RenewHotkeys(bool notify);
    // The mode items' texts: the mode's name, and its shortcut after a TAB when it has one.
    void ShowHotkeysInMenu();
    // A change of the automatic mode: its mode set, the icon and the tooltip shown.
    void ApplyAutoModeChange(const automode::ModeChange& change);
    // "Switch modes automatically": present only while a rule exists, checked while on,
    // greyed while the administrator decides.
    void ShowAutoSwitchInMenu();
    void OnAutoSwitchCommand();

    // Members in the order they are built; the display windows are destroyed with the
    // frame object.
    PopupDisplay m_wndPopup;
    MainDisplay m_wndPanel;
    int m_bDisabled = 0;
    CTray m_tray;
    CMenu m_menuTray;
    HICON m_hMenuIcons[4] = {}; // owned; the menu skin borrows the table
    int m_nMenuIconSize = 0;    // their size; 0 while there are none
    UniqueIcon m_trayIcons[5];  // the shell's icons, by mode and the application's last
    int m_nTrayIconSize = 0;
    HMODULE m_hEngine = nullptr;
    int m_nEngineStatus = 2;
    OSDDisplay m_wndOsd;

    // The context menu's modal loop dispatches posted messages, and any of them may switch the
    // program off (destroying the menu) or end it (deleting this object) before the loop
    // returns. The tray handler keeps this record on its stack while the menu is open.
    struct MenuTracking {
        HMENU shown = nullptr;      // the menu being tracked
        bool shownReleased = false; // the frame let go of it while it was open
        bool frameDeleted = false;
        bool escaped = false;    // the last key or button the menu took was Esc
        bool textsStale = false; // the shortcuts changed: the items' texts wait for the close
    };
    MenuTracking* m_pMenuTracking = nullptr;

    CHotkeyService m_hotkeys;
    bool m_bSessionNotifications = false;
    // Set while the settings window runs: the frame's deletion under its loop.
    bool* m_pDeletedUnderDialog = nullptr;
    class CSettingsWindow* m_pSettingsWnd = nullptr;

    automode::AutoModeController m_autoMode;

    CheckLibraryReadyNowFn m_pfnCheckLibraryReadyNow = nullptr;
    GetCurrentUsageModeFn m_pfnGetCurrentUsageMode = nullptr;
    SetTavModeFn m_pfnSetTavMode = nullptr;
};
