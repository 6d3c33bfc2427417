// The program's one notification-area icon (id 128).
#pragma once

#include <windows.h>
#include <shellapi.h>

class CTray {
public:
    // Where the icon's data leaves the process. Tests put a recorder here.
    using ShellNotifyFn = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
    static ShellNotifyFn SetShellNotifyForTesting(ShellNotifyFn fn) noexcept;

    static constexpr UINT kIconId = 128;
    static constexpr DWORD kDataSize = 976; // the full structure on 64-bit Windows

    virtual ~CTray() = default;

    // Adds (NIM_ADD) or modifies (NIM_MODIFY) the icon. A null tooltip or icon leaves that
    // part out. A tooltip longer than the field is cut, keeping its terminator.
    BOOL NotifyIcon(const wchar_t* tooltip, HICON icon, DWORD message);
    BOOL RemoveIcon();
    // Gives the keyboard focus back to the icon (NIM_SETFOCUS), as after a menu closed
    // without a choice.
    BOOL SetFocus();
    // A short notice from the icon (a balloon or a toast, as the shell shows them). It takes
    // neither the focus nor the foreground, and plays no sound. Cut to the fields' sizes.
    BOOL ShowNotice(const wchar_t* title, const wchar_t* text);

    UINT m_uCallbackMessage = 0;
    HWND m_hWndOwner = nullptr;

private:
    // A message that names the icon and nothing else.
    BOOL NotifyIconOnly(DWORD message);
};
