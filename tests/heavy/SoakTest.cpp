// Thousands of mode switches with the panel shown, painted and hidden, and hundreds of
// openings of the context menu: the process ends holding what it held before.
#include "component/FrameFixture.h"

#include "frame/Protocol.h"
#include "support/ProcessResources.h"

namespace component {
namespace {

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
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
            if (i % 100 == 0)
                Pump(0);
        }
        Pump();
    }
    void MenuOpenings(int count) {
        for (int i = 0; i < count; ++i) {
            ::SetTimer(nullptr, 0, 10, CloseMenu);
            Send(WM_APP_TRAY_NOTIFY, 128, WM_RBUTTONDOWN);
            Pump(0);
        }
        Pump();
    }
    ProcessResources Measure() {
        return MeasureProcess(::GetCurrentProcess(), ::GetCurrentProcessId());
    }
};

TEST_F(Soak, FiveThousandSwitchesAndFiveHundredMenus) {
    CreateFrame();
    Switches(50);
    MenuOpenings(10);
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
