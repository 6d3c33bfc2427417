// The panel's geometry, the PNG holder and the region from a mask.
#include "display/BitmapRegion.h"
#include "display/GdiPlusBitmap.h"
#include "display/MainDisplay.h"

#include "GdiTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PanelGeometry, CentredOnTheScreenTruncatingTowardZero) {
    struct Case {
        int width, height, x, y;
    };
    const Case cases[] = {{1280, 800, 240, 300}, {640, 480, -80, 140}, {801, 201, 0, 0},
                          {799, 199, 0, 0}, {1366, 768, 283, 284}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        PanelPlacement at = ComputePanelPlacement(c.width, c.height);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
        EXPECT_EQ(at.width, 800);
        EXPECT_EQ(at.height, 200);
    }
}

TEST(PanelGeometry, CentredOnTheMonitorThatHoldsTheNotificationArea) {
    // A monitor left of the primary, and one right of and below it: the panel's device pixels
    // in the middle of that monitor's rectangle, in the virtual screen's coordinates.
    struct Case {
        RECT monitor;
        int x, y;
    };
    const Case cases[] = {{RECT{0, 0, 1280, 800}, 240, 300},
                          {RECT{-2880, 0, 0, 1800}, -1840, 800},
                          {RECT{1920, 200, 3840, 1280}, 2480, 640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.monitor.left << ", " << c.monitor.top);
        PanelPlacement at = ComputePanelPlacementOn(c.monitor);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
        EXPECT_EQ(at.width, 800);
        EXPECT_EQ(at.height, 200);
    }
}

TEST(PanelGeometry, HoverZonesLeaveBandsAndClickZones) {
    struct Case {
        int x, y;
        int hover; // tile or -1
        bool leave;
        int click; // tile or -1
    };
    const Case cases[] = {
        {11, 11, 0, false, 0},    {189, 179, 0, false, 0},  {100, 180, -1, false, 0},
        {100, 181, -1, false, 0}, {480, 181, 2, false, 2},  {670, 182, 3, false, 3},
        {670, 183, -1, false, -1}, {201, 100, 1, false, 1}, {379, 179, 1, false, 1},
        {195, 100, -1, true, 0},  {190, 100, -1, false, 0}, {200, 100, -1, false, -1},
        {400, 100, 2, false, -1}, {600, 100, 3, false, -1}, {5, 100, -1, true, 0},
        {385, 100, -1, true, 1},  {575, 100, -1, true, 2},  {780, 100, -1, true, 3},
        {300, 5, -1, true, -1},   {300, 10, -1, false, -1}, {300, 195, -1, true, -1},
        {850, 195, -1, true, -1}, {850, 100, -1, false, -1}, {0, 0, -1, false, -1},
        {-5, 100, -1, false, -1}, {100, -3, -1, false, -1}, {760, 100, -1, false, 3},
        {390, 100, -1, false, 1}, {391, 11, 2, false, 1},   {100, 10, -1, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        const unsigned x = static_cast<unsigned>(c.x), y = static_cast<unsigned>(c.y);
        EXPECT_EQ(PanelHoverTile(x, y), c.hover);
        EXPECT_EQ(PanelLeaveBand(x, y), c.leave);
        EXPECT_EQ(PanelClickTile(x, y), c.click);
        EXPECT_FALSE(PanelHoverTile(x, y) >= 0 && PanelLeaveBand(x, y)) << "zones never overlap";
    }
}

TEST(PanelGeometry, TilePicturesAndPlaces) {
    const UINT expected[4][3] = {{203, 212, 211}, {201, 208, 207}, {200, 214, 213}, {202, 210, 209}};
    for (int tile = 0; tile < 4; ++tile) {
        for (int state = 0; state < 3; ++state)
            EXPECT_EQ(TilePicture(tile, state), expected[tile][state]) << tile << "/" << state;
        RECT rc = TileRect(tile);
        EXPECT_EQ(rc.left, 10 + 190 * tile);
        EXPECT_EQ(rc.top, 10);
        EXPECT_EQ(rc.right - rc.left, 180);
        EXPECT_EQ(rc.bottom - rc.top, 180);
    }
}

class PngHolder : public testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }
    ULONG_PTR m_token = 0;
};

TEST_F(PngHolder, LoadsEveryPanelPictureAndKeepsItsBlockLocked) {
    const UINT ids[] = {200, 201, 202, 203, 204, 207, 208, 209, 210, 211, 212, 213, 214};
    CGdiPlusBitmapResource holder;
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(holder.LoadPng(id));
        ASSERT_NE(holder.m_bitmap, nullptr);
        EXPECT_NE(holder.m_hPngData, nullptr);
        EXPECT_GE(::GlobalFlags(holder.m_hPngData) & GMEM_LOCKCOUNT, 1u);
        const bool background = id == 204;
        EXPECT_EQ(holder.m_bitmap->GetWidth(), background ? 1086u : 300u);
        EXPECT_EQ(holder.m_bitmap->GetHeight(), background ? 200u : 280u);
    }
}

TEST_F(PngHolder, AnyFailureLeavesTheHolderEmpty) {
    struct Case {
        const char* name;
        UINT id;
    };
    const Case cases[] = {
        {"a bitmap resource, not a PNG one", 205},
        {"bytes that are no picture", 9999},
        {"no resource at all", 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGdiPlusBitmapResource holder;
        ASSERT_TRUE(holder.LoadPng(203)) << "a picture held before";
        EXPECT_FALSE(holder.LoadPng(c.id));
        EXPECT_EQ(holder.m_bitmap, nullptr);
        EXPECT_EQ(holder.m_hPngData, nullptr);
    }
}

// A 32-bit top-down bitmap of the given BGR pixels (row by row).
HBITMAP MakeBitmap(int width, int height, const std::vector<COLORREF>& rgb) {
    DWORD* bits = nullptr;
    HBITMAP bitmap = CreateTopDownDib(width, height, &bits);
    for (size_t i = 0; i < rgb.size(); ++i)
        bits[i] = (GetRValue(rgb[i]) << 16) | (GetGValue(rgb[i]) << 8) | GetBValue(rgb[i]);
    return bitmap;
}

std::vector<RECT> Rects(HRGN region) {
    DWORD size = ::GetRegionData(region, 0, nullptr);
    std::vector<BYTE> data(size);
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    ::GetRegionData(region, size, rgn);
    auto* rects = reinterpret_cast<RECT*>(rgn->Buffer);
    return std::vector<RECT>(rects, rects + rgn->rdh.nCount);
}

TEST(BitmapRegion, NearBlackIsAtMostSixteenInEachOfBlueGreenRed) {
    const std::vector<COLORREF> pixels = {RGB(16, 16, 16), RGB(17, 16, 16), RGB(16, 17, 16),
                                          RGB(16, 16, 17), RGB(0, 0, 0),    RGB(255, 255, 255)};
    HBITMAP bitmap = MakeBitmap(6, 1, pixels);
    HRGN region = CreateRegionFromBitmap(bitmap);
    ASSERT_NE(region, nullptr);
    const bool kept[] = {false, true, true, true, false, true};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(::PtInRegion(region, x, 0) != FALSE, kept[x]) << "pixel " << x;
    ::DeleteObject(region);
    ::DeleteObject(bitmap);
}

TEST(BitmapRegion, RunsToTheRightEdgeAndSinglePixels) {
    const COLORREF k = RGB(200, 200, 200), o = RGB(0, 0, 0);
    struct Case {
        const char* name;
        int width, height;
        std::vector<COLORREF> pixels;
        std::vector<RECT> rects;
    };
    const Case cases[] = {
        {"a run reaching the right edge", 4, 1, {o, o, k, k}, {{2, 0, 4, 1}}},
        {"a single kept pixel", 3, 3, {o, o, o, o, o, k, o, o, o}, {{2, 1, 3, 2}}},
        {"two runs in a row", 5, 1, {k, o, k, k, o}, {{0, 0, 1, 1}, {2, 0, 4, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = MakeBitmap(c.width, c.height, c.pixels);
        HRGN region = CreateRegionFromBitmap(bitmap);
        ASSERT_NE(region, nullptr);
        std::vector<RECT> rects = Rects(region);
        ASSERT_EQ(rects.size(), c.rects.size());
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(::EqualRect(&rects[i], &c.rects[i])) << "rectangle " << i;
        ::DeleteObject(region);
        ::DeleteObject(bitmap);
    }
}

TEST(BitmapRegion, MoreThanTwoThousandRunsGiveTheSameRegionAsAllRunsAtOnce) {
    // Every other pixel kept, with a row offset: 60 runs a row, 3600 in all.
    const int width = 120, height = 60;
    std::vector<COLORREF> pixels(width * height, RGB(0, 0, 0));
    HRGN reference = ::CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = y % 2; x < width; x += 2) {
            pixels[y * width + x] = RGB(255, 0, 0);
            HRGN run = ::CreateRectRgn(x, y, x + 1, y + 1);
            ::CombineRgn(reference, reference, run, RGN_OR);
            ::DeleteObject(run);
        }
    }
    HBITMAP bitmap = MakeBitmap(width, height, pixels);
    HRGN region = CreateRegionFromBitmap(bitmap);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(::EqualRgn(region, reference));
    ::DeleteObject(region);
    ::DeleteObject(reference);
    ::DeleteObject(bitmap);
}

TEST(BitmapRegion, TheShippedMaskIsOneRectangle) {
    HBITMAP mask = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                     MAKEINTRESOURCEW(205), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(mask, nullptr);
    BITMAP info{};
    ::GetObjectW(mask, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 1086);
    EXPECT_EQ(info.bmHeight, 200);
    HRGN region = CreateRegionFromBitmap(mask);
    ASSERT_NE(region, nullptr);
    HRGN expected = ::CreateRectRgn(13, 3, 1063, 191);
    EXPECT_TRUE(::EqualRgn(region, expected));
    ::DeleteObject(expected);
    ::DeleteObject(region);
    ::DeleteObject(mask);
}

TEST(BitmapRegion, ANullBitmapGivesNull) { EXPECT_EQ(CreateRegionFromBitmap(nullptr), nullptr); }

} // namespace
