// The dark look's colours against what the Windows dark menus reach, and where the Windows
// mode is read.
#include "menuskin/Colors.h"
#include "menuskin/MenuPalette.h"
#include "menuskin/MenuSkin.h"

#include "GdiTestSupport.h"

#include <tuple>
#include <vector>

namespace {

// The Windows 10 dark context menus: white labels on 0x2B2B2B, the item under the pointer
// 0x414141, disabled labels 0x6D6D6D.
const double kWindowsLabel = ContrastRatio(0xFFFFFF, RGB(43, 43, 43));
const double kWindowsHighlightedLabel = ContrastRatio(0xFFFFFF, RGB(65, 65, 65));
const double kWindowsDisabledLabel = ContrastRatio(RGB(109, 109, 109), RGB(43, 43, 43));
// What the guidelines ask of the parts of a control that are not text (the frame, the box).
constexpr double kVisiblePart = 3.0;
// The light look's separator, 200 on white: the dark one shows at least as much.
const double kLightSeparator = ContrastRatio(RGB(200, 200, 200), 0xFFFFFF);

TEST(DarkMenuPalette, KeepsTheWindowsDarkMenusContrastWhateverTheHighlight) {
    struct Case {
        const char* name;
        COLORREF highlight;
    };
    const Case cases[] = {
        {"the test prefix's blue", RGB(48, 150, 250)},
        {"the Windows default blue", RGB(0, 120, 215)},
        {"yellow", RGB(255, 255, 0)},
        {"pure green", RGB(0, 255, 0)},
        {"white", RGB(255, 255, 255)},
        {"pale blue", RGB(204, 232, 255)},
        {"navy", RGB(0, 0, 128)},
        {"black", RGB(0, 0, 0)},
    };
    const MenuSkinSettings defaults;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuPalette p = DarkMenuPalette(defaults, c.highlight);
        struct Pair {
            const char* what;
            COLORREF fore, back;
            double atLeast;
        };
        const Pair pairs[] = {
            {"label on the field", p.text, p.end, kWindowsLabel},
            {"label on the gradient's start", p.text, p.start, kWindowsLabel},
            {"label on the stripe", p.text, p.stripe, kWindowsLabel},
            {"label on the field without gradients", p.text, p.plain, kWindowsLabel},
            {"highlighted label on the highlight fill", p.text, p.highlightFill,
             kWindowsHighlightedLabel},
            {"disabled label on the field", p.disabledText, p.end, kWindowsDisabledLabel},
            {"highlighted disabled label on its fill", p.disabledText, p.disabledFill,
             kWindowsDisabledLabel},
            {"inactive label on the field", p.inactiveText, p.end, kWindowsDisabledLabel},
            {"highlight frame on the field", p.frame, p.end, kVisiblePart},
            {"highlight frame on the highlight fill", p.frame, p.highlightFill, kVisiblePart},
            {"checked box on the field", p.boxFill, p.end, kVisiblePart},
            {"selected checked box on the highlight fill", p.selectedBoxFill, p.highlightFill,
             kVisiblePart},
            {"check mark on the box", p.mark, p.boxFill, 4.5},
            {"check mark on the selected box", p.mark, p.selectedBoxFill, 4.5},
            {"separator on the field", p.separator, p.end, kLightSeparator},
            {"an icon's outline on the field", p.iconOutline, p.end, kVisiblePart},
        };
        for (const Pair& pair : pairs)
            EXPECT_GE(ContrastRatio(pair.fore, pair.back), pair.atLeast)
                << pair.what << ": " << Hex(pair.fore) << " on " << Hex(pair.back);
        // Disabled labels look disabled: clearly dimmer than the others.
        EXPECT_LT(ContrastRatio(p.disabledText, p.end), ContrastRatio(p.text, p.end) / 2);
    }
}

TEST(DarkMenuPalette, TheUsersGradientColoursHoldAndOnlyTheDefaultsTurnDark) {
    constexpr COLORREF kDefault = 0xFFFFFF, kDerived = 0xFFFFFFFF;
    // Dark colours: white labels read on them better than black ones.
    constexpr COLORREF red = RGB(200, 0, 0), green = RGB(0, 100, 0);
    struct Case {
        const char* name;
        COLORREF start, end;
        COLORREF expectedStart, expectedEnd; // kDerived: any dark colour
    };
    const Case cases[] = {
        {"both at their default, white", kDefault, kDefault, kDerived, kDerived},
        {"both derived", kDerived, kDerived, kDerived, kDerived},
        {"a start of the user's own", red, kDefault, red, kDerived},
        {"an end of the user's own", kDerived, green, kDerived, green},
        {"both the user's own", red, green, red, green},
        {"black is a colour of the user's own too", RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0),
         RGB(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuSkinSettings settings;
        settings.gradientStart = c.start;
        settings.gradientEnd = c.end;
        const MenuPalette p = DarkMenuPalette(settings, RGB(48, 150, 250));
        for (auto [got, expected] : {std::pair{p.start, c.expectedStart}, {p.end, c.expectedEnd}}) {
            if (expected == kDerived)
                EXPECT_GE(ContrastRatio(0xFFFFFF, got), kWindowsLabel) << Hex(got);
            else
                EXPECT_EQ(Hex(got), Hex(expected));
        }
    }
}

TEST(DarkMenuPalette, ALightGradientColourOfTheUsersOwnTakesTheLightLookWhole) {
    // A light colour of the user's own beside the dark field would make a gradient from light
    // to dark, on part of which no label colour reads: where every colour of the user's own
    // is light (white on it below 3 : 1), the menu is the light look, as the light mode
    // paints it. The light look's colours for the test prefix, worked out by hand as in the
    // painting tests: the stripe (a derived start) 0xF7F7F7, the highlight's tint 0xD1DFEC,
    // the separator 0xC8C8C8, black labels.
    constexpr COLORREF kDefault = 0xFFFFFF, kDerived = 0xFFFFFFFF;
    constexpr COLORREF pale = RGB(240, 240, 255), yellow = RGB(255, 255, 0), green = RGB(0, 200, 0),
                       red = RGB(255, 0, 0), navy = RGB(0, 0, 128);
    struct Case {
        const char* name;
        int showGradient;
        COLORREF start, end;
        bool lightLook;
        COLORREF expectedStart, expectedEnd; // the light look's
    };
    constexpr COLORREF stripe = RGB(247, 247, 247), plain = RGB(252, 252, 252);
    const Case cases[] = {
        {"a light end of the user's own", 1, kDefault, pale, true, kDefault, pale},
        {"a light end with a derived start", 1, kDerived, pale, true, stripe, pale},
        {"a light start with a derived end", 1, pale, kDerived, true, pale, plain},
        {"both light, the user's own", 1, yellow, pale, true, yellow, pale},
        {"light green: white on it 2.3 : 1", 1, kDerived, green, true, stripe, green},
        {"pure red: white on it still 4 : 1, the dark look", 1, red, kDefault, false, 0, 0},
        {"a light start into a dark end: the dark look", 1, pale, navy, false, 0, 0},
        {"a dark start into a light end: the dark look", 1, navy, pale, false, 0, 0},
        {"without gradients the colours are not painted", 0, kDefault, pale, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuSkinSettings settings;
        settings.showGradient = c.showGradient;
        settings.gradientStart = c.start;
        settings.gradientEnd = c.end;
        const MenuPalette p = DarkMenuPalette(settings, RGB(48, 150, 250));
        if (!c.lightLook) {
            EXPECT_GE(ContrastRatio(0xFFFFFF, p.plain), kWindowsLabel) << "the dark field";
            EXPECT_EQ(Hex(p.lightText), Hex(0x000000)) << "the light look's labels at hand";
            continue;
        }
        EXPECT_EQ(Hex(p.start), Hex(c.expectedStart));
        EXPECT_EQ(Hex(p.end), Hex(c.expectedEnd));
        for (auto [what, got, expected] :
             {std::tuple{"stripe", p.stripe, stripe},
              {"field without gradients", p.plain, plain},
              {"label", p.text, RGB(0, 0, 0)},
              {"highlight fill", p.highlightFill, RGB(209, 223, 236)},
              {"frame", p.frame, RGB(48, 150, 250)},
              {"check box", p.boxFill, RGB(209, 223, 236)},
              {"selected check box", p.selectedBoxFill, RGB(176, 202, 227)},
              {"check mark", p.mark, RGB(0, 0, 0)},
              {"separator", p.separator, RGB(200, 200, 200)},
              {"icon outline: none", p.iconOutline, CLR_INVALID}})
            EXPECT_EQ(Hex(got), Hex(expected)) << what;
    }
}

TEST(DarkMenuPalette, ALabelTakesTheColourThatReadsOnTheColumnsItCovers) {
    // The dark look over a gradient of the user's own from a light to a dark colour: a label
    // takes white or the light look's black by the worst column it covers, not by one end.
    MenuSkinSettings settings;
    settings.gradientStart = RGB(240, 240, 255);
    settings.gradientEnd = RGB(0, 0, 128);
    const MenuPalette p = DarkMenuPalette(settings, RGB(48, 150, 250));
    const std::vector<GradientBand> behind =
        GradientBands(settings.gradientStart, settings.gradientEnd, RECT{0, 0, 200, 22});
    struct Case {
        const char* name;
        Columns covered;
        bool light;
    };
    const Case cases[] = {
        {"near the light start", {30, 70}, true},
        {"near the dark end", {140, 190}, false},
        {"beyond the gradient: nothing to measure", {200, 220}, false},
        {"a text that covers no column", {50, 50}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LightLabelsReadBetter(p, behind, c.covered), c.light);
    }
    // The worst column decides: one white column among navy ones, on which white labels
    // vanish, when the text covers it, and not when it ends just before it.
    const std::vector<GradientBand> oneWhiteColumn = {
        {0, 100, RGB(0, 0, 128)}, {100, 101, RGB(255, 255, 255)}, {101, 200, RGB(0, 0, 128)}};
    EXPECT_TRUE(LightLabelsReadBetter(p, oneWhiteColumn, {30, 110}));
    EXPECT_FALSE(LightLabelsReadBetter(p, oneWhiteColumn, {30, 100}));
    // The light look has no other colours to take.
    EXPECT_FALSE(
        LightLabelsReadBetter(LightMenuPalette(settings), {{0, 200, RGB(0, 0, 0)}}, {30, 99}));
}

// A key of this process's own stands for Windows' "Personalize" key: unit tests run side by
// side, and the prefix's own value belongs to the component tests.
class WindowsMode : public testing::Test {
protected:
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str()); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str()); }

    const std::wstring m_path =
        L"Software\\TaviloWindowsModeTest" + std::to_wstring(::GetCurrentProcessId());
};

TEST_F(WindowsMode, OnlyADwordOfZeroIsDark) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        bool dark;
    };
    const Case cases[] = {
        {"0", REG_DWORD, {0, 0, 0, 0}, true},
        {"1", REG_DWORD, {1, 0, 0, 0}, false},
        {"2", REG_DWORD, {2, 0, 0, 0}, false},
        {"0 in the high byte only", REG_DWORD, {0, 0, 0, 1}, false},
        {"a dword of two bytes", REG_DWORD, {0, 0}, false},
        {"a dword of eight bytes", REG_DWORD, std::vector<BYTE>(8, 0), false},
        {"a dword of no bytes", REG_DWORD, {}, false},
        {"a big-endian dword of 0", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 0}, false},
        {"four bytes of binary 0", REG_BINARY, {0, 0, 0, 0}, false},
        {"a qword of 0", REG_QWORD, std::vector<BYTE>(8, 0), false},
        {"the string \"0\"", REG_SZ, {'0', 0, 0, 0}, false},
        {"1 MiB of binary 0", REG_BINARY, std::vector<BYTE>(1 << 20, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, m_path.c_str(), kSystemUsesLightTheme,
                                    c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(SystemUsesDarkMode(m_path.c_str()), c.dark);
    }
}

TEST_F(WindowsMode, AMissingValueOrKeyIsLight) {
    EXPECT_FALSE(SystemUsesDarkMode(m_path.c_str())) << "no key";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, m_path.c_str(), L"AppsUseLightTheme", REG_DWORD,
                                "\0\0\0\0", 4),
              ERROR_SUCCESS);
    EXPECT_FALSE(SystemUsesDarkMode(m_path.c_str()))
        << "the apps' mode is dark, the value of the taskbar's mode missing";
}

} // namespace
