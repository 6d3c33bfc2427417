// The application object. Its start-up decides what a run is: a short control run for an
// installer switch, or the one resident instance that lives in the message loop.
#pragma once

#include "framework/WinApp.h"

inline constexpr wchar_t kInstanceEventName[] = L"PirwenTaviloStudio";
// "-uninstall" gives the resident instance this long between hiding and exiting.
inline constexpr DWORD kUninstallExitDelayMilliseconds = 2000;
// ... and then waits at most this long for it to end.
inline constexpr DWORD kUninstallEndWaitMilliseconds = 10000;
inline constexpr DWORD kFbBootWaitMilliseconds = 10000;

class CTaviloStudioApp : public CWinApp {
public:
    CTaviloStudioApp() noexcept;

    BOOL InitInstance() override;
    int ExitInstance() override;
    bool OnCommand(UINT id) override;

    HANDLE m_hInstanceEvent = nullptr;

private:
    // The About box while it is open: any process can post the About command, and a second
    // one, dispatched inside the first box's modal loop, must not open another box inside it.
    class CAboutDlg* m_pAboutDlg = nullptr;

    // Runs the control part of a switch; true when this run goes on to become resident.
    bool RunCommandLine();
};
