// Whether the user is in a full-screen program (a game, a film, a presentation): its window in
// the foreground covers its whole monitor. The panel must not take the focus from it.
#pragma once

#include "framework/Monitor.h"

#include <windows.h>

// The foreground window covers its monitor; the desktop and the shell's own windows never
// count. Tests put their own answer here.
using FullScreenQueryFn = bool (*)();
bool ForegroundIsFullScreen();
FullScreenQueryFn SetFullScreenQueryForTesting(FullScreenQueryFn fn) noexcept;
