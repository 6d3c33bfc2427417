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
// The DPI of the monitor that holds the shell's notification area (the primary monitor when
// there is no shell window), and that monitor's rectangle.
UINT NotificationAreaDpi() noexcept;
RECT NotificationAreaMonitor() noexcept;

// The small-icon size (SM_CXSMICON) at `dpi`: 16 at 96, 24 at 144, 32 at 192.
int SmallIconSizeForDpi(UINT dpi) noexcept;

// Where the DPI of a point is asked for. Tests put their own answer here.
using DpiAtPointFn = UINT (*)(POINT point);
DpiAtPointFn SetDpiAtPointForTesting(DpiAtPointFn fn) noexcept;
