// The region made from a mask holds exactly the pixels that are not near-black, over many
// generated masks with pixels around the threshold.
#include "display/BitmapRegion.h"

#include "GdiTestSupport.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RegionProperty, ExactlyThePixelsThatAreNotNearBlack) {
    std::mt19937 random(20261214);
    const BYTE channel[] = {0, 8, 15, 16, 17, 18, 40, 255};
    for (int round = 0; round < 1000; ++round) {
        const int width = 1 + static_cast<int>(random() % 64);
        const int height = 1 + static_cast<int>(random() % 64);
        // Mostly near-black or mostly kept, so both long runs and single pixels occur.
        const unsigned bias = random() % 4;
        DWORD* pixels = nullptr;
        HBITMAP bitmap = CreateTopDownDib(width, height, &pixels);
        BYTE* bits = reinterpret_cast<BYTE*>(pixels);
        ASSERT_NE(bitmap, nullptr);
        std::vector<bool> kept(static_cast<size_t>(width * height));
        for (int i = 0; i < width * height; ++i) {
            BYTE* pixel = bits + i * 4;
            for (int c = 0; c < 3; ++c) {
                const unsigned pick = random() % 8;
                pixel[c] = channel[bias == 0 ? pick : (bias == 1 ? pick % 4 : pick)];
            }
            pixel[3] = static_cast<BYTE>(random());
            kept[i] = !IsNearBlack(pixel[0], pixel[1], pixel[2]);
        }

        HRGN region = CreateRegionFromBitmap(bitmap);
        ASSERT_NE(region, nullptr);
        // The region's rectangles, painted into a grid of the same size.
        std::vector<bool> covered(kept.size(), false);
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
        ASSERT_EQ(covered, kept) << "round " << round << ", " << width << " x " << height;
        ::DeleteObject(region);
        ::DeleteObject(bitmap);
    }
}

} // namespace
