// Which language's texts the platform's loader picks for the program, by thread locale (the
// way Wine chooses; SetThreadUILanguage has no effect there). Wine's loader goes from the
// exact language straight to its fallbacks, without Windows' step to the language-neutral
// entry, so the neutral menus are checked by reading them by language elsewhere.
#include "framework/String.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

struct Picked {
    std::wstring picture, hide;
};

Picked LoadIn(LANGID langid) {
    LCID previous = ::GetThreadLocale();
    ::SetThreadLocale(MAKELCID(langid, SORT_DEFAULT));
    Picked picked;
    picked.picture = LoadResourceString(131);
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(146));
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, 32838, text, 64, MF_BYCOMMAND);
    picked.hide = text;
    ::DestroyMenu(menu);
    ::SetThreadLocale(previous);
    return picked;
}

TEST(LanguagePick, TheLoaderPicksTheUsersLanguageOrFallsBack) {
    struct Case {
        const char* name;
        LANGID langid;
        const wchar_t* picture; // null: whichever block the loader falls back to
        const wchar_t* hide;
    };
    const Case cases[] = {
        {"German", 0x0407, L"Bild", L"Ausblenden"},
        {"Portuguese (Brazil)", 0x0416, L"Imagem", L"Ocultar"},
        {"Japanese", 0x0411, L"ピクチャ", L"隠す"},
        {"Arabic, which has no entry: some block serves", 0x0401, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picked picked = LoadIn(c.langid);
        if (c.picture != nullptr)
            EXPECT_EQ(picked.picture, c.picture);
        else
            EXPECT_FALSE(picked.picture.empty()) << "some block serves";
        if (c.hide != nullptr)
            EXPECT_EQ(picked.hide, c.hide);
        else
            EXPECT_FALSE(picked.hide.empty());
    }
}

} // namespace
