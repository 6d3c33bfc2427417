// The real main frame, built in this process on the stand-in engine from build/bin, with
// the tray's one seam recording what would reach the shell.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/MainFrame.h"
#include "framework/WinApp.h"

namespace component {

// An icon as its pixels: its size and its colour image, top row first. Handles are not
// compared: the frame hands the shell an icon of its own, which it destroys afterwards.
struct IconImage {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    bool operator==(const IconImage& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};
IconImage ImageOfIcon(HICON icon);
// The resource icon `id` of this program at `size` pixels, as a program loads it.
IconImage ResourceIcon(UINT id, int size);
void PrintTo(const IconImage& image, std::ostream* out);

// The DPI the test prefix runs at (TAVILO_TEST_DPI, set where a prefix of another scale is
// made; 96 otherwise), and the small-icon size Windows has for it.
UINT TestDpi();
int SmallIconSizeAtTestDpi();

struct ShellCall {
    DWORD message;
    NOTIFYICONDATAW data;
    IconImage icon; // of data.hIcon, read while the call was made (empty without NIF_ICON)
};

class FrameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the frame as start-up does: engine first, then the window.
    void CreateFrame();
    void Pump(DWORD ms = 50);
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_frame->m_hWnd, message, wParam, lParam);
    }
    // Positions 0..3 of the context menu's first pop-up that carry a check mark.
    std::vector<int> CheckedItems() const;
    // The frame's panel; a test that asks for it fails when there is none.
    HWND Panel() const;

    static void SetEngineMode(DWORD mode);
    static DWORD EngineMode();

    static std::vector<ShellCall> s_calls;
    static BOOL s_answer[3]; // what the recorded shell answers to NIM_ADD, NIM_MODIFY, NIM_DELETE

    CWinApp m_app{L"Tavilo"};
    CMainFrame* m_frame = nullptr;
    CTray::ShellNotifyFn m_previous = nullptr;
};

} // namespace component
