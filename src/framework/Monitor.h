// Whether a window covers its monitor: the test of a full-screen program (a game, a film, a
// presentation), shared by the panel's focus rule and the automatic mode's rules.
#pragma once

#include <windows.h>

// True when `window` covers all of `monitor` (both in screen coordinates).
bool WindowCoversMonitor(const RECT& window, const RECT& monitor) noexcept;
// True when the client area of `window` covers the monitor it is on (the nearest one). Its
// client area, not its frame: a maximised window's frame reaches past its monitor by its resize
// border, but its caption keeps the client area off the top. Sends the window no message.
bool WindowCoversItsMonitor(HWND window) noexcept;
