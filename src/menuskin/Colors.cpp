#include "menuskin/Colors.h"

#include "menuskin/BufferDC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr DWORD PackHls(int h, int l, int s) {
    return static_cast<DWORD>((h & 0xFF) | ((l & 0xFF) << 8) | ((s & 0xFF) << 16));
}
constexpr int HueOf(DWORD hls) { return static_cast<int>(hls & 0xFF); }
constexpr int LightnessOf(DWORD hls) { return static_cast<int>((hls >> 8) & 0xFF); }
constexpr int SaturationOf(DWORD hls) { return static_cast<int>((hls >> 16) & 0xFF); }

} // namespace

DWORD RgbToHls(COLORREF colour) {
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const float sum = static_cast<float>(mx + mn);
    const float l = sum / 510.0f;
    float h = 0.0f, s = 0.0f;
    if (mx != mn) {
        const float d = static_cast<float>(mx - mn);
        s = l <= 0.5f ? d / sum : d / (510.0f - sum);
        const float rc = static_cast<float>(mx - r) / d;
        const float gc = static_cast<float>(mx - g) / d;
        const float bc = static_cast<float>(mx - b) / d;
        // The last test that holds decides; a hue of exactly 360 degrees stays 360.
        if (r == mx)
            h = (bc + 6.0f - gc) * 60.0f;
        if (g == mx)
            h = (rc + 2.0f - bc) * 60.0f;
        if (b == mx)
            h = (gc + 4.0f - rc) * 60.0f;
        if (h > 360.0f)
            h = h - 360.0f;
    }
    return PackHls(static_cast<int>(h * 255.0f / 360.0f), static_cast<int>(l * 255.0f),
                   static_cast<int>(s * 255.0f));
}

BYTE HueToComponent(float m1, float m2, float hue) {
    if (hue > 360.0f)
        hue = hue - 360.0f;
    else if (hue < 0.0f)
        hue = hue + 360.0f;
    float v = 0.0f;
    if (hue < 60.0f)
        v = m1 + (m2 - m1) * hue / 60.0f;
    else if (hue < 180.0f)
        v = m2;
    else if (hue < 240.0f)
        v = m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    else
        v = m1;
    return static_cast<BYTE>(static_cast<int>(v * 255.0f) & 0xFF);
}

COLORREF HlsToRgb(DWORD hls) {
    const int H = HueOf(hls), L = LightnessOf(hls), S = SaturationOf(hls);
    const float h = static_cast<float>(H * 360) / 255.0f;
    const float l = static_cast<float>(L) / 255.0f;
    const float s = static_cast<float>(S) / 255.0f;
    if (s == 0.0f)
        return RGB(L, L, L);
    const float m2 = l <= 0.5f ? s * l + l : (s + l) - s * l;
    const float m1 = 2.0f * l - m2;
    return RGB(HueToComponent(m1, m2, h + 120.0f), HueToComponent(m1, m2, h),
               HueToComponent(m1, m2, h - 120.0f));
}

COLORREF LightenColor(COLORREF colour, int percent) {
    DWORD hls = RgbToHls(colour);
    int l = LightnessOf(hls);
    return HlsToRgb(PackHls(HueOf(hls), l + (255 - l) * percent / 100, SaturationOf(hls)));
}

COLORREF DarkenColor(COLORREF colour, int percent) {
    DWORD hls = RgbToHls(colour);
    return HlsToRgb(PackHls(HueOf(hls), LightnessOf(hls) * percent / 100, SaturationOf(hls)));
}

COLORREF TintColor(COLORREF colour, int lightenPercent, int saturationPercent) {
    DWORD hls = RgbToHls(colour);
    int l = LightnessOf(hls);
    return HlsToRgb(PackHls(HueOf(hls), l + (255 - l) * lightenPercent / 100,
                            SaturationOf(hls) * saturationPercent / 100));
}

double RelativeLuminance(COLORREF colour) {
    auto linear = [](int component) {
        const double c = component / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(colour)) + 0.7152 * linear(GetGValue(colour)) +
           0.0722 * linear(GetBValue(colour));
}

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<GradientBand> GradientBands(COLORREF start, COLORREF end, const RECT& rect) {
    const int dR = GetRValue(end) - GetRValue(start);
    const int dG = GetGValue(end) - GetGValue(start);
    const int dB = GetBValue(end) - GetBValue(start);
    if (dR == 0 && dG == 0 && dB == 0)
        return {GradientBand{rect.left, rect.right, start}};
    const int n = std::max({std::abs(dR), std::abs(dG), std::abs(dB)});
    const float w = static_cast<float>(rect.right - rect.left) / static_cast<float>(n);
    const float sR = static_cast<float>(dR) / n, sG = static_cast<float>(dG) / n,
                sB = static_cast<float>(dB) / n;
    auto colourOf = [&](int i) {
        return RGB(static_cast<int>(i * sR + GetRValue(start)) & 0xFF,
                   static_cast<int>(i * sG + GetGValue(start)) & 0xFF,
                   static_cast<int>(i * sB + GetBValue(start)) & 0xFF);
    };
    std::vector<GradientBand> bands;
    LONG x0 = rect.left, x1 = rect.left;
    for (int i = 0; i < n; ++i) {
        x0 = rect.left + static_cast<LONG>(i * w);
        x1 = rect.left + static_cast<LONG>((i + 1) * w);
        // A band narrower than a pixel is skipped: narrow rectangles show only some colours.
        if (x1 != x0)
            bands.push_back(GradientBand{x0, x1, colourOf(i)});
    }
    // What rounding leaves at the right takes the end colour, from the last band's start.
    if (x1 < rect.right) {
        if (!bands.empty() && bands.back().left == x0)
            bands.pop_back();
        bands.push_back(GradientBand{x0, rect.right, colourOf(n)});
    }
    return bands;
}

void FillGradient(CDC& dc, COLORREF start, COLORREF end, const RECT& rect) {
    CBufferDC buffer(dc.m_hDC, CRect{});
    if ((start & 0xFFFFFF) == (end & 0xFFFFFF)) {
        buffer.FillSolidRect(rect, start);
        return;
    }
    for (const GradientBand& band : GradientBands(start, end, rect))
        buffer.FillSolidRect(RECT{band.left, 0, band.right, rect.bottom}, band.colour);
}
