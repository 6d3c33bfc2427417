// CMenu owns one menu handle and destroys it with itself unless the menu was detached.
#pragma once

#include <windows.h>

class CMenu {
public:
    CMenu() noexcept = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() { DestroyMenu(); }

    BOOL LoadMenu(UINT resourceId) noexcept {
        return Attach(::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId)));
    }
    BOOL Attach(HMENU menu) noexcept {
        DestroyMenu();
        m_hMenu = menu;
        return menu != nullptr;
    }
    BOOL DestroyMenu() noexcept {
        if (m_hMenu == nullptr)
            return FALSE;
        BOOL ok = ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
        return ok;
    }
    // Hands the menu over to the caller, who destroys it from then on.
    HMENU Detach() noexcept {
        HMENU menu = m_hMenu;
        m_hMenu = nullptr;
        return menu;
    }
    HMENU GetSafeHmenu() const noexcept { return m_hMenu; }
    // Borrowed: the sub-menu belongs to this menu.
    HMENU GetSubMenu(int position) const noexcept { return ::GetSubMenu(m_hMenu, position); }

    HMENU m_hMenu = nullptr;
};
