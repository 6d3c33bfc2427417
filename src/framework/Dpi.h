// The display scale. Lengths of the program's own drawing are given for 96 dots per inch and
// multiplied by dpi / 96, rounded once. The per-monitor calls of newer Windows are looked up
// at run time, so the program still starts where they are missing and then uses the
// system's DPI, as a program aware of the system DPI alone does.
#pragma once

#include <windows.h>

inline constexpr UINT kBaseDpi = 96;

// `value` (a length at 96) at `dpi`, rounded to the nearest pixel (halves away from zero).
int ScaleForDpi(int value, UINT dpi) noexcept;

// The DPI of the process's system scale: the one windows and stock objects are made for
// where nothing says otherwise.
UINT SystemDpi() noexcept;
// The DPI of the monitor that holds `point` (the nearest monitor where none does); the
// system's where the platform cannot say.
UINT DpiAtPoint(POINT point) noexcept;
// The monitor that holds the shell's notification area: the one the shell's window is docked
// on (DockedMonitorIndex; the primary monitor when there is none). Its rectangle, and its DPI.
RECT NotificationAreaMonitor() noexcept;
// Which of `count` monitors a taskbar of rectangle `bar` is docked on: of those that hold a
// part of it running the bar's whole length (else of all that hold a part), the one with the
// smallest part. Shown, the bar lies on its monitor alone; auto-hidden, a sliver stays along
// its own monitor's edge while the rest lies beyond it, on the next monitor where there is
// one. -1 where none holds any of it.
int DockedMonitorIndex(const RECT& bar, const RECT* monitors, size_t count) noexcept;
UINT NotificationAreaDpi() noexcept;

// SetDialogDpiChangeBehavior(dialog, mask, values): how the dialog manager of a per-monitor
// aware program resizes `dialog` when its scale changes. False where the platform has no such
// call (before Windows 10 1703, which never resizes a dialog on its own).
bool SetDialogDpiChangeBehaviorWherePresent(HWND dialog, int mask, int values) noexcept;

// The small-icon size (SM_CXSMICON) at `dpi`: 16 at 96, 24 at 144, 32 at 192.
int SmallIconSizeForDpi(UINT dpi) noexcept;

// Where the DPI of a point is asked for. Tests put their own answer here.
using DpiAtPointFn = UINT (*)(POINT point);
DpiAtPointFn SetDpiAtPointForTesting(DpiAtPointFn fn) noexcept;
// Where the shell's window that holds the notification area is looked for (FindWindow of
// "Shell_TrayWnd"). Tests put a window of their own here.
using NotificationAreaWindowFn = HWND (*)();
NotificationAreaWindowFn SetNotificationAreaWindowForTesting(NotificationAreaWindowFn fn) noexcept;
// Where SetDialogDpiChangeBehavior is called; nullptr puts the platform's back. Tests record
// the calls here.
using DialogDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND dialog, int mask, int values);
DialogDpiChangeBehaviorFn
SetDialogDpiChangeBehaviorForTesting(DialogDpiChangeBehaviorFn fn) noexcept;
