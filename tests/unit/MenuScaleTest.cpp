// The menu at other display scales: its lengths, its font and its measure word at 125 % to
// 500 %, and one item painted at 150 % and 200 % with the DPI of the pointer's monitor put in
// through the seam (the process itself runs at 96 here).
#include "framework/Dpi.h"
#include "framework/WinApp.h"
#include "menuskin/MenuSkin.h"

#include "GdiTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr UINT kItem = 42101;
UINT g_dpi = 96;
UINT AnswerDpi(POINT) {
    return g_dpi;
}
bool AnswerLight() {
    return false;
}

// A square icon of one opaque colour, so its pixels are known.
HICON SolidIcon(int size, COLORREF colour) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    DWORD* bits = nullptr;
    HBITMAP colourBitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS,
                                              reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int i = 0; i < size * size; ++i)
        bits[i] =
            0xFF000000 | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    std::vector<BYTE> maskBits(static_cast<size_t>(size) * ((size + 15) / 16) * 2, 0);
    HBITMAP mask = ::CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO iconInfo{TRUE, 0, 0, mask, colourBitmap};
    HICON icon = ::CreateIconIndirect(&iconInfo);
    ::DeleteObject(mask);
    ::DeleteObject(colourBitmap);
    return icon;
}

class MenuScale : public testing::Test {
protected:
    void SetUp() override {
        Prepare();
        ASSERT_EQ(SystemDpi(), 96u) << "the unit tests' prefix runs at 100 %";
    }
    void Prepare() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + m_company).c_str());
        m_app.SetRegistryKey(m_company.c_str());
        CMenuSkin::ResetSettingsForTesting();
        m_previousMode = CMenuSkin::SetDarkModeQueryForTesting(AnswerLight);
        m_previousDpi = SetDpiAtPointForTesting(AnswerDpi);
        m_menu = ::CreatePopupMenu();
    }
    void TearDown() override {
        ::DestroyMenu(m_menu);
        for (HICON icon : m_icons)
            if (icon != nullptr)
                ::DestroyIcon(icon);
        CMenuSkin::ImageByCommand().erase(kItem);
        SetDpiAtPointForTesting(m_previousDpi);
        g_dpi = 96;
        CMenuSkin::SetDarkModeQueryForTesting(m_previousMode);
        CMenuSkin::ResetSettingsForTesting();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + m_company).c_str());
    }

    // The stock GUI font's text height at `dpi`: the process's own at 96, an 8-point font,
    // made at `dpi` (-11 pixels at 96, -16 at 144, -21 at 192, -53 at 480).
    static int TextHeightAt(UINT dpi) {
        LOGFONTW font{};
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
        if (dpi != 96) {
            EXPECT_EQ(font.lfHeight, -11) << "the stock font is 8 points at 96";
            font.lfHeight = -::MulDiv(8, static_cast<int>(dpi), 72);
            font.lfWidth = 0;
        }
        HFONT made = ::CreateFontIndirectW(&font);
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ previous = ::SelectObject(dc, made);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        ::SelectObject(dc, previous);
        ::DeleteDC(dc);
        ::DeleteObject(made);
        return metrics.tmHeight;
    }

    // The test's item painted by the skin into the first 300 x `height` pixels of `surface`.
    bool DrawTheItem(Surface& surface, int height) const {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = kItem;
        draw.hwndItem = reinterpret_cast<HWND>(m_menu);
        draw.hDC = surface.dc();
        draw.rcItem = RECT{0, 0, 300, height};
        return CMenuSkin::DrawItem(&draw, nullptr);
    }

    MEASUREITEMSTRUCT Measure(int position) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA;
        ::GetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info);
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_MENU;
        measure.itemData = info.dwItemData;
        CMenuSkin::MeasureItem(&measure);
        return measure;
    }

    const std::wstring m_company = L"TaviloScaleTest" + std::to_wstring(::GetCurrentProcessId());
    CWinApp m_app{L"Probe"};
    HICON m_icons[1] = {};
    HMENU m_menu = nullptr;
    CMenuSkin::DarkModeQueryFn m_previousMode = nullptr;
    DpiAtPointFn m_previousDpi = nullptr;
};

TEST_F(MenuScale, EveryLengthIsItsLengthAtOneHundredPercentScaledAndRoundedOnce) {
    struct Case {
        UINT dpi;
        int icon, indent, stripe, margin, extra, box, inset, lift, checkLeft, dotCentre;
    };
    // Worked out by hand: 30, 22, 12, 42, 1, 5 and 25 / 2 times dpi / 96, halves rounded up;
    // the icon is Windows' small-icon size there and the box is three of 100 % wider.
    const Case cases[] = {
        {96, 16, 30, 22, 12, 42, 19, 1, 1, 5, 12},      {120, 20, 38, 28, 15, 53, 24, 1, 1, 6, 15},
        {144, 24, 45, 33, 18, 63, 29, 2, 2, 8, 19},     {168, 28, 53, 39, 21, 74, 33, 2, 2, 9, 22},
        {192, 32, 60, 44, 24, 84, 38, 2, 2, 10, 25},    {216, 36, 68, 50, 27, 95, 43, 2, 2, 11, 28},
        {480, 80, 150, 110, 60, 210, 95, 5, 5, 25, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const MenuMetrics m = MenuMetrics::ForDpi(c.dpi);
        EXPECT_EQ(m.iconSize, c.icon);
        EXPECT_EQ(m.labelIndent, c.indent);
        EXPECT_EQ(m.plainStripeWidth, c.stripe);
        EXPECT_EQ(m.acceleratorMargin, c.margin);
        EXPECT_EQ(m.extraItemWidth, c.extra);
        EXPECT_EQ(m.boxSize, c.box);
        EXPECT_EQ(m.boxInset, c.inset);
        EXPECT_EQ(m.iconLift, c.lift);
        EXPECT_EQ(m.checkLeft, c.checkLeft);
        EXPECT_EQ(m.dotCentre, c.dotCentre);
    }
}

TEST_F(MenuScale, ItemsAreMeasuredInTheFontAndIconOfThePointersMonitor) {
    ::AppendMenuW(m_menu, MF_STRING, kItem, L"Movie");
    ::AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr);
    for (UINT dpi : {96u, 144u, 192u, 480u}) {
        SCOPED_TRACE(dpi);
        g_dpi = dpi;
        CMenuSkin::InitPopup(m_menu, true);
        EXPECT_EQ(CMenuSkin::Metrics().dpi, dpi);
        const int h = TextHeightAt(dpi);
        auto scaled = [dpi](int at96) { return ::MulDiv(at96, static_cast<int>(dpi), 96); };
        // The taller of the box below its inset (the small icon and 3, from 1) and the text
        // with its gap and padding (2 and 4): at 96 the icon's 16 or the text's and 2, and 4.
        const int box = scaled(1) + scaled(16) + scaled(3);
        const int expected = std::max(box, h + scaled(2) + scaled(4));
        EXPECT_EQ(Measure(0).itemHeight, static_cast<UINT>(expected));
        EXPECT_EQ(Measure(1).itemHeight, static_cast<UINT>(h / 2 + scaled(2)));
        if (dpi > 96) {
            EXPECT_GT(h, TextHeightAt(96)) << "the text grows with the scale";
        }
    }
}

TEST_F(MenuScale, AtFiveHundredPercentAWideAcceleratorKeepsTheItemsWholeWidth) {
    // An accelerator wider than the word's 8-bit field at the largest scale Windows offers:
    // the width over it moves to the label's field, the height fits its own.
    const std::wstring accelerator = L"Ctrl+Shift+Alt+F12";
    ::AppendMenuW(m_menu, MF_STRING, kItem, (L"Movie\t" + accelerator).c_str());
    g_dpi = 480;
    CMenuSkin::InitPopup(m_menu, true);
    CMenuSkinItem item(m_menu, 0, true);
    HDC dc = ::CreateCompatibleDC(nullptr);
    LOGFONTW font{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    // The stock font's 8 points at 480.
    font.lfHeight = -::MulDiv(8, 480, 72);
    font.lfWidth = 0;
    HFONT big = ::CreateFontIndirectW(&font);
    HGDIOBJ previous = ::SelectObject(dc, big);
    const int label = item.GetLabelWidth(dc), wide = item.GetAcceleratorWidth(dc);
    ::SelectObject(dc, previous);
    ::DeleteObject(big);
    ::DeleteDC(dc);
    ASSERT_GT(wide, 255) << "the case needs an accelerator wider than its field";
    const MEASUREITEMSTRUCT measure = Measure(0);
    EXPECT_EQ(measure.itemWidth, static_cast<UINT>(label + wide + 210));
    EXPECT_EQ(measure.itemHeight,
              static_cast<UINT>(std::max(5 + 80 + 15, TextHeightAt(480) + 10 + 20)));
    EXPECT_LE(measure.itemHeight, 255u);
    // Each field alone is still clamped, and nothing spills into its neighbour.
    EXPECT_EQ(CMenuSkin::ItemMeasureWord(5, 300, 300), (50u << 16) | (255u << 8) | 255u);
    EXPECT_EQ(CMenuSkin::ItemMeasureWord(70000, 300, 20), 0xFFFFFF14u);
}

TEST_F(MenuScale, TheCheckedIconSitsInASquareBoxCentredInTheItem) {
    const COLORREF green = RGB(0, 200, 0), frame = ::GetSysColor(COLOR_HIGHLIGHT);
    struct Case {
        UINT dpi;
        int box0, box1; // the box's first and last column and row
        int icon0, icon1;
    };
    // By hand: at 150 % the box is 29 pixels from 2, the 24-pixel icon 2 in from it; at
    // 200 % 38 pixels from 2, the 32-pixel icon 3 in.
    for (const Case c : {Case{144, 2, 30, 4, 27}, Case{192, 2, 39, 5, 36}}) {
        SCOPED_TRACE(c.dpi);
        TearDown();
        SetUp();
        g_dpi = c.dpi;
        const int size = c.icon1 - c.icon0 + 1;
        m_icons[0] = SolidIcon(size, green);
        ::AppendMenuW(m_menu, MF_STRING | MF_CHECKED, kItem, L"Movie");
        CMenuSkin::InitPopup(m_menu, true);
        CMenuSkin::ImageByCommand()[kItem] = CImgDesc{m_icons, 0};
        const int height = static_cast<int>(Measure(0).itemHeight);
        ASSERT_GT(height, c.box1) << "the item holds the box";
        Surface surface(300, height, RGB(1, 2, 3));
        ASSERT_TRUE(DrawTheItem(surface, height));
        // The frame on all four sides of a square.
        for (int along : {c.box0, (c.box0 + c.box1) / 2, c.box1}) {
            EXPECT_EQ(Hex(surface.At(c.box0, along)), Hex(frame)) << along;
            EXPECT_EQ(Hex(surface.At(c.box1, along)), Hex(frame)) << along;
            EXPECT_EQ(Hex(surface.At(along, c.box0)), Hex(frame)) << along;
            EXPECT_EQ(Hex(surface.At(along, c.box1)), Hex(frame)) << along;
        }
        EXPECT_NE(Hex(surface.At(c.box1 + 1, height / 2)), Hex(frame));
        // The icon whole, at its full size, inside it.
        EXPECT_EQ(Hex(surface.At(c.icon0, c.icon0)), Hex(green));
        EXPECT_EQ(Hex(surface.At(c.icon1, c.icon1)), Hex(green));
        EXPECT_NE(Hex(surface.At(c.icon1 + 1, c.icon1)), Hex(green));
        EXPECT_NE(Hex(surface.At(c.icon0 - 1, c.icon0)), Hex(green));
        // Centred on the item's middle, where the text's line is, within a pixel.
        const double iconMiddle = (c.icon0 + c.icon1) / 2.0;
        EXPECT_NEAR(iconMiddle, height / 2.0, 1.0);
        // The label at the scaled indent: nothing of it left of 30 x 1.5 or 30 x 2.
        const int indent = c.dpi == 144 ? 45 : 60;
        int inkLeft = surface.width();
        for (int y = 0; y < surface.height(); ++y)
            for (int x = c.box1 + 1; x < surface.width(); ++x)
                if (GetRValue(surface.At(x, y)) < 128 && x < inkLeft)
                    inkLeft = x;
        EXPECT_GE(inkLeft, indent);
        EXPECT_LE(inkLeft, indent + 3);
    }
}

TEST_F(MenuScale, TheGradientWidthSettingIsAWidthAtOneHundredPercent) {
    // Black to the end colour over 20 pixels at 100 %: 40 at 200 %, so at 30 the band is
    // still three quarters of the way, and from 40 on it is the end colour.
    m_app.WriteProfileInt(L"TAV", L"GradientStart", 0x000000);
    m_app.WriteProfileInt(L"TAV", L"GradientEnd", 0xFFFFFF);
    m_app.WriteProfileInt(L"TAV", L"GradientWidth", 20);
    g_dpi = 192;
    ::AppendMenuW(m_menu, MF_STRING, kItem, L"Movie");
    CMenuSkin::InitPopup(m_menu, true);
    const int height = static_cast<int>(Measure(0).itemHeight);
    Surface surface(300, height, RGB(1, 2, 3));
    ASSERT_TRUE(DrawTheItem(surface, height));
    EXPECT_LT(GetRValue(surface.At(0, 0)), 20) << "black at the start";
    const COLORREF at30 = surface.At(30, 0);
    EXPECT_GT(GetRValue(at30), 150) << Hex(at30);
    EXPECT_LT(GetRValue(at30), 230) << "the band ends at 40, not at 20: " << Hex(at30);
    EXPECT_EQ(Hex(surface.At(41, 0)), Hex(0xFFFFFF));
}

TEST_F(MenuScale, TheRadioDotAndTheCheckGlyphGrowWithTheScale) {
    // The number of mark pixels, which grows with the square of the scale.
    auto marked = [&](UINT dpi, bool radio) {
        TearDown();
        SetUp();
        g_dpi = dpi;
        ::AppendMenuW(m_menu, MF_STRING | MF_CHECKED | (radio ? MFT_RADIOCHECK : 0), kItem,
                      L"Picture");
        CMenuSkin::InitPopup(m_menu, true);
        const int height = static_cast<int>(Measure(0).itemHeight);
        Surface surface(300, height, RGB(1, 2, 3));
        DrawTheItem(surface, height);
        const int box = CMenuSkin::Metrics().boxSize + 2;
        int count = 0;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < std::min(box, surface.width()); ++x)
                count += surface.At(x, y) == ::GetSysColor(COLOR_MENUTEXT);
        return count;
    };
    for (bool radio : {true, false}) {
        SCOPED_TRACE(radio ? "radio dot" : "check glyph");
        const int at96 = marked(96, radio), at192 = marked(192, radio);
        EXPECT_GT(at96, 5);
        EXPECT_GE(at192, 3 * at96);
        EXPECT_LE(at192, 5 * at96);
    }
}

// The menu's font whatever the system's DPI, and so whatever DPI the stock font was made for:
// also run at 144 and 192 (tests/dpi/scales.sh), where Wine makes its stock GUI font from
// its 11 pixels at 96 (-17 at 144, 8.5 points), so a size taken from the stock font would
// give each DPI another font there than at 96.
class MenuFont : public MenuScale {
protected:
    void SetUp() override { Prepare(); }
};

TEST(MenuFontPoints, EightAndNineForTheEastAsianCharacterSets) {
    const struct {
        BYTE charSet;
        int points;
    } cases[] = {{ANSI_CHARSET, 8},   {DEFAULT_CHARSET, 8},     {RUSSIAN_CHARSET, 8},
                 {GREEK_CHARSET, 8},  {SHIFTJIS_CHARSET, 9},    {HANGUL_CHARSET, 9},
                 {GB2312_CHARSET, 9}, {CHINESEBIG5_CHARSET, 9}, {JOHAB_CHARSET, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuFontPoints(c.charSet), c.points) << int{c.charSet};
}

TEST_F(MenuFont, IsEightPointsOfTheStockFaceAtThePointersDpiWhateverTheSystemsDpi) {
    struct Case {
        UINT dpi;
        LONG height; // 8 points at `dpi`, by hand: 8 x dpi / 72 pixels, rounded
    };
    const Case cases[] = {{96, -11}, {120, -13}, {144, -16}, {168, -19}, {192, -21}};
    ::AppendMenuW(m_menu, MF_STRING, kItem, L"Movie");
    ::AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr);
    LOGFONTW stock{};
    ASSERT_EQ(::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock),
              static_cast<int>(sizeof(stock)));
    SCOPED_TRACE(testing::Message()
                 << "system DPI " << SystemDpi() << ", stock font " << stock.lfHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        g_dpi = c.dpi;
        CMenuSkin::InitPopup(m_menu, true);
        // The stock font's face at that height, made here: its text's height and the
        // label's width in it.
        LOGFONTW font = stock;
        font.lfHeight = c.height;
        font.lfWidth = 0;
        HFONT made = ::CreateFontIndirectW(&font);
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ previous = ::SelectObject(dc, made);
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        const int label = CMenuSkinItem(m_menu, 0, true).GetLabelWidth(dc);
        ::SelectObject(dc, previous);
        ::DeleteDC(dc);
        ::DeleteObject(made);
        auto scaled = [&c](int at96) { return ::MulDiv(at96, static_cast<int>(c.dpi), 96); };
        EXPECT_EQ(Measure(0).itemWidth, static_cast<UINT>(label + scaled(42)));
        EXPECT_EQ(Measure(1).itemHeight, static_cast<UINT>(metrics.tmHeight / 2 + scaled(2)));
    }
}

} // namespace
