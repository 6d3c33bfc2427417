#include "app/TaviloStudioApp.h"

#include "app/AboutDlg.h"
#include "safety/Account.h"
#include "app/CommandLine.h"
#include "engine/Settings.h"
#include "frame/MainFrame.h"
#include "framework/Handles.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "setup/Shortcuts.h"

#include <gdiplus.h>

#include <new>

CTaviloStudioApp::CTaviloStudioApp() noexcept : CWinApp(settings::kAppName) {}

BOOL CTaviloStudioApp::InitInstance() {
    // A 32-bit build on 64-bit Windows would see the wrong registry view; refuse it. A failing
    // call leaves the flag clear and start-up goes on.
    BOOL wow64 = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &wow64))
        wow64 = FALSE;
    if (wow64)
        return FALSE;

    // Right after an FB boot the drivers need time; control runs wait too.
    if (HasFBBootMarker())
        ::Sleep(kFbBootWaitMilliseconds);

    SetRegistryKey(settings::kCompanyKey);

    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    if (!RunCommandLine())
        return FALSE;

    // Only the existence of the event matters: it marks the resident instance.
    m_hInstanceEvent = ::CreateEventW(nullptr, TRUE, FALSE, kInstanceEventName);
    if (m_hInstanceEvent == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return FALSE;

    if (!CWinApp::InitInstance())
        return FALSE;

    auto* frame = new (std::nothrow) CMainFrame;
    if (frame == nullptr)
        return FALSE;
    DriverNotice notice = DriverNotice::None;
    if (!frame->LoadModeEngine(notice)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    frame->LoadFrame(IDR_MAINFRAME, 0, nullptr, nullptr);

    // The panel started GDI+ for itself while the frame was created; this takes back only
    // the start-up's own start.
    Gdiplus::GdiplusShutdown(gdiplusToken);

    // Shown after the icon exists and before the message loop starts.
    if (notice == DriverNotice::Display)
        AfxMessageBox(LoadResourceString(IDS_NOTICE_DISPLAY_DRIVER).c_str(), MB_OK);
    else if (notice == DriverNotice::Audio)
        AfxMessageBox(LoadResourceString(IDS_NOTICE_AUDIO_DRIVER).c_str(), MB_OK);
    return TRUE;
}

bool CTaviloStudioApp::RunCommandLine() {
    using namespace settings;
    switch (ClassifyCommandLine(m_lpCmdLine)) {
    case CommandSwitch::Start:
        WriteProfileInt(kSectionSetting, kAutoStart, 1);
        // With no resident instance this run becomes it.
        return !PostToMainWindow(WM_APP_ENABLE, 1, 0);
    case CommandSwitch::Stop:
        WriteProfileInt(kSectionSetting, kAutoStart, 0);
        PostToMainWindow(WM_APP_ENABLE, 0, 0);
        return false;
    case CommandSwitch::Install:
        WriteProfileInt(kSectionSetting, kAutoStart, 1);
        WriteProfileInt(kSectionSetting, kMode, 0);
        DeleteStartMenuShortcuts();
        CreateStartMenuShortcut();
        return false;
    case CommandSwitch::Uninstall: {
        // An installer's service, as the system account: only the clean-up of every profile.
        // A settings write would land in the system account's own profile, and no instance
        // runs on its desktop; the installing user's own run did both.
        if (RunsAsSystemAccount()) {
            RemoveAllUserShortcuts();
            return false;
        }
        WriteProfileInt(kSectionSetting, kAutoStart, 1);
        WriteProfileInt(kSectionSetting, kMode, 0);
        WriteProfileInt(kSectionSetting, kErrorPopUp, 1);
        RemoveAllUserShortcuts();
        // The instance hides its icon first, then gets the exit command on the same window.
        if (HWND frame = ::FindWindowW(kMainWindowClass, nullptr)) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(frame, &pid);
            UniqueKernelHandle resident(::OpenProcess(SYNCHRONIZE, FALSE, pid));
            ::PostMessageW(frame, WM_APP_ENABLE, 0, 0);
            ::Sleep(kUninstallExitDelayMilliseconds);
            ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT, 0);
            // An installer deletes the program file as soon as this run ends: it must not
            // still be running then. The wait is bounded, as a hung instance must not hold
            // the installation up.
            if (resident)
                // Ended or not within the bound, this run ends now.
                static_cast<void>(
                    ::WaitForSingleObject(resident.get(), kUninstallEndWaitMilliseconds));
        }
        return false;
    }
    case CommandSwitch::None:
        return GetProfileInt(kSectionSetting, kAutoStart, kAutoStartDefault) != 0;
    }
    return false;
}

int CTaviloStudioApp::ExitInstance() {
    if (m_hInstanceEvent != nullptr) {
        ::CloseHandle(m_hInstanceEvent);
        m_hInstanceEvent = nullptr;
    }
    return CWinApp::ExitInstance();
}

bool CTaviloStudioApp::OnCommand(UINT id) {
    if (id == ID_APP_ABOUT) {
        if (m_pAboutDlg != nullptr) {
            if (HWND box = m_pAboutDlg->GetSafeHwnd(); box != nullptr)
                ::SetForegroundWindow(box);
            return true;
        }
        CAboutDlg about;
        m_pAboutDlg = &about;
        about.DoModal();
        m_pAboutDlg = nullptr;
        return true;
    }
    return CWinApp::OnCommand(id);
}
