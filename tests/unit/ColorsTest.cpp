#include "menuskin/BufferDC.h"
#include "menuskin/Colors.h"
#include "menuskin/DrawScopes.h"

#include "GdiTestSupport.h"
#include "support/ProcessResources.h"

#include <set>

namespace {

DWORD Hls(int h, int l, int s) { return static_cast<DWORD>(h | (l << 8) | (s << 16)); }

TEST(Colors, RgbToHlsAndBack) {
    struct Case {
        const char* name;
        COLORREF rgb;
        DWORD hls;
        COLORREF back;
    };
    const Case cases[] = {
        {"white", 0xFFFFFF, Hls(0, 255, 0), 0xFFFFFF},
        {"black", 0x000000, Hls(0, 0, 0), 0x000000},
        // A hue of exactly 360 degrees is not wrapped, and the way back loses a step.
        {"pure red", 0x0000FF, Hls(255, 127, 255), 0x0000FE},
        {"mid grey", 0x808080, Hls(0, 128, 0), 0x808080},
        // RGB(51, 153, 255): hue 210 degrees, lightness 0.6, saturation 1, worked by hand;
        // the hue byte (148 of 148.75) costs green three steps on the way back.
        {"sky blue", 0xFF9933, Hls(148, 153, 255), RGB(51, 156, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RgbToHls(c.rgb), c.hls);
        EXPECT_EQ(Hex(HlsToRgb(c.hls)), Hex(c.back));
    }
}

TEST(Colors, NoSaturationIsTheGreyOfTheLightnessWhateverTheHue) {
    for (int hue : {0, 17, 128, 255})
        EXPECT_EQ(Hex(HlsToRgb(Hls(hue, 77, 0))), Hex(RGB(77, 77, 77))) << hue;
}

TEST(Colors, LightenDarkenAndTint) {
    struct Case {
        const char* name;
        COLORREF got, expected;
    };
    const Case cases[] = {
        {"lighten white 20", LightenColor(0xFFFFFF, 20), 0xFFFFFF},
        {"lighten white 75", LightenColor(0xFFFFFF, 75), 0xFFFFFF},
        {"darken white 82", DarkenColor(0xFFFFFF, 82), 0xD1D1D1},
        // The skin's colours for the classic grey face (192).
        {"stripe of 0xC0C0C0", LightenColor(0xC0C0C0, 20), 0xCCCCCC},
        {"plain of 0xC0C0C0", LightenColor(0xC0C0C0, 75), 0xEFEFEF},
        {"disabled fill of 0xC0C0C0", LightenColor(0xC0C0C0, 73), 0xEDEDED},
        {"separator of 0xC0C0C0", DarkenColor(0xC0C0C0, 82), 0x9D9D9D},
        {"disabled dot of 0xC0C0C0", DarkenColor(0xC0C0C0, 73), 0x8C8C8C},
        // And for the later light face (240).
        {"stripe of 0xF0F0F0", LightenColor(0xF0F0F0, 20), 0xF3F3F3},
        {"separator of 0xF0F0F0", DarkenColor(0xF0F0F0, 82), 0xC4C4C4},
        // Highlight fill of the highlight RGB(51, 153, 255), worked by hand:
        // lightness 153 -> 224, saturation 255 -> 109, hue 148.
        {"highlight fill", TintColor(0xFF9933, 70, 43), RGB(210, 224, 237)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(c.got), Hex(c.expected));
    }
}

TEST(Colors, ContrastRatioIsTheAccessibilityGuidelinesRatio) {
    // Figures published with the guidelines and their checkers, to two decimals.
    struct Case {
        const char* name;
        COLORREF a, b;
        double ratio;
    };
    const Case cases[] = {
        {"black on white, the largest", 0x000000, 0xFFFFFF, 21.0},
        {"a colour on itself", RGB(120, 30, 200), RGB(120, 30, 200), 1.0},
        {"0x767676 on white, the lightest grey for body text", RGB(118, 118, 118), 0xFFFFFF, 4.54},
        {"0x777777 on white, just too light", RGB(119, 119, 119), 0xFFFFFF, 4.48},
        {"pure red on white", RGB(255, 0, 0), 0xFFFFFF, 4.00},
        {"pure blue on black", RGB(0, 0, 255), 0x000000, 2.44},
        {"pure green on black", RGB(0, 255, 0), 0x000000, 15.30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.005);
        EXPECT_DOUBLE_EQ(ContrastRatio(c.b, c.a), ContrastRatio(c.a, c.b)) << "either order";
    }
}

TEST(Gradient, StartEqualToEndIsOneSolidFill) {
    Surface surface(64, 8);
    CDC dc(surface.dc());
    FillGradient(dc, 0x123456, 0x123456, RECT{10, 0, 60, 8});
    for (int x = 10; x < 60; x += 7)
        EXPECT_EQ(Hex(surface.At(x, 4)), Hex(0x123456)) << x;
}

TEST(Gradient, BlackToRedOver510PixelsPaintsBandsOfTwoAndNeverTheEndColour) {
    Surface surface(520, 4);
    CDC dc(surface.dc());
    FillGradient(dc, 0x000000, 0x0000FF, RECT{0, 0, 510, 4});
    for (int x = 0; x < 510; ++x) {
        ASSERT_EQ(Hex(surface.At(x, 2)), Hex(RGB(x / 2, 0, 0))) << "x " << x;
    }
}

TEST(Gradient, NarrowRectangleSkipsZeroWidthBands) {
    Surface surface(100, 4);
    CDC dc(surface.dc());
    FillGradient(dc, 0x000000, 0x0000FF, RECT{0, 0, 100, 4});
    std::set<int> reds;
    int previous = -1;
    for (int x = 0; x < 100; ++x) {
        COLORREF c = surface.At(x, 1);
        EXPECT_EQ(GetGValue(c) | GetBValue(c), 0);
        EXPECT_GT(GetRValue(c), previous) << "x " << x;
        previous = GetRValue(c);
        reds.insert(GetRValue(c));
    }
    // 255 bands over 100 pixels: 100 are painted, 155 have no width.
    EXPECT_EQ(reds.size(), 100u);
    EXPECT_EQ(GetRValue(surface.At(0, 1)), 2);
    EXPECT_EQ(GetRValue(surface.At(99, 1)), 254);
}

TEST(BufferDC, CopiesOnlyItsRectangleToTheTargetAtTheEnd) {
    Surface surface(64, 32);
    {
        CBufferDC buffer(surface.dc(), RECT{10, 5, 30, 15});
        buffer.FillSolidRect(RECT{0, 0, 64, 32}, 0xFF0000);
        EXPECT_EQ(Hex(surface.At(20, 10)), Hex(0xFFFFFF)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(Hex(surface.At(10, 5)), Hex(0xFF0000));
    EXPECT_EQ(Hex(surface.At(29, 14)), Hex(0xFF0000));
    EXPECT_EQ(Hex(surface.At(9, 10)), Hex(0xFFFFFF));
    EXPECT_EQ(Hex(surface.At(30, 10)), Hex(0xFFFFFF));
    EXPECT_EQ(Hex(surface.At(20, 4)), Hex(0xFFFFFF));
    EXPECT_EQ(Hex(surface.At(20, 15)), Hex(0xFFFFFF));
}

TEST(BufferDC, EmptyRectangleOnAnEmptyClipBoxShowsNothing) {
    Surface surface(32, 32);
    HRGN empty = ::CreateRectRgn(0, 0, 0, 0);
    ::SelectClipRgn(surface.dc(), empty);
    ::DeleteObject(empty);
    {
        CBufferDC buffer(surface.dc(), RECT{});
        buffer.FillSolidRect(RECT{0, 0, 32, 32}, 0x0000FF);
    }
    ::SelectClipRgn(surface.dc(), nullptr);
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 32; x += 5)
            ASSERT_EQ(Hex(surface.At(x, y)), Hex(0xFFFFFF)) << x << "," << y;
}

TEST(DrawScopes, FontWeightScopeSelectsOnlyWhenTheWeightDiffers) {
    Surface surface(8, 8);
    LOGFONTW lf{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    HFONT bold = ::CreateFontIndirectW(&lf);
    HGDIOBJ original = ::SelectObject(surface.dc(), bold);
    {
        FontWeightScope scope(surface.dc(), true);
        EXPECT_FALSE(scope.Selected());
        EXPECT_EQ(::GetCurrentObject(surface.dc(), OBJ_FONT), bold);
    }
    EXPECT_EQ(::GetCurrentObject(surface.dc(), OBJ_FONT), bold);
    {
        FontWeightScope scope(surface.dc(), false);
        EXPECT_TRUE(scope.Selected());
        LOGFONTW now{};
        ::GetObjectW(::GetCurrentObject(surface.dc(), OBJ_FONT), sizeof(now), &now);
        EXPECT_EQ(now.lfWeight, FW_NORMAL);
    }
    EXPECT_EQ(::GetCurrentObject(surface.dc(), OBJ_FONT), bold);
    ::SelectObject(surface.dc(), original);
    ::DeleteObject(bold);
}

TEST(DrawScopes, PenAndBrushScopesRestoreAndDeleteWhatTheyMade) {
    Surface surface(8, 8);
    HGDIOBJ pen = ::GetCurrentObject(surface.dc(), OBJ_PEN);
    HGDIOBJ brush = ::GetCurrentObject(surface.dc(), OBJ_BRUSH);
    {
        PenScope p(surface.dc(), 1, 0x0000FF);
        BrushScope b(surface.dc(), BrushScope::kHollow);
        EXPECT_NE(::GetCurrentObject(surface.dc(), OBJ_PEN), pen);
        EXPECT_EQ(::GetCurrentObject(surface.dc(), OBJ_BRUSH), ::GetStockObject(NULL_BRUSH));
    }
    EXPECT_EQ(::GetCurrentObject(surface.dc(), OBJ_PEN), pen);
    EXPECT_EQ(::GetCurrentObject(surface.dc(), OBJ_BRUSH), brush);

    // Every pen, brush and font a scope makes is gone from the process's GDI table after it.
    const auto gdiObjects = [] {
        return MeasureProcess(::GetCurrentProcess(), ::GetCurrentProcessId()).gdiObjects;
    };
    const size_t before = gdiObjects();
    ASSERT_GT(before, 0u) << "the GDI table cannot be read here";
    for (int i = 0; i < 50; ++i) {
        PenScope p(surface.dc(), 1 + i % 3, RGB(i, 0, 0));
        BrushScope b(surface.dc(), RGB(0, i, 0));
        BrushScope hollow(surface.dc(), BrushScope::kHollow);
        FontWeightScope bold(surface.dc(), true);
        FontWeightScope normal(surface.dc(), false);
    }
    EXPECT_EQ(gdiObjects(), before);
}

} // namespace
