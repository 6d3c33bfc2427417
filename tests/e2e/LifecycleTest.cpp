// How the resident instance ends and is re-entered: the exit arriving while its context menu
// is open, the end of the session, repeated About commands.
#include "e2e/Harness.h"

#include "protocol/Protocol.h"
#include "res/resource.h"

#include <algorithm>

namespace e2e {
namespace {

// The open pop-up menu window of process `pid`, or null.
HWND OpenMenuOf(DWORD pid) {
    for (HWND hwnd : TopLevelWindowsOf(pid)) {
        wchar_t cls[16] = {};
        ::GetClassNameW(hwnd, cls, 16);
        if (wcscmp(cls, L"#32768") == 0 && ::IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

// The About boxes of process `pid`, shown or not: a modal box shows only once its loop has
// been idle, so boxes nested inside one another stay hidden until the inner ones close.
int CountAboutBoxes(DWORD pid) {
    int count = 0;
    for (HWND hwnd : TopLevelWindowsOf(pid)) {
        wchar_t title[64] = {};
        ::GetWindowTextW(hwnd, title, 64);
        if (wcscmp(title, L"About TaviloStudio") == 0)
            ++count;
    }
    return count;
}

class Lifecycle : public ResidentTest {
protected:
    HWND StartAndOpenMenu() {
        SetEngineMode(1);
        HWND frame = StartResident();
        if (frame == nullptr || !WaitForTrayTooltip(L"Tavilo - Movie"))
            return nullptr;
        ::PostMessageW(frame, WM_APP_TRAY_NOTIFY, 128, WM_RBUTTONDOWN);
        EXPECT_TRUE(WaitUntil([&] { return OpenMenuOf(m_resident.pid) != nullptr; }))
            << "the context menu did not open";
        return frame;
    }
    void ExpectEndedCleanly() {
        ASSERT_TRUE(m_resident.WaitExit(15000)) << "the instance did not end";
        DWORD exitCode = 99;
        ::GetExitCodeProcess(m_resident.handle.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u) << "ended by a fault rather than by its own exit";
        EXPECT_TRUE(WaitForNoProgramIcon());
    }
};

TEST_F(Lifecycle, ExitWhileTheMenuIsOpenEndsCleanly) {
    struct Case {
        const char* name;
        bool byUninstallRun; // else the exit command alone
    };
    for (const Case& c : {Case{"exit command", false}, Case{"-uninstall run", true}}) {
        SCOPED_TRACE(c.name);
        HWND frame = StartAndOpenMenu();
        ASSERT_NE(frame, nullptr);
        Process uninstall;
        if (c.byUninstallRun)
            uninstall = Start(L"-uninstall");
        else
            ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT_CMD, 0);
        ExpectEndedCleanly();
        if (c.byUninstallRun) {
            EXPECT_TRUE(uninstall.WaitExit(20000));
        }
    }
}

TEST_F(Lifecycle, SwitchedOffAndOnWhileTheMenuIsOpenShowsTheModeOfThatMoment) {
    HWND frame = StartAndOpenMenu();
    ASSERT_NE(frame, nullptr);
    SetEngineMode(3);
    ::PostMessageW(frame, WM_APP_ENABLE, 0, 0);
    ::PostMessageW(frame, WM_APP_ENABLE, 1, 0);
    EXPECT_TRUE(WaitUntil([&] { return OpenMenuOf(m_resident.pid) == nullptr; }))
        << "switching off closes the menu it destroys";
    EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Music"));
    // The menu was handled on the program's own thread; it is still answering.
    EXPECT_EQ(CallsCausedBy(frame, WM_APP_MODE_CHANGED, 0, 0, 0),
              std::vector<std::wstring>{L"GetCurrentUsageMode"});
    EXPECT_TRUE(m_resident.Running());
}

TEST_F(Lifecycle, SessionEndAsksNothingAndEndsBeforeItsMessageReturns) {
    struct Case {
        const char* name;
        LPARAM reason;
    };
    const Case cases[] = {
        {"shutdown", 0},
        {"log-off", static_cast<LPARAM>(ENDSESSION_LOGOFF)},
        {"restart manager closing the program", static_cast<LPARAM>(ENDSESSION_CLOSEAPP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND frame = StartResident();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal"));

        DWORD_PTR answer = 0;
        ASSERT_TRUE(::SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, c.reason, SMTO_ABORTIFHUNG,
                                          5000, &answer));
        EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
        // Another program refused: the session goes on, and so does the instance.
        ASSERT_TRUE(::SendMessageTimeoutW(frame, WM_ENDSESSION, FALSE, c.reason, SMTO_ABORTIFHUNG,
                                          5000, &answer));
        EXPECT_EQ(FindFrame(), frame);
        EXPECT_TRUE(WaitForTrayTooltip(L"Tavilo - Normal", 500));

        // The system may end the process as soon as the message returns: the clean-up is done
        // by then.
        ASSERT_TRUE(::SendMessageTimeoutW(frame, WM_ENDSESSION, TRUE, c.reason, SMTO_ABORTIFHUNG,
                                          15000, &answer));
        EXPECT_FALSE(::IsWindow(frame));
        EXPECT_EQ(FindFrame(), nullptr);
        EXPECT_EQ(CountProgramIcons(), 0);
        ExpectEndedCleanly();
    }
}

TEST_F(Lifecycle, OneAboutBoxAtATimeAndExitStillEndsCleanly) {
    HWND frame = StartResident();
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 5; ++i)
        ::PostMessageW(frame, WM_COMMAND, ID_APP_ABOUT_CMD, 0);
    ASSERT_TRUE(WaitUntil([&] { return CountAboutBoxes(m_resident.pid) > 0; }));
    // Handled inside the box's own loop once the five commands were.
    EXPECT_EQ(CallsCausedBy(frame, WM_APP + 2, 0, 0, 1), std::vector<std::wstring>{});
    EXPECT_EQ(CountAboutBoxes(m_resident.pid), 1);

    ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT_CMD, 0);
    ExpectEndedCleanly();
}

} // namespace
} // namespace e2e
