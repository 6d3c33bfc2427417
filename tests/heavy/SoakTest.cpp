// Thousands of mode switches with the panel shown, painted and hidden, and hundreds of
// openings of the context menu: the process ends holding what it held before.
#include "component/FrameFixture.h"

#include "EngineSim.h"
#include "protocol/Protocol.h"
#include "support/ProcessResources.h"

namespace component {
namespace {

// Fires until the menu is up, then closes it: the menu may not be tracking yet at the first
// tick.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (menu != nullptr && ::IsWindowVisible(menu))
        ::EndMenu();
}

class Soak : public FrameTest {
protected:
    void Switches(int count) {
        HWND panel = Panel();
        for (int i = 0; i < count; ++i) {
            Send(WM_APP_SET_MODE, 0, i % 4);
            ::RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            Send(WM_TIMER, IDT_HIDE_PANEL);
            if (i % 100 == 0) {
                Pump(0);
                ClearInstruments();
            }
        }
        Pump();
        ClearInstruments();
    }
    // The test's own instruments live in this process too: the tray seam's record of every
    // call to the shell, and the stand-in engine's log of every call (a string that grows up
    // to its limit). They are kept short so that they do not count as the program's memory.
    static void ClearInstruments() {
        s_calls.clear();
        s_calls.shrink_to_fit();
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kEngineSimKeyPath, 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            ::RegDeleteValueW(key, kEngineSimCallLog);
            ::RegCloseKey(key);
        }
    }
    void MenuOpenings(int count) {
        for (int i = 0; i < count; ++i) {
            UINT_PTR timer = ::SetTimer(nullptr, 0, 10, CloseMenu);
            Send(WM_APP_TRAY_NOTIFY, 128, WM_RBUTTONDOWN);
            ::KillTimer(nullptr, timer);
            Pump(0);
            if (i % 100 == 0)
                ClearInstruments();
        }
        Pump();
        ClearInstruments();
    }
    ProcessResources Measure() {
        return MeasureProcess(::GetCurrentProcess(), ::GetCurrentProcessId());
    }
};

TEST_F(Soak, FiveThousandSwitchesAndFiveHundredMenus) {
    CreateFrame();
    // A first round lets what the process keeps for good settle (GDI+'s and Wine's caches).
    Switches(1000);
    MenuOpenings(50);
    ProcessResources before = Measure();

    Switches(5000);
    MenuOpenings(500);
    ProcessResources after = Measure();

    EXPECT_GT(before.gdiObjects, 0u);
    EXPECT_LE(after.gdiObjects, before.gdiObjects) << "GDI objects grew";
    EXPECT_LE(after.windows, before.windows) << "windows grew";
    EXPECT_LE(after.handleHighWater, before.handleHighWater) << "handles grew";
    EXPECT_TRUE(WithinPercent(before.privateBytes, after.privateBytes, 2))
        << before.privateBytes << " -> " << after.privateBytes;
    EXPECT_LE(EngineMode(), 3u);
}

} // namespace
} // namespace component
