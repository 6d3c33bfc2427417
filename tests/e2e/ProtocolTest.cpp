// The resident instance's private messages, sent as other processes send them.
#include "e2e/Harness.h"

#include "engine/Settings.h"
#include "protocol/Protocol.h"
#include "res/resource.h"
#include "unit/GdiTestSupport.h"

namespace e2e {
namespace {

using Calls = std::vector<std::wstring>;

class Protocol : public ResidentTest {
protected:
    void SetUp() override {
        ResidentTest::SetUp();
        SetEngineMode(2);
        m_frame = StartResident();
        ASSERT_NE(m_frame, nullptr);
        m_panel = FindPanel(m_frame);
        ASSERT_NE(m_panel, nullptr);
    }

    Calls Caused(UINT message, WPARAM wParam, LPARAM lParam, int markerMode,
                 Marker marker = Marker::ModeCommand) {
        return CallsCausedBy(m_frame, message, wParam, lParam, markerMode, marker);
    }
    // Switched off, the mode command marker is ignored too.
    Calls CausedWhileOff(UINT message, WPARAM wParam, LPARAM lParam, int markerMode) {
        return Caused(message, wParam, lParam, markerMode, Marker::QuietSet);
    }
    void SwitchOff() {
        ::PostMessageW(m_frame, WM_APP_ENABLE, 0, 0);
        // Switched off, a refresh is ignored.
        ASSERT_TRUE(
            CausedWhileOff(WM_APP_MODE_CHANGED, 0, 0, static_cast<int>(EngineMode())).empty());
    }

    HWND m_frame = nullptr;
    HWND m_panel = nullptr;
};

TEST_F(Protocol, NextModeSetsTheFollowingModeAndRefreshesWithoutThePanel) {
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from mode " << c[0]);
        SetEngineMode(static_cast<DWORD>(c[0]));
        int marker = (c[1] + 1) % 4;
        EXPECT_EQ(Caused(WM_APP_NEXT_MODE, 0, 0, marker),
                  (Calls{L"GetCurrentUsageMode", L"SetTavMode(" + std::to_wstring(c[1]) + L")"}));
        // The refresh it posts to itself follows the marker, which posts none.
        EXPECT_TRUE(WaitUntil([] {
            Calls calls = EngineCalls();
            return !calls.empty() && calls.back() == L"GetCurrentUsageMode";
        }));
        EXPECT_FALSE(::IsWindowVisible(m_panel));
    }
}

TEST_F(Protocol, SetModeTakesOnlyZeroToThreeAndAnythingElseAsZero) {
    struct Case {
        LPARAM lParam;
        int mode;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 0},
        {7, 0},
        {-1, 0},
        {-2147483647 - 1, 0},
        {static_cast<LPARAM>(0x100000002LL), 0},
        {static_cast<LPARAM>(0x8000000000000001ULL), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lParam " << c.lParam);
        int marker = (c.mode + 1) % 4;
        EXPECT_EQ(Caused(WM_APP_SET_MODE, kSetModeQuiet, c.lParam, marker),
                  Calls{L"SetTavMode(" + std::to_wstring(c.mode) + L")"});
    }
    EXPECT_FALSE(::IsWindowVisible(m_panel)) << "wParam 255 keeps the panel hidden";
}

TEST_F(Protocol, SetModeShowsThePanelForFourSecondsAfterTheLastSet) {
    DWORD start = ::GetTickCount();
    ::PostMessageW(m_frame, WM_APP_SET_MODE, 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(m_panel) != FALSE; }, 2000));
    EXPECT_EQ(EngineMode(), 1u);

    // A second set 3 s after the first restarts the 4 s: without the restart the panel
    // would go about 1 s after it.
    ::Sleep(3000 - std::min<DWORD>(3000, ::GetTickCount() - start));
    ASSERT_TRUE(::IsWindowVisible(m_panel));
    DWORD second = ::GetTickCount();
    ::PostMessageW(m_frame, WM_APP_SET_MODE, 0, 3);
    EXPECT_TRUE(WaitUntil([&] { return EngineMode() == 3; }, 2000));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(m_panel); }, 15000));
    DWORD hiddenAfter = ::GetTickCount() - second;
    EXPECT_GE(hiddenAfter, 3800u) << "hidden too early after the second set";
    // Generous: a busy machine delays the timer, never brings it forward.
    EXPECT_LE(hiddenAfter, 10000u);
}

TEST_F(Protocol, ThePanelShowsItsPicturesAndTheHoverPictureWherePointedAt) {
    ::PostMessageW(m_frame, WM_APP_SET_MODE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(m_panel) != FALSE; }, 2000));
    RECT rc{};
    ::GetWindowRect(m_panel, &rc);
    // What the screen shows where the panel is.
    Surface shot(800, 200, RGB(1, 2, 3));
    auto capture = [&] {
        HDC screen = ::GetDC(nullptr);
        ::BitBlt(shot.dc(), 0, 0, 800, 200, screen, rc.left, rc.top, SRCCOPY);
        ::ReleaseDC(nullptr, screen);
    };
    auto grey = [&](int x, int y) { return NearColour(shot.At(x, y), 102, 102, 102, 6); };
    // The hover picture's pink outline along the left of the second tile.
    auto pinkInSecondTile = [&] {
        int n = 0;
        for (int y = 20; y < 180; ++y)
            for (int x = 200; x < 216; ++x)
                n += NearColour(shot.At(x, y), 255, 174, 201, 40);
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return capture(), grey(195, 150); }, 3000))
        << "the background's dark grey between the tiles: " << Hex(shot.At(195, 150));
    for (int x : {385, 575})
        EXPECT_TRUE(grey(x, 150)) << x << ": " << Hex(shot.At(x, 150));
    EXPECT_EQ(pinkInSecondTile(), 0);

    // The pointer's move as the panel receives it, over the second tile.
    ::PostMessageW(m_panel, WM_MOUSEMOVE, 0, MAKELPARAM(300, 100));
    EXPECT_TRUE(WaitUntil([&] { return capture(), pinkInSecondTile() > 20; }, 3000));
    EXPECT_TRUE(grey(195, 150));
}

TEST_F(Protocol, QuietSetModeLeavesThePanelHiddenWhileItsTimerRuns) {
    ::PostMessageW(m_frame, WM_APP_SET_MODE, 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(m_panel) != FALSE; }, 2000));
    ::PostMessageW(m_frame, WM_APP_SET_MODE, kSetModeQuiet, 2);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(m_panel) && EngineMode() == 2; }, 2000));
    ::Sleep(4500);
    EXPECT_FALSE(::IsWindowVisible(m_panel));
}

TEST_F(Protocol, ModeCommandsSetTheModeWithoutThePanel) {
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        int marker = (mode + 1) % 4;
        EXPECT_EQ(Caused(WM_COMMAND, ID_MODE_NORMAL + mode, 0, marker),
                  Calls{L"SetTavMode(" + std::to_wstring(mode) + L")"});
        EXPECT_FALSE(::IsWindowVisible(m_panel));
    }
}

TEST_F(Protocol, RefreshReadsTheEngineAndUnusedMessagesChangeNothing) {
    EXPECT_EQ(Caused(WM_APP_MODE_CHANGED, 0, 0, 1), Calls{L"GetCurrentUsageMode"});
    // Parameters of a refresh are not used.
    EXPECT_EQ(Caused(WM_APP_MODE_CHANGED, 12345, -7, 1), Calls{L"GetCurrentUsageMode"});
    for (UINT message : {UINT{WM_APP + 2}, UINT{WM_APP + 3}, UINT{WM_DISPLAYCHANGE}}) {
        SCOPED_TRACE(message);
        EXPECT_TRUE(Caused(message, 1, 2, 1).empty());
    }
    // The automatic mode's own "an event came" (WM_APP + 8) and its settle timer (id 4), from
    // another process: no event came, nothing settled.
    EXPECT_TRUE(Caused(WM_APP + 8, 1, 2, 1).empty());
    EXPECT_TRUE(Caused(WM_TIMER, 4, 0, 1).empty());
    EXPECT_FALSE(::IsWindowVisible(m_panel));
    EXPECT_TRUE(m_resident.Running());
}

TEST_F(Protocol, EnableOnlyActsOnAChangeOfState) {
    // On while on: nothing, so the icon is not rebuilt.
    EXPECT_TRUE(Caused(WM_APP_ENABLE, 1, 0, 1).empty());
    SwitchOff();
    // Off while off: nothing.
    EXPECT_TRUE(CausedWhileOff(WM_APP_ENABLE, 0, 0, 1).empty());
    // Any non-zero wParam switches on, and the icon is built from the engine's mode.
    EXPECT_EQ(Caused(WM_APP_ENABLE, 5, 0, 1), Calls{L"GetCurrentUsageMode"});
    EXPECT_EQ(Caused(WM_APP_MODE_CHANGED, 0, 0, 1), Calls{L"GetCurrentUsageMode"});
}

TEST_F(Protocol, SwitchedOffOnlySetModeStillWorks) {
    SwitchOff();
    // No engine call at all: the mode stays as it was.
    EXPECT_TRUE(CausedWhileOff(WM_APP_NEXT_MODE, 0, 0, 1).empty());
    EXPECT_TRUE(CausedWhileOff(WM_COMMAND, ID_MODE_MUSIC, 0, 1).empty());
    EXPECT_TRUE(CausedWhileOff(WM_APP_MODE_CHANGED, 0, 0, 1).empty());

    ::PostMessageW(m_frame, WM_APP_SET_MODE, 0, 3);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(m_panel) && EngineMode() == 3; }, 2000));
    // Its own refresh, right behind it in the queue, is ignored: the engine is not read back.
    WaitForEngineCallsToSettle();
    Calls calls = EngineCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), L"GetCurrentUsageMode"), 0);
}

TEST_F(Protocol, HideSwitchesOffForNowAndForLaterStarts) {
    ::PostMessageW(m_frame, WM_COMMAND, ID_TRAY_HIDE, 0);
    EXPECT_TRUE(
        WaitUntil([] { return ReadDword(settings::kSettingKeyPath, settings::kAutoStart) == 0u; }));
    EXPECT_TRUE(CausedWhileOff(WM_APP_MODE_CHANGED, 0, 0, 1).empty());

    // The next plain start ends at once; the running process stays.
    Process next = Start(L"");
    EXPECT_TRUE(next.WaitExit(5000));
    EXPECT_TRUE(m_resident.Running());
    EXPECT_EQ(FindFrame(), m_frame);
}

TEST_F(Protocol, ExitCommandEndsTheInstanceCleanly) {
    ASSERT_TRUE(WaitForTrayTooltip(L"Tavilo - Picture"));
    ::PostMessageW(m_frame, WM_COMMAND, ID_APP_EXIT_CMD, 0);
    ASSERT_TRUE(m_resident.WaitExit(8000));
    EXPECT_EQ(m_resident.ExitCode(), 0u);
    EXPECT_EQ(FindFrame(), nullptr);
    EXPECT_TRUE(WaitForNoProgramIcon()) << "the icon stayed in the shell";
    // The instance marker went with it: a plain start runs again.
    EXPECT_NE(StartResident(), nullptr);
}

TEST_F(Protocol, AboutCommandShowsTheAboutBoxModally) {
    ::PostMessageW(m_frame, WM_COMMAND, ID_APP_ABOUT_CMD, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (about = ::FindWindowW(L"#32770", L"About TaviloStudio")) != nullptr &&
               ::IsWindowVisible(about);
    }));
    EXPECT_NE(MessageBoxText(about).find(L"TaviloStudio Version 3.0"), std::wstring::npos);
    // Modal: the frame takes no input while the box is up, and does again after it.
    EXPECT_FALSE(::IsWindowEnabled(m_frame));
    EXPECT_EQ(::GetWindow(about, GW_OWNER), m_frame);
    ::PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(about); }));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(m_frame) != FALSE; }));
    EXPECT_TRUE(m_resident.Running());
}

} // namespace
} // namespace e2e
