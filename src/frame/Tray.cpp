#include "frame/Tray.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

static_assert(sizeof(NOTIFYICONDATAW) == CTray::kDataSize);

namespace {
CTray::ShellNotifyFn g_shellNotify = ::Shell_NotifyIconW;
}

CTray::ShellNotifyFn CTray::SetShellNotifyForTesting(ShellNotifyFn fn) noexcept {
    CTray::ShellNotifyFn previous = g_shellNotify;
    g_shellNotify = fn != nullptr ? fn : ::Shell_NotifyIconW;
    return previous;
}

BOOL CTray::NotifyIcon(const wchar_t* tooltip, HICON icon, DWORD message) {
    NOTIFYICONDATAW data{};
    data.cbSize = kDataSize;
    data.hWnd = m_hWndOwner;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = m_uCallbackMessage;
    if (icon != nullptr) {
        data.hIcon = icon;
        data.uFlags |= NIF_ICON;
    }
    if (tooltip != nullptr) {
        data.uFlags |= NIF_TIP;
        size_t length = std::min(std::wcslen(tooltip), std::size(data.szTip) - 1);
        std::wmemcpy(data.szTip, tooltip, length);
        data.szTip[length] = L'\0';
    }
    return g_shellNotify(message, &data);
}

BOOL CTray::ShowNotice(const wchar_t* title, const wchar_t* text) {
    NOTIFYICONDATAW data{};
    data.cbSize = kDataSize;
    data.hWnd = m_hWndOwner;
    data.uID = kIconId;
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_WARNING | NIIF_NOSOUND;
    auto copy = [](wchar_t* field, size_t room, const wchar_t* from) {
        size_t length = from != nullptr ? std::min(std::wcslen(from), room - 1) : 0;
        std::wmemcpy(field, from != nullptr ? from : L"", length);
        field[length] = L'\0';
    };
    copy(data.szInfoTitle, std::size(data.szInfoTitle), title);
    copy(data.szInfo, std::size(data.szInfo), text);
    return g_shellNotify(NIM_MODIFY, &data);
}

BOOL CTray::RemoveIcon() {
    return NotifyIconOnly(NIM_DELETE);
}

BOOL CTray::SetFocus() {
    return NotifyIconOnly(NIM_SETFOCUS);
}

BOOL CTray::NotifyIconOnly(DWORD message) {
    NOTIFYICONDATAW data{};
    data.cbSize = kDataSize;
    data.hWnd = m_hWndOwner;
    data.uID = kIconId;
    return g_shellNotify(message, &data);
}
