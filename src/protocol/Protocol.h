// The resident instance's private window-message protocol, below every part that speaks it
// (the frame, the panel, the watcher, the control client). Any process finds the frame with
// FindWindowW(kMainWindowClass, nullptr) and posts; nobody waits for an answer.
#pragma once

#include <windows.h>

inline constexpr wchar_t kMainWindowClass[] = L"Tavilo_Studio_Main_Window_Class";

inline constexpr UINT WM_APP_NEXT_MODE = WM_APP + 0x001;    // 0x8001
inline constexpr UINT WM_APP_TRAY_NOTIFY = WM_APP + 0x005;  // 0x8005, the icon's callback
inline constexpr UINT WM_APP_SET_MODE = WM_APP + 0x006;     // 0x8006, lParam = mode
inline constexpr UINT WM_APP_MODE_CHANGED = WM_APP + 0x007; // 0x8007
inline constexpr UINT WM_APP_ENABLE = WM_APP + 0x200;       // 0x8200, wParam 0 = off

// WM_APP_SET_MODE with this wParam sets the mode without showing the panel.
inline constexpr WPARAM kSetModeQuiet = 255;

inline constexpr int kModeCount = 4; // Normal, Movie, Picture, Music

// Finds the resident instance's frame and posts to it; false when there is none.
inline bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND frame = ::FindWindowW(kMainWindowClass, nullptr);
    return frame != nullptr && ::PostMessageW(frame, message, wParam, lParam) != FALSE;
}
