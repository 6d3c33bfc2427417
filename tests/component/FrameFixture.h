// The real main frame, built in this process on the stand-in engine from build/bin, with
// the tray's one seam recording what would reach the shell.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/MainFrame.h"
#include "framework/WinApp.h"

namespace component {

struct ShellCall {
    DWORD message;
    NOTIFYICONDATAW data;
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
