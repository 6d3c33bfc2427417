// The background thread that follows the Setting key, so that a mode written there by
// another program reaches the icon and the menu. It only posts WM_APP_MODE_CHANGED to the
// frame found by its class name; it shares no memory with the user-interface thread.
#pragma once

#include <windows.h>

DWORD WINAPI RegistryWatchThread(LPVOID);

// Starts the thread with default security and stack size; no handle is kept.
bool StartRegistryWatch();
