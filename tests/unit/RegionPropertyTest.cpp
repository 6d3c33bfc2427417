// The region made from a mask holds exactly the pixels with a blue, green or red byte above 16,
// over many generated masks with pixels on both sides of that threshold.
#include "display/BitmapRegion.h"

#include "GdiTestSupport.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RegionProperty, ExactlyThePixelsThatAreNotNearBlack) {
    std::mt19937 random(20261214);
    // A pixel is cut away when its blue, green and red are each at most this.
    constexpr BYTE kThreshold = 16;
    const BYTE nearBlack[] = {0, 1, 8, 15, 16};
    const BYTE kept[] = {17, 18, 40, 128, 255};
    int cutAway = 0, total = 0;
    for (int round = 0; round < 1000; ++round) {
        const int width = 1 + static_cast<int>(random() % 64);
        const int height = 1 + static_cast<int>(random() % 64);
        // How often a channel lies above the threshold: rarely, about half the time or
        // mostly, so masks range from nearly all cut away to nearly all kept, with long runs
        // and single pixels. The fourth byte is noise.
        const double chanceAbove[] = {1.0 / 12, 0.5, 0.75};
        std::bernoulli_distribution above(chanceAbove[round % 3]);
        DWORD* pixels = nullptr;
        HBITMAP bitmap = CreateTopDownDib(width, height, &pixels);
        BYTE* bits = reinterpret_cast<BYTE*>(pixels);
        ASSERT_NE(bitmap, nullptr);
        std::vector<bool> expected(static_cast<size_t>(width * height));
        for (int i = 0; i < width * height; ++i) {
            BYTE* pixel = bits + i * 4;
            bool any = false;
            for (int c = 0; c < 3; ++c) {
                pixel[c] = above(random) ? kept[random() % 5] : nearBlack[random() % 5];
                any = any || pixel[c] > kThreshold;
            }
            pixel[3] = static_cast<BYTE>(random());
            expected[i] = any;
            cutAway += any ? 0 : 1;
            ++total;
        }
        HRGN region = CreateRegionFromBitmap(bitmap);
        ASSERT_NE(region, nullptr);
        // The region's rectangles, painted into a grid of the same size.
        std::vector<bool> covered(expected.size(), false);
        DWORD size = ::GetRegionData(region, 0, nullptr);
        std::vector<BYTE> data(size);
        auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
        ::GetRegionData(region, size, rgn);
        const RECT* rects = reinterpret_cast<const RECT*>(rgn->Buffer);
        bool inside = true;
        for (DWORD r = 0; r < rgn->rdh.nCount; ++r) {
            const RECT& rc = rects[r];
            inside = inside && rc.left >= 0 && rc.top >= 0 && rc.right <= width && rc.bottom <= height;
            for (LONG y = std::max(0L, rc.top); y < std::min<LONG>(height, rc.bottom); ++y)
                for (LONG x = std::max(0L, rc.left); x < std::min<LONG>(width, rc.right); ++x)
                    covered[y * width + x] = true;
        }
        ASSERT_TRUE(inside) << "round " << round;
        ASSERT_EQ(covered, expected) << "round " << round << ", " << width << " x " << height;
        ::DeleteObject(region);
        ::DeleteObject(bitmap);
    }
    // Both kinds of pixel were there in number.
    EXPECT_GT(cutAway, total / 5);
    EXPECT_LT(cutAway, total * 4 / 5);
}

} // namespace
