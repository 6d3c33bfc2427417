#include "support/WindowsMode.h"

#include "menuskin/MenuPalette.h"

#include <gtest/gtest.h>

WindowsModeScope::WindowsModeScope() {
    m_had = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKeyPath, kSystemUsesLightTheme,
                           RRF_RT_ANY, &m_type, m_data, &m_size) == ERROR_SUCCESS;
}

WindowsModeScope::~WindowsModeScope() {
    if (m_had)
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKeyPath, kSystemUsesLightTheme, m_type,
                          m_data, m_size);
    else
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKeyPath, kSystemUsesLightTheme);
    Announce();
}

void WindowsModeScope::Set(bool dark) {
    Write(dark);
    Announce();
}

void WindowsModeScope::Write(bool dark) {
    const DWORD light = dark ? 0 : 1;
    EXPECT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKeyPath, kSystemUsesLightTheme,
                                REG_DWORD, &light, sizeof(light)),
              ERROR_SUCCESS);
}

void WindowsModeScope::Announce() {
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                          reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000,
                          nullptr);
}
