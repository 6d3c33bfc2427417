// One menu item painted into a memory surface, its pixels read back where the look is fixed.
#include "framework/WinApp.h"
#include "menuskin/Colors.h"
#include "menuskin/MenuSkin.h"

#include "GdiTestSupport.h"

#include <functional>
#include <vector>

namespace {

// Size of the one item painted, and of each surface, so kWidth - 1 and kHeight - 1, 199 and 21,
// address the item's last column and row.
constexpr int kWidth = 200, kHeight = 22;
constexpr UINT kItem = 42001;

// The caller owns the icon and has to destroy it. CreateIconIndirect copies both bitmaps, which is
// why they are deleted before returning.
HICON SolidIcon(COLORREF colour) {
    // A 16 x 16 icon of one opaque colour, so its pixels are known.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    DWORD* bits = nullptr;
    HBITMAP colourBitmap =
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    // COLORREF keeps red in its low byte while a 32-bit DIB pixel keeps blue there, so the
    // channels are swapped: RGB(0, 200, 0) becomes 0xFF00C800. The 0xFF on top is full opacity.
    for (int i = 0; i < 256; ++i)
        bits[i] = 0xFF000000 | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    // A zero mask bit lets the icon's colour through, so an all-zero mask leaves no transparent
    // pixel.
    std::vector<BYTE> maskBits(16 * 4, 0);
    HBITMAP mask = ::CreateBitmap(16, 16, 1, 1, maskBits.data());
    ICONINFO iconInfo{TRUE, 0, 0, mask, colourBitmap};
    HICON icon = ::CreateIconIndirect(&iconInfo);
    ::DeleteObject(mask);
    ::DeleteObject(colourBitmap);
    return icon;
}

// Paints one menu item into a Surface through CMenuSkin without a menu window on screen. A test
// writes its settings first, adds the item with Item and then calls Draw. CMenuSkin keeps static
// state and the settings live in the registry, so SetUp and TearDown clear both; tests with
// several cases call the pair by hand for each case, and so the two must stay balanced and
// repeatable.
class MenuPaint : public testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + m_company).c_str());
        m_app.SetRegistryKey(m_company.c_str());
        CMenuSkin::ResetSettingsForTesting();
        // The Windows mode is the prefix's, which the component tests change: pinned here.
        m_previousMode =
            CMenuSkin::SetDarkModeQueryForTesting(DarkMode() ? AnswerDark : AnswerLight);
        m_icons[0] = SolidIcon(RGB(0, 200, 0));
        m_menu = ::CreatePopupMenu();
        // The expected colours below are worked out by hand for the test prefix's own
        // system colours.
        ASSERT_EQ(Hex(::GetSysColor(COLOR_BTNFACE)), Hex(kFace));
        ASSERT_EQ(Hex(::GetSysColor(COLOR_HIGHLIGHT)), Hex(kHighlight));
    }
    void TearDown() override {
        ::DestroyMenu(m_menu);
        ::DestroyIcon(m_icons[0]);
        // The map is static and outlives the fixture, while this entry was made from m_icons,
        // whose icon has just been destroyed.
        CMenuSkin::ImageByCommand().erase(kItem);
        CMenuSkin::ResetSettingsForTesting();
        CMenuSkin::SetDarkModeQueryForTesting(m_previousMode);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + m_company).c_str());
    }

    // Called from SetUp, not from a constructor, so the override in a derived fixture takes
    // effect. The answers are static functions because the query is passed as a plain function,
    // without an object.
    virtual bool DarkMode() const { return false; }
    static bool AnswerDark() { return true; }
    static bool AnswerLight() { return false; }

    void Setting(const wchar_t* name, int value) { m_app.WriteProfileInt(L"TAV", name, value); }
    // One item of the given text and state, prepared as the frame's menu is.
    void Item(const wchar_t* text, UINT flags = MF_STRING, bool image = false) {
        ::AppendMenuW(m_menu, flags, kItem, text);
        CMenuSkin::InitPopup(m_menu, true);
        if (image)
            CMenuSkin::ImageByCommand()[kItem] = CImgDesc{m_icons, 0};
    }
    // The state holds only what the caller passes: tests of checked or grayed items give their
    // flags to Item and never set ODS_CHECKED or ODS_GRAYED, so DrawItem has to look these up in
    // the menu through hwndItem and itemID. The result is DrawItem's own, false when it leaves the
    // drawing to someone else.
    bool Draw(Surface& surface, UINT state = 0, UINT type = ODT_MENU) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = type;
        draw.itemID = kItem;
        draw.itemState = state;
        draw.hwndItem = reinterpret_cast<HWND>(m_menu);
        draw.hDC = surface.dc();
        draw.rcItem = RECT{0, 0, kWidth, kHeight};
        return CMenuSkin::DrawItem(&draw, nullptr);
    }

    // A profile root of this process's own: unit tests run side by side.
    const std::wstring m_company = L"TaviloPaintTest" + std::to_wstring(::GetCurrentProcessId());
    CWinApp m_app{L"Probe"};
    HICON m_icons[1] = {};
    HMENU m_menu = nullptr;
    CMenuSkin::DarkModeQueryFn m_previousMode = nullptr;
    // The test prefix's button face and highlight.
    static constexpr COLORREF kFace = RGB(245, 245, 245);
    // Its lightness is the mean of the largest and smallest channel, (250 + 48) / 2 = 149, the
    // number the fills below start from.
    static constexpr COLORREF kHighlight = RGB(48, 150, 250);
    // Lightness 245 lightened 20 % of the way to 255 (+2), 75 % and 73 % (+7); darkened to
    // 82 % (200).
    static constexpr COLORREF kStripe = RGB(247, 247, 247), kPlain = RGB(252, 252, 252),
                              kDisabledFill = RGB(252, 252, 252),
                              kSeparator = RGB(200, 200, 200);
    // The highlight is hue 148, lightness 149, saturation 242. Lightened 70 % (223) with 43 %
    // of its saturation (104), and lightened 50 % (202) with half its saturation (121).
    static constexpr COLORREF kHighlightFill = RGB(209, 223, 236);
    static constexpr COLORREF kSelectedBoxFill = RGB(176, 202, 227);
};

TEST_F(MenuPaint, DefaultSettingsPaintAnItemWhiteOverItsFullWidth) {
    Item(L"Normal");
    // The odd fill matches none of the expected colours, so a pixel left unpainted shows up as a
    // mismatch.
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    ASSERT_TRUE(Draw(surface));
    for (int x : {0, 10, 29, 30, 100, kWidth - 1})
        for (int y : {0, kHeight - 1})
            EXPECT_EQ(Hex(surface.At(x, y)), Hex(0xFFFFFF)) << x << "," << y;
}

TEST_F(MenuPaint, GradientSettingsDecideStripeAndRest) {
    struct Case {
        const char* name;
        std::vector<std::pair<const wchar_t*, int>> settings;
        std::function<COLORREF(int x)> expected; // at the item's top row, or null: see check
        std::vector<int> xs;
    };
    // Colours here are COLORREF values, 0x00BBGGRR, so 0x0000FF is red and must appear nowhere
    // when the width is 0. With -1 at both ends the button face decides: 245 gives 247 at the left
    // edge and 252 from x = 30 on.
    const Case cases[] = {
        {"derived colours at both ends",
         {{L"GradientStart", -1}, {L"GradientEnd", -1}},
         [&](int x) { return x == 0 ? kStripe : kPlain; },
         {0, 30, 199}},
        {"no gradient: a 22-pixel stripe",
         {{L"ShowGradient", 0}},
         [&](int x) { return x < 22 ? kStripe : kPlain; },
         {0, 21, 22, 199}},
        {"width 0: the end colour everywhere",
         {{L"GradientStart", 0x0000FF}, {L"GradientWidth", 0}},
         [&](int) { return COLORREF{0xFFFFFF}; },
         {0, 1, 199}},
        {"start equal to end: one solid stripe",
         {{L"GradientStart", 0x00FF00}, {L"GradientEnd", 0x00FF00}},
         [&](int) { return COLORREF{0x00FF00}; },
         {0, 15, 29, 30, 199}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with an empty menu and no settings of the previous one. The framework's
        // own SetUp and TearDown enclose the loop, so the calls stay in pairs.
        TearDown();
        SetUp();
        for (const auto& [name, value] : c.settings)
            Setting(name, value);
        Item(L"Movie");
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface);
        for (int x : c.xs)
            EXPECT_EQ(Hex(surface.At(x, 0)), Hex(c.expected(x))) << "x " << x;
    }
}

TEST_F(MenuPaint, SettingsOfAnyTypeReadAsTheirNumberOrTheDefault) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        COLORREF left; // the gradient's start: the stripe's first pixel, up to its first band
    };
    // Up to four bytes are taken as a little-endian number: 00 00 FF becomes 0xFF0000, which is
    // blue as a COLORREF, and the string's first byte '1' becomes 0x31 in red. Longer values, here
    // 8 bytes and 1 MiB, count as absent and give the default white.
    const Case cases[] = {
        {"three bytes of binary", REG_BINARY, {0x00, 0x00, 0xFF}, 0xFF0000},
        {"a string of four bytes", REG_SZ, {'1', 0, 0, 0}, 0x000031},
        {"8 bytes", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFFFF},
        {"1 MiB", REG_BINARY, std::vector<BYTE>(1 << 20, 0), 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, m_app.SectionKeyPath(L"TAV").c_str(),
                                    L"GradientStart", c.type, c.data.data(),
                                    static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        Item(L"Movie");
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface);
        const COLORREF got = surface.At(0, 0);
        // The first pixel already belongs to a band blended a little toward the end colour, so
        // each channel may be off by up to 10.
        EXPECT_LE(std::abs(GetRValue(got) - GetRValue(c.left)), 10) << Hex(got);
        EXPECT_LE(std::abs(GetGValue(got) - GetGValue(c.left)), 10) << Hex(got);
        EXPECT_LE(std::abs(GetBValue(got) - GetBValue(c.left)), 10) << Hex(got);
    }
}

TEST_F(MenuPaint, AGradientWiderThanTheItemLeavesNoPlainArea) {
    Setting(L"GradientStart", 0x000000);
    Setting(L"GradientWidth", 500);
    Item(L"Movie");
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    Draw(surface);
    // Only the first 200 of 500 pixels of black-to-white fall inside the item.
    EXPECT_EQ(Hex(surface.At(0, 0)), Hex(0x000000));
    // At x = 199 the blend has gone 199 / 500 of the way, about 101 of 255; a gradient squeezed
    // into the item would be near white here.
    EXPECT_LT(GetRValue(surface.At(kWidth - 1, 0)), 110);
}

TEST_F(MenuPaint, HighlightedItemsAreFramedInTheHighlightColour) {
    struct Case {
        const char* name;
        int showGradientSel;
        UINT flags;
        UINT state;
        COLORREF inside;
    };
    // With the gradient on, both its default ends are white, so the inside is white too. MF_GRAYED
    // alone does not make an item disabled; with MF_DISABLED as well it gets the disabled fill but
    // keeps the highlight frame.
    const Case cases[] = {
        {"selected, gradient", 1, MF_STRING, ODS_SELECTED, 0xFFFFFF},
        {"selected, no gradient", 0, MF_STRING, ODS_SELECTED, kHighlightFill},
        {"hot", 0, MF_STRING, ODS_HOTLIGHT, kHighlightFill},
        {"disabled and selected", 0, MF_STRING | MF_GRAYED | MF_DISABLED, ODS_SELECTED,
         kDisabledFill},
        {"one of the two grayed bits counts as enabled", 0, MF_STRING | MF_GRAYED, ODS_SELECTED,
         kHighlightFill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Setting(L"ShowGradientSel", c.showGradientSel);
        Item(L"Picture", c.flags);
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface, c.state);
        EXPECT_EQ(Hex(surface.At(0, 0)), Hex(kHighlight));
        EXPECT_EQ(Hex(surface.At(kWidth - 1, kHeight - 1)), Hex(kHighlight));
        EXPECT_EQ(Hex(surface.At(100, 1)), Hex(c.inside));
    }
}

TEST_F(MenuPaint, AnInactiveItemIsNotHighlightedByBeingHot) {
    Item(L"Music");
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    // ODS_INACTIVE cancels the hot state: a highlighted item would have its frame colour at (0,
    // 0).
    Draw(surface, ODS_HOTLIGHT | ODS_INACTIVE);
    EXPECT_EQ(Hex(surface.At(0, 0)), Hex(0xFFFFFF));
}

TEST_F(MenuPaint, CheckMarkedItemsGetABoxAndTheirMark) {
    const COLORREF green = RGB(0, 200, 0);
    struct Case {
        const char* name;
        UINT flags;
        bool image;
        UINT state;
        COLORREF boxInside; // at (18, 10), beside where an icon would be
        std::function<void(const Surface&)> mark;
    };
    // The icon covers 2 to 17 in both directions and the box's right edge is at x = 19, so x = 18
    // is the single column where the box's fill shows to the right of an icon. A disabled item
    // keeps the box but not its icon.
    const Case cases[] = {
        {"with image: box, then the icon over it", MF_STRING | MF_CHECKED, true, 0, kHighlightFill,
         [&](const Surface& s) {
             EXPECT_EQ(Hex(s.At(2, 2)), Hex(green));
             EXPECT_EQ(Hex(s.At(17, 17)), Hex(green));
         }},
        {"selected with image", MF_STRING | MF_CHECKED, true, ODS_SELECTED, kSelectedBoxFill,
         [&](const Surface& s) { EXPECT_EQ(Hex(s.At(2, 2)), Hex(green)); }},
        {"disabled with image: an empty box", MF_STRING | MF_CHECKED | MF_GRAYED | MF_DISABLED, true, 0,
         kDisabledFill,
         [&](const Surface& s) { EXPECT_NE(Hex(s.At(10, 10)), Hex(green)); }},
        {"without image: the check glyph", MF_STRING | MF_CHECKED, false, 0, kHighlightFill,
         [&](const Surface& s) {
             // Counts pixels of the exact menu text colour inside the box; a low bound is enough,
             // so the glyph's shape may differ with the font.
             int marked = 0;
             for (int y = 3; y < kHeight - 1; ++y)
                 for (int x = 5; x < 19; ++x)
                     marked += s.At(x, y) == ::GetSysColor(COLOR_MENUTEXT);
             EXPECT_GT(marked, 5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Item(L"Movie", c.flags, c.image);
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface, c.state);
        EXPECT_EQ(Hex(surface.At(1, 1)), Hex(kHighlight)) << "box frame";
        EXPECT_EQ(Hex(surface.At(19, 10)), Hex(kHighlight)) << "box frame";
        EXPECT_EQ(Hex(surface.At(18, 10)), Hex(c.boxInside));
        c.mark(surface);
    }
}

TEST_F(MenuPaint, IconsSitOnePixelUpAndLeftOnlyWhenSelectedAndNotChecked) {
    const COLORREF green = RGB(0, 200, 0);
    struct Case {
        UINT state;
        int d;
    };
    // d is the icon's left and top: 16 pixels from 2 end at 17, from 1 at 16, so d + 15 is still
    // green and d + 16 is not. A checked item's icon stays at 2 when selected, as the box test
    // above shows.
    for (const Case c : {Case{0, 2}, Case{ODS_SELECTED, 1}}) {
        SCOPED_TRACE(c.state);
        TearDown();
        SetUp();
        Setting(L"ShowGradientSel", 0);
        Item(L"Normal", MF_STRING, true);
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface, c.state);
        EXPECT_EQ(Hex(surface.At(c.d, c.d)), Hex(green));
        EXPECT_EQ(Hex(surface.At(c.d + 15, c.d + 15)), Hex(green));
        EXPECT_NE(Hex(surface.At(c.d + 16, c.d + 8)), Hex(green));
    }
}

TEST_F(MenuPaint, RadioMarkIsADotWithOnePixelInTheBoxFill) {
    Item(L"Picture", MF_STRING | MF_CHECKED);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    ::GetMenuItemInfoW(m_menu, 0, TRUE, &info);
    // The type is read first and written back with one bit added, since MIIM_FTYPE replaces the
    // whole type and would drop bits already set.
    info.fType |= MFT_RADIOCHECK;
    ::SetMenuItemInfoW(m_menu, 0, TRUE, &info);
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    Draw(surface);
    // The centre is (12, 11) in a box column 25 wide: (11, 11) belongs to the dot and (13, 13) is
    // a pixel left in the box's fill.
    const int cx = 25 / 2, cy = kHeight / 2;
    EXPECT_EQ(Hex(surface.At(cx + 1, cy + 2)), Hex(kHighlightFill));
    EXPECT_EQ(Hex(surface.At(cx - 1, cy)), Hex(::GetSysColor(COLOR_MENUTEXT)));
}

TEST_F(MenuPaint, SeparatorIsALineFromThirtyPixelsIn) {
    ::AppendMenuW(m_menu, MF_SEPARATOR, kItem, nullptr);
    CMenuSkin::InitPopup(m_menu, true);
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    Draw(surface);
    const COLORREF line = kSeparator;
    // Row 11 holds the line, from x = 30 through 198; the row above it stays white, so it does not
    // grow upward.
    const int y = kHeight / 2;
    EXPECT_EQ(Hex(surface.At(30, y)), Hex(line));
    EXPECT_EQ(Hex(surface.At(kWidth - 2, y)), Hex(line));
    EXPECT_EQ(Hex(surface.At(29, y)), Hex(0xFFFFFF));
    EXPECT_EQ(Hex(surface.At(kWidth - 1, y)), Hex(0xFFFFFF)) << "the end point is excluded";
    EXPECT_EQ(Hex(surface.At(100, y - 1)), Hex(0xFFFFFF));
}

TEST_F(MenuPaint, AnEmptyLabelPaintsTheBackgroundOnly) {
    // The text before the tab is the label; with nothing there, neither the accelerator nor the
    // check box is painted, though the item is checked.
    Item(L"\tCtrl+X", MF_STRING | MF_CHECKED);
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    Draw(surface);
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3)
            ASSERT_EQ(Hex(surface.At(x, y)), Hex(0xFFFFFF)) << x << "," << y;
}

TEST_F(MenuPaint, AControlIsLeftToItsOwner) {
    Item(L"Normal");
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    EXPECT_FALSE(Draw(surface, 0, ODT_BUTTON));
    EXPECT_EQ(Hex(surface.At(0, 0)), Hex(RGB(1, 2, 3)));
    EXPECT_EQ(Hex(surface.At(100, 10)), Hex(RGB(1, 2, 3)));
}

TEST_F(MenuPaint, DefaultItemsAreBold) {
    // Counts the pixels right of the icon column that are not white, on a fresh menu for each
    // call. Bold strokes are wider, so the same text inks more pixels.
    auto inked = [&](UINT flags) {
        TearDown();
        SetUp();
        Item(L"Normal", flags);
        if (flags & MF_DEFAULT)
            ::SetMenuDefaultItem(m_menu, kItem, FALSE);
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface);
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 30; x < kWidth; ++x)
                count += surface.At(x, y) != 0xFFFFFF;
        return count;
    };
    int normal = inked(MF_STRING);
    int bold = inked(MF_STRING | MF_DEFAULT);
    EXPECT_GT(normal, 0);
    EXPECT_GT(bold, normal);
}

// The same item painted in the Windows dark mode. The colours are not pinned: what is
// checked is what a user must see (a dark field, readable labels, a visible frame and box).
class DarkMenuPaint : public MenuPaint {
protected:
    bool DarkMode() const override { return true; }

    // Pixels of the label's area (right of the icon column) that stand out from `field`.
    static int Inked(const Surface& s, COLORREF field, double contrast) {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 30; x < kWidth; ++x)
                count += ContrastRatio(s.At(x, y), field) >= contrast;
        return count;
    }
    static double MostContrast(const Surface& s, COLORREF field) {
        // 1.0 is the ratio of a colour to itself and the lowest there is, so an area without text
        // returns it.
        double most = 1.0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 30; x < kWidth; ++x)
                most = std::max(most, ContrastRatio(s.At(x, y), field));
        return most;
    }
    // Dark enough for white labels to read as well as on the Windows dark menus (white on
    // their 0x2B2B2B field, and on the 0x414141 of their item under the pointer).
    static bool DarkField(COLORREF c) { return ContrastRatio(0xFFFFFF, c) >= 14.1; }
    // By the WCAG formula white on 0x2B2B2B gives about 14.16 and on 0x414141 about 10.21, so both
    // limits lie just below their reference and admit nothing noticeably lighter.
    static bool DarkHighlight(COLORREF c) { return ContrastRatio(0xFFFFFF, c) >= 10.2; }
};

TEST_F(DarkMenuPaint, ADarkFieldWithBrightLabelsAndDimmerDisabledOnes) {
    struct Case {
        const char* name;
        UINT flags;
        double labelAtLeast, labelBelow; // the label's strongest contrast with the field
    };
    // No ratio exceeds 21, so 22 sets no upper limit for enabled labels; the two ranges do not
    // meet (12 and up, below 7), which proves disabled labels dimmer.
    const Case cases[] = {
        {"enabled", MF_STRING, 12.0, 22.0},
        {"disabled", MF_STRING | MF_GRAYED | MF_DISABLED, 2.7, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Item(L"Normal", c.flags);
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        ASSERT_TRUE(Draw(surface));
        // The field's colour is taken from the picture itself, checked for darkness, and then
        // required at the other corners and edges.
        const COLORREF field = surface.At(0, 0);
        EXPECT_TRUE(DarkField(field)) << Hex(field);
        for (int x : {0, 10, 29, 30, 100, kWidth - 1})
            for (int y : {0, kHeight - 1})
                EXPECT_EQ(Hex(surface.At(x, y)), Hex(field)) << "one even field: " << x << "," << y;
        // Uses 2.0 because a disabled label may reach no more than 2.7 at its strongest.
        EXPECT_GT(Inked(surface, field, 2.0), 10);
        const double label = MostContrast(surface, field);
        EXPECT_GE(label, c.labelAtLeast);
        EXPECT_LT(label, c.labelBelow);
    }
}

TEST_F(DarkMenuPaint, TheHighlightFrameAndTheCheckedBoxShowOnTheDarkField) {
    const COLORREF green = RGB(0, 200, 0);
    struct Case {
        const char* name;
        int showGradientSel;
        UINT flags;
        bool image;
        UINT state;
    };
    const Case cases[] = {
        {"selected, gradient", 1, MF_STRING, false, ODS_SELECTED},
        {"selected, no gradient", 0, MF_STRING, false, ODS_SELECTED},
        {"hot", 0, MF_STRING, false, ODS_HOTLIGHT},
        {"checked with its icon", 1, MF_STRING | MF_CHECKED, true, 0},
        {"checked with its icon, selected", 0, MF_STRING | MF_CHECKED, true, ODS_SELECTED},
        {"checked without an image: the glyph", 1, MF_STRING | MF_CHECKED, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Setting(L"ShowGradientSel", c.showGradientSel);
        Item(L"Picture", c.flags, c.image);
        Surface surface(kWidth, kHeight, RGB(1, 2, 3));
        Draw(surface, c.state);
        // Below the frame and above the label, so this is the item's own background, whether
        // highlighted or plain.
        const COLORREF inside = surface.At(100, 1);
        EXPECT_TRUE(DarkHighlight(inside)) << "the item stays dark: " << Hex(inside);
        EXPECT_GE(MostContrast(surface, inside), 10.0) << "its label is bright";
        if (c.state != 0) {
            const COLORREF frame = surface.At(0, 0);
            EXPECT_EQ(Hex(surface.At(kWidth - 1, kHeight - 1)), Hex(frame));
            EXPECT_EQ(Hex(surface.At(kWidth / 2, kHeight - 1)), Hex(frame));
            EXPECT_GE(ContrastRatio(frame, inside), 3.0) << "the frame shows: " << Hex(frame);
        }
        if (c.flags & MF_CHECKED) {
            // The same points as in the light mode: frame at (1, 1) and (19, 10), fill at (18, 10)
            // beside the icon. The box is measured against the item's background, so it has to
            // stand out whether the item is selected or not.
            const COLORREF boxFrame = surface.At(1, 1);
            const COLORREF box = surface.At(18, 10);
            EXPECT_EQ(Hex(surface.At(19, 10)), Hex(boxFrame));
            EXPECT_GE(ContrastRatio(boxFrame, inside), 3.0) << "box frame " << Hex(boxFrame);
            EXPECT_GE(ContrastRatio(box, inside), 3.0) << "the box is lighter: " << Hex(box);
            if (c.image) {
                EXPECT_EQ(Hex(surface.At(2, 2)), Hex(green));
                EXPECT_EQ(Hex(surface.At(17, 17)), Hex(green));
            } else {
                // Measured against the box's fill, the colour directly behind the glyph; 4.5 is
                // the WCAG minimum for normal text.
                int marked = 0;
                for (int y = 3; y < kHeight - 1; ++y)
                    for (int x = 5; x < 18; ++x)
                        marked += ContrastRatio(surface.At(x, y), box) >= 4.5;
                EXPECT_GT(marked, 5) << "the glyph reads on the box";
            }
        }
    }
}

TEST_F(DarkMenuPaint, AnIconOutsideTheBoxIsOutlinedAgainstTheField) {
    const COLORREF green = RGB(0, 200, 0);
    Item(L"Normal", MF_STRING, true);
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    Draw(surface);
    const COLORREF field = surface.At(kWidth - 1, 0);
    // The icon fills (2, 2) to (17, 17); the outline lies one pixel beyond each side.
    const POINT outline[] = {{1, 10}, {18, 10}, {10, 1}, {10, 18}};
    for (const POINT pt : outline) {
        SCOPED_TRACE(testing::Message() << pt.x << "," << pt.y);
        EXPECT_GE(ContrastRatio(surface.At(pt.x, pt.y), field), 3.0) << Hex(surface.At(pt.x, pt.y));
    }
    for (const POINT pt : {POINT{0, 10}, POINT{19, 10}, POINT{10, 0}, POINT{10, 19}})
        EXPECT_EQ(Hex(surface.At(pt.x, pt.y)), Hex(field))
            << "one pixel wide: " << pt.x << "," << pt.y;
    EXPECT_EQ(Hex(surface.At(2, 2)), Hex(green));
    EXPECT_EQ(Hex(surface.At(17, 17)), Hex(green));
}

TEST_F(DarkMenuPaint, EveryLabelPixelReadsOnTheColumnBehindItWithTheUsersOwnGradient) {
    // Gradient colours of the user's own, set for the light look, hold in the dark one too;
    // the labels must read on every column they cover, in an item and under the pointer
    // (where the gradient runs over the item's whole width). Each pixel of the texts is
    // measured against the background in its own column: the gradient is horizontal, and
    // row 1 (inside the frame, above the texts) shows it.
    constexpr COLORREF kDefault = 0xFFFFFF;
    constexpr COLORREF pale = RGB(240, 240, 255), navy = RGB(0, 0, 128);
    struct Colours {
        const char* name;
        COLORREF start, end;
    };
    // White on pure red is 1.05 / 0.2626, about 4.0, short of the 4.5 asked for below, while black
    // on it reaches 5.25. A label that is simply white in the dark mode therefore fails the last
    // case.
    const Colours colours[] = {
        {"a light end of the user's own", kDefault, pale},
        {"a light start of the user's own", pale, kDefault},
        {"a light start into a dark end, both the user's own", pale, navy},
        {"a dark start into a light end, both the user's own", navy, pale},
        {"a dark start of the user's own", navy, kDefault},
        {"a pure red start of the user's own, white on it 4 : 1", RGB(255, 0, 0), kDefault},
    };
    struct State {
        const char* name;
        int showGradientSel;
        UINT state;
    };
    const State states[] = {{"item", 1, 0},
                            {"under the pointer, gradient", 1, ODS_SELECTED},
                            {"under the pointer, no gradient", 0, ODS_SELECTED}};
    for (const Colours& c : colours) {
        for (const State& st : states) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << st.name);
            TearDown();
            SetUp();
            Setting(L"GradientStart", static_cast<int>(c.start));
            Setting(L"GradientEnd", static_cast<int>(c.end));
            Setting(L"ShowGradientSel", st.showGradientSel);
            // The label near the gradient's start and an accelerator text near its end.
            Item(L"Movie\tCtrl+M");
            Surface surface(kWidth, kHeight, RGB(1, 2, 3));
            ASSERT_TRUE(Draw(surface, st.state));
            int inked = 0;
            double worst = 21;
            int worstX = 0, worstY = 0;
            // Rows 2 to 19 and columns 30 to 198 leave out the frame, which is no text, and row 1,
            // the reference.
            for (int y = 2; y < kHeight - 2; ++y)
                for (int x = 30; x < kWidth - 1; ++x) {
                    const COLORREF pixel = surface.At(x, y), behind = surface.At(x, 1);
                    // Whatever differs from its background counts as text, smoothed glyph edges
                    // included, so a half-blended edge pixel would also have to reach 4.5.
                    if (pixel == behind)
                        continue;
                    ++inked;
                    if (const double contrast = ContrastRatio(pixel, behind); contrast < worst) {
                        worst = contrast;
                        worstX = x;
                        worstY = y;
                    }
                }
            // Guards the next check: with no text drawn, worst would stay 21 and pass.
            EXPECT_GT(inked, 40) << "the texts are drawn";
            EXPECT_GE(worst, 4.5) << Hex(surface.At(worstX, worstY)) << " at " << worstX << ","
                                      << worstY << " on " << Hex(surface.At(worstX, 1));
        }
    }
}

TEST_F(DarkMenuPaint, TheUsersOwnGradientColoursHold) {
    Setting(L"GradientStart", static_cast<int>(RGB(255, 0, 0)));
    Setting(L"GradientEnd", static_cast<int>(RGB(0, 0, 255)));
    Item(L"Movie");
    Surface surface(kWidth, kHeight, RGB(1, 2, 3));
    Draw(surface);
    // The stripe's first pixel shows the gradient's first band wide enough to be painted.
    EXPECT_TRUE(NearColour(surface.At(0, 0), 255, 0, 0, 10)) << Hex(surface.At(0, 0));
    // Past the gradient's end the colour is plain, so it must match exactly, unlike the first
    // band.
    EXPECT_EQ(Hex(surface.At(kWidth - 1, 0)), Hex(RGB(0, 0, 255)));
}

} // namespace
