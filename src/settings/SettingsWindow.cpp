#include "settings/SettingsWindow.h"

#include "res/resource.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The open window of this thread, for its message filter.
thread_local HWND t_window = nullptr;

// Margins and the buttons' size, in dialog units, as the templates lay out their controls.
constexpr int kMargin = 7;
constexpr int kButtonGap = 5; // above the buttons
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonSpacing = 6;

// A dialog template's size in dialog units (DLGTEMPLATE or DLGTEMPLATEEX); empty when the
// template cannot be found.
SIZE TemplateSize(UINT templateId) {
    HRSRC found = ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                  MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL loaded =
        found != nullptr ? ::LoadResource(::GetModuleHandleW(nullptr), found) : nullptr;
    const auto* bytes =
        static_cast<const BYTE*>(loaded != nullptr ? ::LockResource(loaded) : nullptr);
    if (bytes == nullptr || ::SizeofResource(::GetModuleHandleW(nullptr), found) < 26)
        return {};
    auto word = [&](size_t at) {
        short value = 0;
        memcpy(&value, bytes + at, sizeof(value));
        return value;
    };
    // DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, helpID, exStyle, style, cDlgItems, x, y, cx, cy.
    if (word(0) == 1 && static_cast<unsigned short>(word(2)) == 0xFFFF)
        return {word(22), word(24)};
    // DLGTEMPLATE: style, dwExtendedStyle, cdit, x, y, cx, cy.
    return {word(14), word(16)};
}

bool CtrlDown() {
    return ::GetKeyState(VK_CONTROL) < 0;
}

bool IsModifierKey(WPARAM vk) {
    return vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU;
}

bool IsHotkeyControl(HWND window) {
    wchar_t cls[32] = {};
    ::GetClassNameW(window, cls, 32);
    return ::lstrcmpiW(cls, HOTKEY_CLASSW) == 0;
}

// A hot-key field shows the modifiers as they go down ("Ctrl + ") and, when they go up with
// no key, clears itself: Ctrl+Tab pressed in one would wipe its combination. So the field's
// word from before the modifiers went down is kept, put back when the window takes the keys,
// and the modifiers' release is kept from the field.
struct FieldBeforeModifiers {
    HWND field = nullptr;
    LRESULT word = 0;
    bool holdRelease = false; // the keys were taken: the modifiers' release is not the field's
};
thread_local FieldBeforeModifiers t_field;

// The window's modal loop hands each message to the thread's message filter (MSGF_DIALOGBOX,
// also for the pages, which are child dialogs of it) before the dialog manager sees it: Tab
// with Ctrl would otherwise walk the controls. Ctrl+PageDown and Ctrl+PageUp in a hot-key
// field are a combination the field records, not a change of page.
LRESULT CALLBACK SwitchPagesByKeys(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == MSGF_DIALOGBOX && t_window != nullptr) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        const bool inWindow = msg.hwnd == t_window || ::IsChild(t_window, msg.hwnd);
        const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        const bool keyUp = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
        const bool field = inWindow && IsHotkeyControl(msg.hwnd);
        if (field && keyDown && IsModifierKey(msg.wParam) && t_field.field != msg.hwnd)
            t_field = {msg.hwnd, ::SendMessageW(msg.hwnd, HKM_GETHOTKEY, 0, 0), false};
        if (field && keyUp && IsModifierKey(msg.wParam) && t_field.holdRelease) {
            if (::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_SHIFT) >= 0 &&
                ::GetKeyState(VK_MENU) >= 0)
                t_field = {};
            return TRUE; // the field keeps what it shows
        }
        if (inWindow && msg.message == WM_KEYDOWN && CtrlDown()) {
            int step = 0;
            if (msg.wParam == VK_TAB)
                step = ::GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
            if ((msg.wParam == VK_NEXT || msg.wParam == VK_PRIOR) && !field)
                step = msg.wParam == VK_NEXT ? 1 : -1;
            if (step != 0) {
                if (field && t_field.field == msg.hwnd) {
                    ::SendMessageW(msg.hwnd, HKM_SETHOTKEY, static_cast<WPARAM>(t_field.word), 0);
                    t_field.holdRelease = true;
                }
                if (auto* window =
                        static_cast<CSettingsWindow*>(CWnd::FromHandlePermanent(t_window)))
                    window->StepPage(step);
                return TRUE; // taken: neither translated nor dispatched
            }
        }
        // Any other key down in a field is its own: what it showed before is gone.
        if (field && keyDown && !IsModifierKey(msg.wParam))
            t_field = {};
        if (keyUp && IsModifierKey(msg.wParam) && !t_field.holdRelease &&
            ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_SHIFT) >= 0 &&
            ::GetKeyState(VK_MENU) >= 0)
            t_field = {};
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

CSettingsWindow::CSettingsWindow() noexcept : CDialogEx(IDD_SETTINGS) {}

void CSettingsWindow::AddPage(std::unique_ptr<CSettingsPage> page) {
    if (page != nullptr && m_hWnd == nullptr)
        m_pages.push_back(std::move(page));
}

BOOL CSettingsWindow::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SetWindowTextW(m_hWnd, LoadResourceString(IDS_SETTINGS_CAPTION).c_str());
    ::SetDlgItemTextW(m_hWnd, IDOK, LoadResourceString(IDS_HOTKEYS_OK).c_str());
    ::SetDlgItemTextW(m_hWnd, IDCANCEL, LoadResourceString(IDS_HOTKEYS_CANCEL).c_str());
    HWND tabs = ::GetDlgItem(m_hWnd, IDC_SETTINGS_TABS);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CSettingsPage& page = *m_pages[i];
        CString title = page.Title();
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        ::SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        page.CreateWithParent(page.TemplateId(), m_hWnd);
        // The page's name, for a screen reader that announces the pane the focus enters.
        if (HWND pane = page.GetSafeHwnd())
            ::SetWindowTextW(pane, title.c_str());
    }
    LayOut();
    SelectPage(0);
    t_window = m_hWnd;
    m_keyFilter.reset(
        ::SetWindowsHookExW(WH_MSGFILTER, SwitchPagesByKeys, nullptr, ::GetCurrentThreadId()));
    ::SetForegroundWindow(m_hWnd);
    // The focus on the first page's first field, as the keyboard user expects to start.
    if (!m_pages.empty() && m_pages[0]->GetSafeHwnd() != nullptr)
        if (HWND first = ::GetNextDlgTabItem(m_pages[0]->GetSafeHwnd(), nullptr, FALSE)) {
            ::SetFocus(first);
            return FALSE;
        }
    return TRUE;
}

void CSettingsWindow::LayOut() {
    HWND tabs = ::GetDlgItem(m_hWnd, IDC_SETTINGS_TABS);
    // The largest page's template in dialog units, then in this window's pixels (the pages
    // use the window's font).
    SIZE largest{};
    for (const auto& page : m_pages) {
        SIZE size = TemplateSize(page->TemplateId());
        largest.cx = std::max(largest.cx, size.cx);
        largest.cy = std::max(largest.cy, size.cy);
    }
    // Mapped from the origin, as the page maps its own size: mapped at an offset, the
    // rounding could make it a pixel smaller.
    RECT units{0, 0, largest.cx, largest.cy};
    ::MapDialogRect(m_hWnd, &units);
    RECT button{0, 0, kButtonWidth, kButtonHeight};
    ::MapDialogRect(m_hWnd, &button);
    RECT spacing{0, 0, kButtonSpacing, kButtonGap};
    ::MapDialogRect(m_hWnd, &spacing);
    RECT margin{0, 0, kMargin, kMargin};
    ::MapDialogRect(m_hWnd, &margin);

    // The tab control round the page's display area (with its row of tabs, as it now has
    // them).
    RECT tabRect = units;
    ::SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabRect));
    ::OffsetRect(&tabRect, margin.right - tabRect.left, margin.bottom - tabRect.top);
    ::SetWindowPos(tabs, nullptr, tabRect.left, tabRect.top, tabRect.right - tabRect.left,
                   tabRect.bottom - tabRect.top, SWP_NOZORDER | SWP_NOACTIVATE);

    // The pages over its display area, after it in the tab order and before the buttons.
    RECT display{};
    ::GetClientRect(tabs, &display);
    ::SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    ::MapWindowPoints(tabs, m_hWnd, reinterpret_cast<POINT*>(&display), 2);
    HWND after = tabs;
    for (const auto& page : m_pages) {
        HWND pane = page->GetSafeHwnd();
        if (pane == nullptr)
            continue;
        ::SetWindowPos(pane, after, display.left, display.top, display.right - display.left,
                       display.bottom - display.top, SWP_NOACTIVATE | SWP_HIDEWINDOW);
        after = pane;
    }

    // OK and Cancel at the right under the tabs.
    const int buttonTop = tabRect.bottom + spacing.bottom;
    const int cancelLeft = tabRect.right - button.right;
    const int okLeft = cancelLeft - spacing.right - button.right;
    ::SetWindowPos(::GetDlgItem(m_hWnd, IDOK), after, okLeft, buttonTop, button.right,
                   button.bottom, SWP_NOACTIVATE);
    ::SetWindowPos(::GetDlgItem(m_hWnd, IDCANCEL), ::GetDlgItem(m_hWnd, IDOK), cancelLeft,
                   buttonTop, button.right, button.bottom, SWP_NOACTIVATE);

    // The window round them all, centred where it was centred.
    RECT client{0, 0, tabRect.right + margin.right, buttonTop + button.bottom + margin.bottom};
    RECT frame{}, oldClient{};
    ::GetWindowRect(m_hWnd, &frame);
    ::GetClientRect(m_hWnd, &oldClient);
    const int width = client.right + (frame.right - frame.left) - oldClient.right;
    const int height = client.bottom + (frame.bottom - frame.top) - oldClient.bottom;
    const int left = (frame.left + frame.right - width) / 2;
    const int top = (frame.top + frame.bottom - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CSettingsWindow::SelectPage(int index) {
    if (index < 0 || index >= PageCount())
        return false;
    HWND tabs = ::GetDlgItem(m_hWnd, IDC_SETTINGS_TABS);
    if (::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) != index)
        ::SendMessageW(tabs, TCM_SETCURSEL, index, 0);
    // The focus in a page that is hidden would be lost: it goes to the tabs.
    HWND focus = ::GetFocus();
    for (int i = 0; i < PageCount(); ++i) {
        HWND pane = m_pages[i]->GetSafeHwnd();
        if (pane == nullptr || i == index)
            continue;
        if (focus != nullptr && ::IsChild(pane, focus))
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
        ::ShowWindow(pane, SW_HIDE);
    }
    if (HWND pane = m_pages[index]->GetSafeHwnd())
        ::ShowWindow(pane, SW_SHOW);
    m_selected = index;
    return true;
}

void CSettingsWindow::StepPage(int step) {
    if (PageCount() == 0)
        return;
    HWND focus = ::GetFocus();
    const bool inPage = focus != nullptr && focus != ::GetDlgItem(m_hWnd, IDC_SETTINGS_TABS) &&
                        ::IsChild(m_hWnd, focus) && ::GetParent(focus) != m_hWnd;
    const int count = PageCount();
    const int next = ((m_selected + step) % count + count) % count;
    if (next == m_selected)
        return; // a window of one page: the keyboard stays where it is
    SelectPage(next);
    // From inside a page, the keyboard goes on in the page that is now shown.
    if (HWND pane = m_pages[m_selected]->GetSafeHwnd(); inPage && pane != nullptr)
        if (HWND first = ::GetNextDlgTabItem(pane, nullptr, FALSE))
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

void CSettingsWindow::ShowPolicy() {
    for (const auto& page : m_pages)
        if (page->GetSafeHwnd() != nullptr)
            page->ShowPolicy();
}

void CSettingsWindow::OnOK() {
    // Every page first says whether what it holds can be kept; only then does any keep it.
    for (int i = 0; i < PageCount(); ++i)
        if (!m_pages[i]->Validate()) {
            SelectPage(i);
            return;
        }
    // Every page keeps what it holds, even when one before it could not: a page that failed
    // must not cost another its changes. The window stays open on the first that failed.
    int failed = -1;
    for (int i = 0; i < PageCount(); ++i)
        if (!m_pages[i]->Apply() && failed < 0)
            failed = i;
    if (failed >= 0) {
        SelectPage(failed);
        return;
    }
    EndDialog(IDOK);
}

LRESULT CSettingsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY:
        if (const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            header->idFrom == IDC_SETTINGS_TABS && header->code == TCN_SELCHANGE) {
            SelectPage(static_cast<int>(::SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        break;
    case WM_DESTROY:
        m_keyFilter.reset();
        if (t_window == m_hWnd) {
            t_window = nullptr;
            t_field = {};
        }
        // The pages' windows go with this one; their objects with this object.
        break;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}
