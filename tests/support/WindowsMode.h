// The Windows light or dark mode of the test prefix, set as Windows sets it.
#pragma once

#include <windows.h>

// Sets the value the taskbar follows, then broadcasts the change of the colours, as Windows
// does (or, with Write, sets it with no broadcast at all, as an instance that hears none
// sees it). The value the prefix had goes back, announced, however the test ends.
class WindowsModeScope {
public:
    WindowsModeScope();
    ~WindowsModeScope();
    WindowsModeScope(const WindowsModeScope&) = delete;
    WindowsModeScope& operator=(const WindowsModeScope&) = delete;

    static void Set(bool dark);
    static void Write(bool dark);
    static void Announce();

private:
    bool m_had = false;
    DWORD m_type = REG_NONE;
    BYTE m_data[64] = {};
    DWORD m_size = sizeof(m_data);
};
